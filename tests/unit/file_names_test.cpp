#include <gtest/gtest.h>

#include <string>

#include "driver/file_names.h"
#include "support/case_names.h"

namespace {

// A name as the screen's cells show it: a PC character a character, "?"
// for what the PC has no character for, controls and characters that show
// nothing of their own among them, and the cut mark where it is cut.
struct cells_case {
    const char* name;
    std::string text;
    size_t width;
    std::string cells;
};

void PrintTo(const cells_case& c, std::ostream* out) {
    *out << c.name;
}

const char cut = static_cast<char>(0xAF);

const cells_case cells_cases[] = {
    {"an 8.3 name", "GAME1.ZIP", 12, "GAME1.ZIP"},
    {"a letter of the PC", "caf\xC3\xA9.zip", 12, "caf\x82.zip"},
    {"a letter the PC has not", "\xC5\x93uvre.zip", 12, "?uvre.zip"},
    {"a control character", "esc\x1b[2J", 12, "esc?[2J"},
    {"a right-to-left override", "evil\u202Efdp.exe", 12, "evil?fdp.exe"},
    {"isolates and zero-width characters", "\u2066a\u200Bb\u2069\uFEFF", 12, "?a?b??"},
    {"a byte that is no UTF-8", "bad\xFF", 12, "bad?"},
    {"a name longer than its cells", "doom-shareware-1.9.zip", 12, std::string("doom-sharew") + cut},
};

class screen_cells_test : public ::testing::TestWithParam<cells_case> {};

TEST_P(screen_cells_test, shows_each_character_as_a_pc_character) {
    EXPECT_EQ(screen_cells(GetParam().text, GetParam().width), GetParam().cells);
}

INSTANTIATE_TEST_SUITE_P(names, screen_cells_test, ::testing::ValuesIn(cells_cases), case_named());

}  // namespace
