// The words of a command line for our own command interpreter: a verb, its
// operands and switches, and an output redirection. Parsing only; nothing
// here touches a file.
#pragma once

#include <string>
#include <vector>

enum command_verb { verb_none, verb_copy, verb_erase, verb_unknown };

struct parsed_command {
    command_verb verb;
    std::string verb_text;              // as typed, for the error message
    std::vector<std::string> operands;  // words that are not switches
    bool verify;                        // a /V switch (any case)
    std::vector<std::string> switches;  // other /X switches, kept for errors
    std::string redirect;               // the file after ">", or empty
    bool bad_redirect;                  // ">" with no file after it
};

// Splits a line into words at blanks and tabs. Text in double quotes is
// part of a word, blanks and ">" included, the quotes themselves not
// ("Commander Keen 4.zip"). ">" starts a redirection whether or not a
// blank follows it; the word after it names the file.
// The verb is matched regardless of case: copy, erase and del.
parsed_command parse_command_line(const char* line);

// A copy's target "D:" gives the drive number (1 for A:, 2 for B:, any case);
// anything else, a name after the colon included, gives 0.
int parse_drive_target(const std::string& word);
