/*
 * Checks how a DOS command line is split into its parts and how a drive word is turned into a
 * number. Each line goes through parse_command_line and the result is compared with a table; no
 * command is carried out, so the files named need not exist.
 */
#include <gtest/gtest.h>

#include "platform/interpreter/command_line.h"

namespace {

// An empty redirect with bad_redirect false means that the line had no ">"; a ">" with no name
// after it sets bad_redirect instead.
struct parse_case {
    const char* line;
    command_verb verb;
    std::vector<std::string> operands;
    bool verify;
    const char* redirect;
    bool bad_redirect;
};

TEST(command_line, splits_verb_operands_switches_and_redirection) {
    // Verbs and /V count in either case, but operands keep the case they were typed in. A drive
    // such as "A:" is an operand like any other here. Blanks and tabs both separate words, and ">"
    // needs no blank after it. An unknown verb still has its operands split off, while a blank
    // line gives verb_none.
    const parse_case cases[] = {
        {"copy A.ZIP A: /V > velmora.bb ", verb_copy, {"A.ZIP", "A:"}, true, "velmora.bb", false},
        {"copy A.ZIP B: > velmora.bb ", verb_copy, {"A.ZIP", "B:"}, false, "velmora.bb", false},
        {"COPY a.zip a: /v >out.txt", verb_copy, {"a.zip", "a:"}, true, "out.txt", false},
        {"CoPy\tX.ZIP\tA:", verb_copy, {"X.ZIP", "A:"}, false, "", false},
        {"erase velmora.bb", verb_erase, {"velmora.bb"}, false, "", false},
        {"DEL velmora.bb", verb_erase, {"velmora.bb"}, false, "", false},
        {"copy $A&B'(!).Z{} A: > velmora.bb ", verb_copy, {"$A&B'(!).Z{}", "A:"}, false,
         "velmora.bb", false},
        {"copy `~#%^@.ZIP A:", verb_copy, {"`~#%^@.ZIP", "A:"}, false, "", false},
        {"copy A.ZIP A: >", verb_copy, {"A.ZIP", "A:"}, false, "", true},
        // A quoted name is one word, its blanks and any ">" in it included.
        {"copy \"Commander Keen 4.zip\" A: /V > velmora.bb ", verb_copy,
         {"Commander Keen 4.zip", "A:"}, true, "velmora.bb", false},
        {"copy \"old games/a  b>c.zip\" B: > velmora.bb", verb_copy, {"old games/a  b>c.zip", "B:"},
         false, "velmora.bb", false},
        // A quoted ">" is a name, not a redirection.
        {"copy \">\" A: > velmora.bb", verb_copy, {">", "A:"}, false, "velmora.bb", false},
        {"copy a.zip A: > \">\"", verb_copy, {"a.zip", "A:"}, false, ">", false},
        {"copy doom-shareware-1.9.zip A:", verb_copy, {"doom-shareware-1.9.zip", "A:"}, false, "",
         false},
        {"copy \"caf\xC3\xA9 au lait.zip\" A:", verb_copy, {"caf\xC3\xA9 au lait.zip", "A:"}, false,
         "", false},
        {"format a:", verb_unknown, {"a:"}, false, "", false},
        {"   ", verb_none, {}, false, "", false},
        {"", verb_none, {}, false, "", false},
    };
    for (const auto& c : cases) {
        parsed_command command = parse_command_line(c.line);
        EXPECT_EQ(command.verb, c.verb) << c.line;
        EXPECT_EQ(command.operands, c.operands) << c.line;
        EXPECT_EQ(command.verify, c.verify) << c.line;
        EXPECT_EQ(command.redirect, c.redirect) << c.line;
        EXPECT_EQ(command.bad_redirect, c.bad_redirect) << c.line;
    }
}

TEST(command_line, other_switches_are_kept_apart) {
    // /V only sets verify and does not appear among the switches; /B is kept there as typed.
    // Neither counts as an operand, which leaves A.ZIP and A:.
    parsed_command command = parse_command_line("copy A.ZIP A: /B /V");
    EXPECT_TRUE(command.verify);
    EXPECT_EQ(command.switches, std::vector<std::string>{"/B"});
    EXPECT_EQ(command.operands.size(), 2u);
}

TEST(command_line, drive_targets) {
    // A drive is exactly one letter, A or B in either case, and a colon, giving 1 or 2. Everything
    // else gives 0, even "A:X", which begins with a valid drive.
    const struct {
        const char* word;
        int drive;
    } cases[] = {{"A:", 1}, {"a:", 1}, {"B:", 2}, {"b:", 2}, {"C:", 0},  {":", 0},
                 {"A", 0},  {"A:X", 0}, {"AB:", 0}, {"\x13:", 0}, {"", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(parse_drive_target(c.word), c.drive) << c.word;
}

}  // namespace
