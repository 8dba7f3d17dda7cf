/*
 * Turns the argument words into a run_options, or into printed help, a printed version or a
 * one-line complaint. One table supplies getopt_long's long options, its short letters and the
 * option lines of the help, so the three cannot drift apart. read_arguments() first collects every
 * option through take_option(), then looks for leftover words and for combinations that do not go
 * together, and only after that acts on help or version. The order decides which complaint is
 * shown when several things are wrong, since the first one found ends the call.
 */
#include "driver/arguments.h"

#include <getopt.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/dos/visible_text.h"

namespace {

// Each value doubles as the short letter and as the code getopt_long returns for the long name, so
// "-p" and "--plan" arrive at the same case in take_option(). Codes must stay distinct, because
// entry_of_code() and the switch tell options apart by nothing else.
enum option_code {
    option_skip_menu = 's',
    option_plan = 'p',
    option_resume = 'r',
    option_check = 'c',
    option_format = 'f',
    option_short_names = 'n',
    option_group = 'g',
    option_batch = 'b',
    option_track = 't',
    option_verify = 'v',
    option_label = 'l',
    option_delete = 'd',
    option_erase = 'e',
    option_restore = 'x',  // as an archiver extracts; -r is --resume's
    option_in_place = 'i',
    option_help = 'h',
    option_version = 'V',
    // Long only: past every character, so no short option stands for it.
    option_tsv = 256,
};

// The same five numbers are spelled out in the help texts and in the complaint of take_option(),
// so a change here has to be made there too.
const int formats_kb[] = {360, 720, 1200, 1440, 2880};

// One line per option: getopt_long's table, the short options and the
// --help lines are all made from it, so a new option is one line here and
// its case in take_option().
struct option_entry {
    const char* long_name;
    int has_arg;           // no_argument or required_argument
    int code;              // the short option letter, or a long-only code
    const char* argument;  // the argument's name in --help, or null
    const char* help;
};

// The order of the entries is the order of the lines in --help; nothing else depends on it.
const option_entry option_table[] = {
    {"skip-menu", no_argument, option_skip_menu, nullptr,
     "go straight to the copy, with the settings of velmora.def"},
    {"plan", no_argument, option_plan, nullptr,
     "print which files go onto which diskette; touch no drive"},
    {"resume", no_argument, option_resume, nullptr,
     "go on with an earlier run, from velmora.cat or velmora.out"},
    {"check", no_argument, option_check, nullptr,
     "compare the set on the diskettes with velmora.cat"},
    {"restore", required_argument, option_restore, "DIR",
     "bring the set back into DIR from velmora.cat, checked"},
    {"in-place", no_argument, option_in_place, nullptr,
     "with --restore: DIR may be a directory the set came from"},
    {"format", required_argument, option_format, "KB",
     "new images and the plan: 360, 720, 1200, 1440 or 2880 KB"},
    {"short-names", no_argument, option_short_names, nullptr,
     "long names go on under their 8.3 alias alone, for DOS"},
    {"batch", no_argument, option_batch, nullptr,
     "copy onto an image set with no screen and no key"},
    {"tsv", no_argument, option_tsv, nullptr,
     "with --plan: one tab-separated line per file, for programs"},
    {"group", no_argument, option_group, nullptr,
     "group the files onto the fewest diskettes first (option G)"},
    {"track", no_argument, option_track, nullptr,
     "keep the log velmora.out and velmora.cat (option T)"},
    {"verify", no_argument, option_verify, nullptr, "read each copy back and compare (option V)"},
    {"label", no_argument, option_label, nullptr, "give each diskette a volume label (option L)"},
    {"delete", no_argument, option_delete, nullptr,
     "delete what each diskette holds first (option D)"},
    {"erase", no_argument, option_erase, nullptr,
     "erase each source once its copy is read back (option E)"},
    {"help", no_argument, option_help, nullptr, "show this help and exit"},
    {"version", no_argument, option_version, nullptr, "show the version and exit"},
};

const char help_head[] =
    "Usage: velmora [OPTION]...\n"
    "Spreads the files of the current directory that match up to eight\n"
    "wildcard specs over as few diskettes as it can, one diskette at a time.\n"
    "Start it in the directory that holds the files.\n"
    "\n"
    "Options:\n";

// Holds "%02d" as plain text, so it must go out through fputs; as a printf format it would ask for
// arguments that are not there.
const char help_tail[] =
    "\n"
    "Environment:\n"
    "  VELMORA_DRIVE_A    what drive A: stands for: a directory, a FAT image, a\n"
    "                     device, or an image set such as disks/disk%02d.img\n"
    "                     (default: velmora-a/disk%02d.img)\n"
    "  VELMORA_DRIVE_B    the same for drive B: (default: velmora-b/disk%02d.img)\n"
    "  VELMORA_FORMAT     the size of new images: 360, 720, 1200, 1440 (default)\n"
    "                     or 2880\n"
    "  ESCDELAY           milliseconds to wait after Esc for the rest of a key's\n"
    "                     sequence (default: 100)\n"
    "  NO_COLOR           when set and not empty, draw without colours\n"
    "  TERM               the terminal's type; it must show at least 80x24\n"
    "  LANG, LC_ALL       in a UTF-8 locale the borders are Unicode box lines\n"
    "  PATH               where the mtools programs are, for images and devices\n"
    "\n"
    "Files, in the current directory:\n"
    "  velmora.def        settings read at start-up: drive, options, file specs\n"
    "  velmora.out        the tracking log, one line per file copied (option T);\n"
    "                     --resume reads it where there is no velmora.cat\n"
    "  velmora.cat        the catalogue: which diskette holds which file, and\n"
    "                     its SHA-256 (option T); --resume, --check and\n"
    "                     --restore read it\n"
    "  velmora.bb         the messages of the last copy command, erased at the\n"
    "                     normal end\n"
    "  velmora-a/         drive A:'s images when VELMORA_DRIVE_A is unset:\n"
    "                     disk01.img, disk02.img, ... (velmora-b/ for drive B:)\n"
    "\n"
    "The screens, their keys, every message and the files' formats are in the\n"
    "manual: man velmora\n";

const char version_tail[] =
    "Copyright (c) 2026 the VELMORA authors\n"
    "License MIT: <https://opensource.org/licenses/MIT>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

const char try_help[] = "Try 'velmora --help'.";

bool has_letter(const option_entry& entry) {
    return entry.code < 256;
}

// The null third member (flag) makes getopt_long return the entry's code instead of storing it
// somewhere. The names point at the string literals of the table, so the vector can be returned by
// value without leaving them dangling.
std::vector<option> long_options() {
    std::vector<option> options;
    for (const auto& entry : option_table)
        options.push_back({entry.long_name, entry.has_arg, nullptr, entry.code});
    // getopt_long learns the length of the table only from this all-zero entry; without it the
    // search would run past the end of the vector.
    options.push_back({nullptr, 0, nullptr, 0});
    return options;
}

// A leading ':' makes getopt_long tell a missing argument from an unknown
// option; a leading '+' stops it from reordering the words it reports.
std::string short_options() {
    // With the table as it stands the result is "+:sprcx:if:nbgtvldehV": the letters in table
    // order, a ':' after the two that take an argument, and nothing for --tsv.
    std::string letters = "+:";
    for (const auto& entry : option_table) {
        if (!has_letter(entry))
            continue;
        letters += static_cast<char>(entry.code);
        if (entry.has_arg == required_argument)
            letters += ':';
    }
    return letters;
}

void print_help(std::FILE* out) {
    std::fputs(help_head, out);
    for (const auto& entry : option_table) {
        // A long-only option gets four blanks, the width of "-p, ", so that all long names start
        // in the same column.
        std::string letter = has_letter(entry)
                                 ? std::string("-") + static_cast<char>(entry.code) + ", "
                                 : "    ";
        std::string names = letter + "--" + entry.long_name;
        if (entry.argument)
            names += std::string(" ") + entry.argument;
        // The widest names, such as "-x, --restore DIR", take 17 characters and fit the field of
        // 18. Longer ones would not be cut but would push their help text out of its column.
        std::fprintf(out, "  %-18s %s\n", names.c_str(), entry.help);
    }
    std::fputs(help_tail, out);
}

// Null for a code that no entry has; complaint() uses that to tell a known option from an unknown
// one.
const option_entry* entry_of_code(int code) {
    for (const auto& entry : option_table)
        if (entry.code == code)
            return &entry;
    return nullptr;
}

// The complaint about the word getopt_long stopped at, without the name of
// the program. A short option inside a bundle such as -sx is named alone.
std::string complaint(int result, const char* word, int letter) {
    // The two leading dashes decide how `letter` is read: for a short option it is the offending
    // character, for a long one it is the code of the option that was recognised, or 0 when none
    // was.
    bool is_long = std::strncmp(word, "--", 2) == 0;
    std::string shown = "'" + visible_text(word) + "'";
    if (result == ':')
        return "option " + shown + " needs an argument";
    // A word of two characters is the option itself, so "-q" gives "unknown option '-q'", while
    // "-sq" falls through and gives "unknown option 'q' in '-sq'".
    if (!is_long && std::strlen(word) == 2)
        return "unknown option " + shown;
    if (!is_long)
        return "unknown option '" + visible_text(std::string(1, static_cast<char>(letter))) +
               "' in " + shown;
    // getopt_long leaves the code in optopt when a known long option was given a value it does not
    // take, so "--plan=x" ends here. An unknown name, or an abbreviation that fits several such as
    // "--ver", leaves 0 and is called unknown.
    if (letter && entry_of_code(letter))
        return "option " + shown + " takes no argument";
    return "unknown option " + shown;
}

// Returns the exit status 2 so that a caller can complain and leave in one statement. `what` comes
// without a full stop, which is added here.
int usage_error(std::FILE* err, const std::string& what) {
    std::fprintf(err, "velmora: %s. %s\n", what.c_str(), try_help);
    return 2;
}

// Kept outside run_options because these two are answered by read_arguments() itself, and only
// once the whole line has been found right.
struct wanted {
    bool help;
    bool version;
};

// Compares as text rather than converting, so "0720", "+720" and "720K" are all refused and no
// overflow can arise. `format_kb` is written only on a match and otherwise keeps its value.
bool known_format(const char* text, int* format_kb) {
    for (int format : formats_kb)
        if (std::to_string(format) == text) {
            *format_kb = format;
            return true;
        }
    return false;
}

// False, with the complaint, for an option argument that is wrong.
bool take_option(int code, const char* argument, wanted* want, run_options* options,
                 std::string* complaint_text) {
    // Giving an option twice does no harm: the switches are simply set again, and for --restore
    // and --format the last argument wins. `argument` is read only in those two cases, whose table
    // entries require one, so it is not null there.
    switch (code) {
    case option_skip_menu: options->skip_menu = true; break;
    case option_plan: options->plan = true; break;
    case option_resume: options->resume = true; break;
    case option_check: options->check = true; break;
    case option_short_names: options->short_names = true; break;
    case option_group: options->group = true; break;
    case option_batch: options->batch = true; break;
    case option_tsv: options->tsv = true; break;
    case option_track: options->track = true; break;
    case option_verify: options->verify = true; break;
    case option_label: options->label = true; break;
    case option_delete: options->delete_files = true; break;
    case option_erase: options->erase = true; break;
    // Only the pointer into argv is kept, so argv has to live as long as the options are used.
    case option_restore: options->restore_into = argument; break;
    case option_in_place: options->in_place = true; break;
    case option_format:
        if (!known_format(argument, &options->format_kb)) {
            *complaint_text = "invalid format '" + visible_text(argument) +
                              "': it must be 360, 720, 1200, 1440 or 2880";
            return false;
        }
        break;
    case option_help: want->help = true; break;
    case option_version: want->version = true; break;
    default: break;
    }
    return true;
}

// Whether an option that only a run (or its plan) takes was given.
bool of_a_run(const run_options& chosen) {
    // check, plan, restore_into and in_place are left out because read_arguments() judges them by
    // name. A new option for runs has to be added here, or --check and --restore would accept it
    // without a word.
    return chosen.resume || chosen.skip_menu || chosen.format_kb != 0 || chosen.batch ||
           chosen.tsv || chosen.short_names || chosen.group || chosen.track || chosen.verify ||
           chosen.label || chosen.delete_files || chosen.erase;
}

}  // namespace

int read_arguments(int argc, char** argv, std::FILE* out, std::FILE* err,
                       run_options* chosen) {
    *chosen = run_options{};
    wanted want = {false, false};
    // Both this table and the letters must outlive the loop, since getopt_long is handed pointers
    // into them on every call.
    std::vector<option> options = long_options();
    std::string letters = short_options();
    // Every word is looked at before any is acted on, so that a wrong one
    // anywhere is reported rather than a help shown for the first.
    opterr = 0;
    optind = 0;  // glibc: start afresh, also on a second call
    for (;;) {
        // Taken before the call because optind may already have moved past the word by the time an
        // error is returned. On the first round optind is 0, which stands for a start at argv[1].
        int before = optind ? optind : 1;
        int code = getopt_long(argc, argv, letters.c_str(), options.data(), nullptr);
        // Reached at the end of the words, after "--", or at the first word that is no option,
        // because of the leading '+' in the letters.
        if (code == -1)
            break;
        // The word getopt_long was on: it stays on a bundle such as -xs
        // until its end and steps past any other word it reports.
        if (code == '?' || code == ':')
            return usage_error(err, complaint(code, argv[before], optopt));
        std::string wrong;
        if (!take_option(code, optarg, &want, chosen, &wrong))
            return usage_error(err, wrong);
    }
    // Anything left is an operand, and none is taken: "velmora plan --bogus" is reported for
    // 'plan', as the scan stopped there.
    if (optind < argc)
        return usage_error(err, "unexpected argument '" + visible_text(argv[optind]) + "'");
    // Tests for null and not for empty text, so that --restore "" still counts as restoring and
    // reaches its own complaint below.
    bool restoring = chosen->restore_into != nullptr;
    if (chosen->check && (chosen->plan || restoring || chosen->in_place || of_a_run(*chosen)))
        return usage_error(err, "--check goes with no other option");
    // Plan and in-place are missing from of_a_run(), which is what lets them pass here while, for
    // instance, "--restore DIR --batch" is refused.
    if (restoring && of_a_run(*chosen))
        return usage_error(err, "--restore goes with --plan and --in-place only");
    if (chosen->in_place && !restoring)
        return usage_error(err, "--in-place goes with --restore");
    if (restoring && chosen->restore_into[0] == '\0')
        return usage_error(err, "--restore needs a directory to bring the set back into");
    if (chosen->tsv && !chosen->plan)
        return usage_error(err, "--tsv goes with --plan");
    if (chosen->batch && chosen->plan)
        return usage_error(err, "--batch and --plan exclude each other");
    // Help comes before version, so with both given only the help is printed. Since the checks
    // stand above, "--help --tsv" ends with the complaint about --tsv and status 2.
    if (want.help) {
        print_help(out);
        return 0;
    }
    if (want.version) {
        std::fprintf(out, "velmora %s\n%s", VELMORA_VERSION, version_tail);
        return 0;
    }
    return run_the_program;
}
