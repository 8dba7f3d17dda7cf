// The words of a command line, on any line: what comes out must be words as
// the interpreter takes them, and nothing may fault on the way.
#include <cstdint>
#include <string>

#include "fuzz_files.h"
#include "platform/interpreter/command_line.h"

namespace {

// Blanks and ">" stand inside a word only where quotes put them.
bool plain_word(const std::string& word, bool quotes) {
    return !word.empty() && (quotes || word.find_first_of(" \t>") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A line is a C string: it ends at its first NUL.
    std::string line(reinterpret_cast<const char*>(data), size);
    line = line.substr(0, line.find('\0'));

    parsed_command command = parse_command_line(line.c_str());
    bool quotes = line.find('"') != std::string::npos;

    FUZZ_CHECK(command.verb == verb_none || plain_word(command.verb_text, quotes));
    if (command.verb == verb_none)
        FUZZ_CHECK(command.operands.empty() && command.switches.empty() && !command.verify);
    for (const std::string& word : command.operands) {
        FUZZ_CHECK(plain_word(word, quotes));
        int drive = parse_drive_target(word);
        FUZZ_CHECK(drive >= 0 && drive <= 2);
        FUZZ_CHECK(drive == 0 || word.size() == 2);
    }
    for (const std::string& word : command.switches)
        FUZZ_CHECK(plain_word(word, quotes) && word[0] == '/');
    FUZZ_CHECK(command.redirect.empty() || plain_word(command.redirect, quotes));
    if (line.find('>') == std::string::npos)
        FUZZ_CHECK(command.redirect.empty() && !command.bad_redirect);
    return 0;
}
