// The words of a command line, on any line: what comes out must be words as
// the interpreter takes them, and nothing may fault on the way.
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "platform/dos/command_line.h"

namespace {

bool plain_word(const std::string& word) {
    return !word.empty() && word.find_first_of(" \t>") == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A line is a C string: it ends at its first NUL.
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\0'));

    parsed_command command = parse_command_line(line.c_str());

    FUZZ_CHECK(command.verb == verb_none || plain_word(command.verb_text));
    if (command.verb == verb_none)
        FUZZ_CHECK(command.operands.empty() && command.switches.empty() && !command.verify);
    for (const std::string& word : command.operands) {
        FUZZ_CHECK(plain_word(word));
        int drive = parse_drive_target(word);
        FUZZ_CHECK(drive >= 0 && drive <= 2);
        FUZZ_CHECK(drive == 0 || word.size() == 2);
    }
    for (const std::string& word : command.switches)
        FUZZ_CHECK(plain_word(word) && word[0] == '/');
    FUZZ_CHECK(command.redirect.empty() || plain_word(command.redirect));
    if (line.find('>') == std::string::npos)
        FUZZ_CHECK(command.redirect.empty() && !command.bad_redirect);
    return 0;
}
