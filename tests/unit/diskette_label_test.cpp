/*
 * Checks, from one table of cases, that a diskette label is built from the volume, or failing that
 * from the last part of the directory path, followed by a blank and a number of at least two
 * digits.
 */
#include <gtest/gtest.h>

#include "driver/diskette_label.h"
#include "support/case_names.h"

namespace {

struct label_case {
    const char* name;
    const char* volume;     // VOLUME of velmora.def
    const char* directory;  // the current directory's path
    int number;
    const char* label;
};

// Two digits leave the name 8 characters, three leave it 7: abcdefghij with 123 becomes ABCDEFG
// 123. ABCDEFG HIJ is cut to 8, which ends in a blank, and that blank goes too, so a single one
// stands before 01.
const label_case label_cases[] = {
    {"the volume in capitals", "games", "/home/u/elsewhere", 1, "GAMES 01"},
    {"the directory without a volume", "", "/home/u/My Games", 2, "MY GAMES 02"},
    {"a null volume", nullptr, "/home/u/games", 3, "GAMES 03"},
    {"three digits past 99", "games", "", 100, "GAMES 100"},
    {"the name cut to leave room for the number", "", "/m/Collection of games", 12,
     "COLLECTI 12"},
    {"cut shorter for three digits", "abcdefghij", "", 123, "ABCDEFG 123"},
    {"what a label does not take becomes _", "a.b+c*d?", "", 3, "A_B_C_D_ 03"},
    {"what a label takes stays", "(x)-y_z!", "", 4, "(X)-Y_Z! 04"},
    {"a character of several bytes is one _", "", "/m/Spiele \xc3\x84", 1, "SPIELE _ 01"},
    {"a blank where the name is cut goes", "", "/m/ABCDEFG HIJ", 1, "ABCDEFG 01"},
    {"blanks before the name go", "   x", "", 5, "X 05"},
    {"a directory path ending in a slash", "", "/m/games/", 1, "GAMES 01"},
    {"the root directory gives the number alone", "", "/", 7, "07"},
};

// GoogleTest finds this by argument type and prints the case's name in place of the struct's
// bytes.
void PrintTo(const label_case& c, std::ostream* out) {
    *out << c.name;
}

class diskette_label_test : public ::testing::TestWithParam<label_case> {};

TEST_P(diskette_label_test, is_the_name_a_blank_and_the_number_in_eleven_characters) {
    const label_case& c = GetParam();
    std::string label = diskette_label(c.volume, c.directory, c.number);
    EXPECT_EQ(label, c.label);
    EXPECT_LE(label.size(), label_length);
}

INSTANTIATE_TEST_SUITE_P(labels, diskette_label_test, ::testing::ValuesIn(label_cases),
                         case_named());

}  // namespace
