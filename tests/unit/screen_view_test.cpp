/*
 * Checks the choice of which 24 rows of the 25-row screen model a short terminal shows, and the
 * two helpers around it. Each case builds a fresh model cell by cell through put_text and
 * screen_put, then asks view_first_row for the top row at several terminal heights. The answer
 * turns on which outer rows hold text and where the cursor is, so the last test pins down what
 * counts as text.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/terminal/screen_view.h"

namespace {

TEST(view_too_small, below_80x24_in_either_direction) {
    const struct {
        int width;
        int height;
        bool too_small;
    } cases[] = {{80, 25, false}, {80, 24, false}, {200, 60, false}, {79, 24, true},
                 {80, 23, true},  {60, 20, true},  {0, 0, true}};
    for (const auto& c : cases)
        EXPECT_EQ(view_too_small(c.width, c.height), c.too_small) << c.width << "x" << c.height;
}

void put_text(screen_model* screen, int row, int col, const char* text) {
    for (size_t i = 0; i < std::strlen(text); ++i)
        screen_put(screen, row, col + static_cast<int>(i), static_cast<unsigned char>(text[i]),
                   0x17);
}

// A screen as the program draws them: the main menu's border, title and
// text, then what a case adds.
struct view_case {
    const char* name;
    bool title_on_top;    // the main menu's title on row 0
    const char* bottom;   // text on row 24, or null for its bottom border
    int cursor_row;
    int first_row_on_24;  // the first row shown on 24 lines
};

// With 24 lines one outer row must go, so the answer is 0 or 1. A cursor on row 24 wins even over
// a title on row 0; with the cursor elsewhere, text on row 24 wins only if row 0 has none.
const view_case view_cases[] = {
    {"main menu", true, nullptr, 0, 0},
    {"form's accept line and its cursor", true, "[Press ENTER to Accept, any other key to Edit]",
     24, 1},
    {"the cursor alone on the bottom row", true, nullptr, 24, 1},
    {"the copy windows over a cleared screen", false, nullptr, 10, 0},
    {"text on the bottom row and none on top", false, "a prompt", 5, 1},
    {"text on both rows, the cursor elsewhere", true, "a prompt", 5, 0},
};

TEST(view_first_row, shows_the_rows_the_user_needs) {
    for (const auto& c : view_cases) {
        SCOPED_TRACE(c.name);
        screen_model screen;
        screen_clear(&screen);
        for (int col = 0; col < screen_cols; ++col) {
            // Both outer rows start as border characters, which do not count as text. The cases
            // without a title or bottom text depend on that.
            screen_put(&screen, 0, col, 205, 0x34);
            screen_put(&screen, 24, col, 205, 0x34);
        }
        if (c.title_on_top)
            put_text(&screen, 0, 31, " VELMORA Main Menu");
        put_text(&screen, 12, 24, "Please enter your choice.");
        if (c.bottom)
            put_text(&screen, 24, 0, c.bottom);
        screen.cursor_row = c.cursor_row;
        EXPECT_EQ(view_first_row(&screen, 24), c.first_row_on_24);
        // From 25 lines up the whole model fits, so the first row is 0 whatever the case holds.
        EXPECT_EQ(view_first_row(&screen, 25), 0);
        EXPECT_EQ(view_first_row(&screen, 50), 0);
    }
}

TEST(view_row_has_text, lines_blocks_and_blanks_are_not_text) {
    screen_model screen;
    screen_clear(&screen);
    const unsigned char not_text[] = {' ', 0, 0xFF, 201, 205, 186, 196, 219, 176};
    for (int i = 0; i < static_cast<int>(sizeof not_text); ++i)
        screen_put(&screen, 3, i, not_text[i], 0x17);
    EXPECT_FALSE(view_row_has_text(&screen, 3));
    // One underscore in the last column is enough, so the scan has to reach column 79.
    screen_put(&screen, 3, 79, '_', 0x17);
    EXPECT_TRUE(view_row_has_text(&screen, 3));
}

}  // namespace
