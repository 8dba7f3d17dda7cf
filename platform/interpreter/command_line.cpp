/*
 * Works in two passes: split_words settles quoting and marks each bare ">", then
 * parse_command_line walks the words once. The first word that is not part of a redirection
 * becomes the verb, and later ones go through take_word as switches or operands. Nothing is kept
 * between calls, and a blank line leaves the verb at verb_none.
 */
#include "platform/interpreter/command_line.h"

#include <strings.h>

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// One word of a line; `redirect` marks the ">" that starts a redirection,
// which a quoted ">" (part of a name) never is.
struct line_word {
    std::string text;
    bool redirect;
};

std::vector<line_word> split_words(const char* line) {
    std::vector<line_word> words;
    std::string word;
    bool quoted = false;
    auto finish = [&] {
        // Runs of blanks yield no empty words, and neither does a bare pair of quotes.
        if (!word.empty())
            words.push_back({word, false});
        word.clear();
    };
    for (const char* p = line; *p; ++p) {
        if (*p == '"') {
            // A quoted name is one word, its blanks and ">" included, as
            // the DOS of long names read it.
            quoted = !quoted;
            // A quote does not end the word, so a"b c"d gives the one word ab cd. Without a
            // closing quote, the word runs to the end of the line.
            continue;
        }
        if (quoted) {
            word.push_back(*p);
        } else if (is_blank(*p)) {
            finish();
        } else if (*p == '>') {
            finish();
            words.push_back({">", true});
        } else {
            word.push_back(*p);
        }
    }
    finish();
    return words;
}

command_verb verb_of(const std::string& word) {
    if (strcasecmp(word.c_str(), "copy") == 0)
        return verb_copy;
    if (strcasecmp(word.c_str(), "erase") == 0 || strcasecmp(word.c_str(), "del") == 0)
        return verb_erase;
    return verb_unknown;
}

void take_word(parsed_command* command, const std::string& word) {
    // A lone "/" is an operand, and "/VX" is kept whole among the other switches.
    if (word.size() >= 2 && word[0] == '/') {
        if (word.size() == 2 && (word[1] == 'V' || word[1] == 'v'))
            command->verify = true;
        else
            command->switches.push_back(word);
        return;
    }
    command->operands.push_back(word);
}

}  // namespace

parsed_command parse_command_line(const char* line) {
    parsed_command command{};
    std::vector<line_word> words = split_words(line);
    size_t i = 0;
    for (; i < words.size(); ++i) {
        const std::string& word = words[i].text;
        if (words[i].redirect) {
            // In "copy a > > b" the first ">" sets bad_redirect and the second takes b. With
            // several files named, the last one stays.
            if (i + 1 < words.size() && !words[i + 1].redirect)
                command.redirect = words[++i].text;
            else
                command.bad_redirect = true;
        } else if (command.verb == verb_none) {
            command.verb = verb_of(word);
            command.verb_text = word;
        } else {
            take_word(&command, word);
        }
    }
    return command;
}

int parse_drive_target(const std::string& word) {
    if (word.size() != 2 || word[1] != ':')
        return 0;
    switch (word[0]) {
        case 'A':
        case 'a':
            return 1;
        case 'B':
        case 'b':
            return 2;
        default:
            return 0;
    }
}
