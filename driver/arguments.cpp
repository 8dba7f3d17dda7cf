#include "driver/arguments.h"

#include <cstring>

#include "platform/visible_text.h"

namespace {

const char usage_text[] =
    "usage: velmora [--skip-menu] | --help | --version\n"
    "\n"
    "Spreads the files of the current directory that match up to eight\n"
    "wildcard specs over as few diskettes as it can, one diskette at a time.\n"
    "Drives A: and B: are set by VELMORA_DRIVE_A and VELMORA_DRIVE_B.\n"
    "\n"
    "  -s, --skip-menu  go straight to the copy, with the settings of velmora.def\n"
    "  -h, --help       show this help and exit\n"
    "  -V, --version    show the version and exit\n";

bool is(const char* arg, const char* short_name, const char* long_name) {
    return std::strcmp(arg, short_name) == 0 || std::strcmp(arg, long_name) == 0;
}

}  // namespace

int parse_command_line(int argc, char** argv, std::FILE* out, std::FILE* err, bool* skip_menu) {
    *skip_menu = false;
    if (argc < 2)
        return run_the_program;
    if (argc == 2 && is(argv[1], "-s", "--skip-menu")) {
        *skip_menu = true;
        return run_the_program;
    }
    if (argc == 2 && is(argv[1], "-h", "--help")) {
        std::fputs(usage_text, out);
        return 0;
    }
    if (argc == 2 && is(argv[1], "-V", "--version")) {
        std::fprintf(out, "velmora %s\n", VELMORA_VERSION);
        return 0;
    }
    // A shell's "velmora *" hands over file names, which may hold anything.
    std::fprintf(err, "velmora: unexpected argument '%s'\n", visible_text(argv[1]).c_str());
    std::fputs(usage_text, err);
    return 2;
}
