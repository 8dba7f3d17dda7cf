/*
 * Checks text-mode windows by working out the screen a call should leave and comparing it with the
 * shared screen model, cursor included. The usual path is a patterned background, a snapshot, a
 * call such as wn_open or wn_puts, the same change made to the snapshot by hand or through
 * with_window, and then expect_screen. Bordered windows are given by their top-left border cell
 * and their interior size, so interior position 0,0 lies one row down and one column right of that
 * cell. The wn_test fixture brackets the tests with wn_init and wn_exit, and growing_box_test adds
 * hooks that record the frames and pauses of openings made with page 800.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/wn_internal.h"
#include "support/program_fixture.h"

namespace {

// A background in which every cell differs from its neighbours in character
// and attribute, so that a cell saved or put back one place off shows.
void fill_pattern(screen_model* screen) {
    // Cell 2,5 gets 'a' + 11, an 'l', in attribute 0x01 + 15 = 0x10. The characters are lowercase
    // letters only, so the background can never be mistaken for a blank or a border byte.
    for (int r = 0; r < screen_rows; ++r)
        for (int c = 0; c < screen_cols; ++c)
            screen->cells[r][c] = {static_cast<unsigned char>('a' + (r * 3 + c) % 26),
                                   static_cast<unsigned char>(0x01 + (r * 5 + c) % 0x7E)};
    // The cursor starts away from the origin and is part of every snapshot comparison, so a call
    // that moves it without putting it back is noticed.
    screen->cursor_row = 12;
    screen->cursor_col = 34;
}

// The expected screen comes first; swapping the arguments still compares correctly but makes the
// failure messages read backwards. Whole rows are compared as strings so that a failure shows the
// row, and the checks are non-fatal so that all the differing rows are reported.
void expect_screen(const screen_model& expected, const screen_model& actual) {
    for (int r = 0; r < screen_rows; ++r) {
        EXPECT_EQ(screen_text_row(&actual, r), screen_text_row(&expected, r)) << "text of row " << r;
        EXPECT_EQ(screen_attr_row(&actual, r), screen_attr_row(&expected, r)) << "attributes of row " << r;
    }
    EXPECT_EQ(actual.cursor_row, expected.cursor_row);
    EXPECT_EQ(actual.cursor_col, expected.cursor_col);
}

// Width and height count interior cells. The border adds one cell on every side, so a window
// covers width + 2 by height + 2 cells starting at row, col.
struct geometry {
    int row, col, width, height;
};

// What a window opened over `before` must look like: the double-line border
// in battr, blanks in attr inside, everything else untouched.
screen_model with_window(const screen_model& before, geometry g, unsigned char attr, unsigned char battr) {
    // Starting from a copy carries the cursor over as well, so comparing with this result also
    // demands that opening a window leaves the cursor where it was.
    screen_model s = before;
    // Both are inclusive border positions: a window at 3,8 of size 60x17 has its bottom border on
    // row 21 and its right border on column 69.
    int bottom = g.row + g.height + 1, right = g.col + g.width + 1;
    for (int r = g.row; r <= bottom; ++r)
        for (int c = g.col; c <= right; ++c) {
            // A blank stands for an interior cell until a border case replaces it. The attribute
            // choice below relies on this, since no border byte is a space.
            unsigned char ch = ' ';
            bool top_or_bottom = r == g.row || r == bottom;
            bool side = c == g.col || c == right;
            if (top_or_bottom && side)
                ch = r == g.row ? (c == g.col ? 201 : 187) : (c == g.col ? 200 : 188);
            else if (top_or_bottom)
                ch = 205;
            else if (side)
                ch = 186;
            s.cells[r][c] = {ch, ch == ' ' ? attr : battr};
        }
    return s;
}

// Base for the window tests. Tests may leave windows open when they end, because wn_exit in
// TearDown forgets them.
class wn_test : public program_fixture {
protected:
    void SetUp() override {
        program_fixture::SetUp();
        // The pattern must be in place before wn_init, which saves the screen that wn_exit later
        // puts back.
        fill_pattern(&screen);
        wn_init();
    }
    void TearDown() override {
        wn_exit();
        // Hooks are dropped here for derived fixtures too, so a recorder installed by one test
        // does not go on receiving frames in the next.
        set_present_hook(nullptr);
        set_pause_hook(nullptr);
        program_fixture::TearDown();
    }
    // Reorders the arguments for wn_open, which takes the page first. The default page 0 draws the
    // window in one step, while 800 grows it when it has more than one row.
    WINDOWPTR open(geometry g, int attr = 0x17, int battr = 0x34, int page = 0) {
        return wn_open(page, g.row, g.col, g.width, g.height, attr, battr);
    }
};

// Spells the result out as literal rows instead of using with_window, so a mistake shared by the
// helper and the drawing code would still show here. The window at 1,2 of size 4x2 covers rows 1
// to 4 and columns 2 to 7.
TEST_F(wn_test, golden_small_window_on_a_cleared_screen) {
    screen_clear(&screen);
    ASSERT_NE(wn_open(0, 1, 2, 4, 2, 0x17, 0x34), nullptr);
    const std::string blank(80, ' ');
    auto row = [](const std::string& start, char fill) { return start + std::string(80 - start.size(), fill); };
    EXPECT_EQ(screen_text_row(&screen, 0), blank);
    EXPECT_EQ(screen_text_row(&screen, 1), row("  \xC9\xCD\xCD\xCD\xCD\xBB", ' '));
    EXPECT_EQ(screen_text_row(&screen, 2), row("  \xBA    \xBA", ' '));
    EXPECT_EQ(screen_text_row(&screen, 3), row("  \xBA    \xBA", ' '));
    EXPECT_EQ(screen_text_row(&screen, 4), row("  \xC8\xCD\xCD\xCD\xCD\xBC", ' '));
    EXPECT_EQ(screen_text_row(&screen, 5), blank);
    // An attribute row has two hex digits per cell, hence 160 characters for 80 columns. Cells the
    // window does not cover keep the 07 left by screen_clear.
    auto attrs = [](const std::string& start) {
        std::string s = start;
        while (s.size() < 160)
            s += "07";
        return s;
    };
    EXPECT_EQ(screen_attr_row(&screen, 0), attrs(""));
    // Two untouched cells, then six border cells in 34. The next two rows have 34 only at the
    // ends, around four interior cells in 17.
    EXPECT_EQ(screen_attr_row(&screen, 1), attrs("0707343434343434"));
    EXPECT_EQ(screen_attr_row(&screen, 2), attrs("0707341717171734"));
    EXPECT_EQ(screen_attr_row(&screen, 3), attrs("0707341717171734"));
    EXPECT_EQ(screen_attr_row(&screen, 4), attrs("0707343434343434"));
    EXPECT_EQ(screen_attr_row(&screen, 5), attrs(""));
}

// Border and cleared interior for windows of the program's shapes and the
// extremes: one cell, one row, the whole screen, the lower-right corner.
TEST_F(wn_test, border_and_cleared_interior) {
    const struct {
        geometry g;
        int attr, battr;
    } cases[] = {
        {{0, 0, 1, 1}, 0x17, 0x34},   {{3, 8, 60, 17}, 0x17, 0x4F}, {{18, 15, 47, 4}, 0x40, 0x30},
        {{10, 20, 30, 1}, 0x70, 0x60}, {{0, 0, 78, 23}, 0x17, 0x34}, {{20, 70, 8, 3}, 0x20, 0x70},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(testing::Message() << "window at " << t.g.row << "," << t.g.col << " size " << t.g.width
                                        << "x" << t.g.height);
        // The pattern is laid down afresh so that a cell left wrong by one case does not show up
        // as a failure of the next.
        fill_pattern(&screen);
        screen_model before = screen;
        WINDOWPTR wn = open(t.g, t.attr, t.battr);
        ASSERT_NE(wn, nullptr);
        expect_screen(with_window(before, t.g, t.attr, t.battr), screen);
        EXPECT_EQ(wn_close(wn), 1);
        expect_screen(before, screen);
    }
}

// The first column is col + 1 + (width - length) / 2, rounded down. For "Copy Menu" in a 60-wide
// window at column 8 that is 9 + 51 / 2 = 34, which leaves 25 border cells on the left and 26 on
// the right.
TEST_F(wn_test, titles_are_centred_on_the_top_border) {
    const struct {
        int col, width;
        const char* title;
        int first;          // screen column of the title's first character
        const char* shown;  // what lands on the border
    } cases[] = {
        {0, 78, " VELMORA Main Menu", 31, " VELMORA Main Menu"},
        {8, 60, "Copy Menu", 34, "Copy Menu"},     // odd length, even width
        {10, 11, "abcd", 14, "abcd"},              // even length, odd width
        {10, 10, "abcd", 14, "abcd"},              // even in even
        {10, 10, "abc", 14, "abc"},                // odd in even: the odd cell goes right
        {10, 5, "abcdefgh", 11, "abcde"},          // cut to the interior
        {10, 5, "abcde", 11, "abcde"},             // exactly as wide as the interior
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.title);
        fill_pattern(&screen);
        geometry g{2, t.col, t.width, 3};
        WINDOWPTR wn = open(g, 0x17, 0x34);
        ASSERT_NE(wn, nullptr);
        // Taken after opening, so the comparison isolates what wn_title changes: the title cells
        // alone, in the border attribute, with the cursor left in place.
        screen_model untitled = screen;
        EXPECT_EQ(wn_title(wn, t.title), 1);
        const std::string shown = t.shown;
        screen_model expected = untitled;
        for (size_t i = 0; i < shown.size(); ++i)
            expected.cells[2][t.first + i] = {static_cast<unsigned char>(shown[i]), 0x34};
        expect_screen(expected, screen);
        wn_close(wn);
    }
}

// The interior is 78 wide and the title 18 long, so 30 double-line cells remain on either side,
// between the corners at columns 0 and 79.
TEST_F(wn_test, main_menu_title_lands_on_columns_31_to_48) {
    WINDOWPTR wn = wn_open(800, 0, 0, 78, 23, 0x17, 0x34);
    ASSERT_NE(wn, nullptr);
    wn_title(wn, " VELMORA Main Menu");
    std::string top = screen_text_row(&screen, 0);
    EXPECT_EQ(top.substr(31, 18), " VELMORA Main Menu");
    EXPECT_EQ(top.substr(0, 31), "\xC9" + std::string(30, '\xCD'));
    EXPECT_EQ(top.substr(49), std::string(30, '\xCD') + "\xBB");
    EXPECT_EQ(screen_attr_row(&screen, 0), [] {
        std::string s;
        for (int i = 0; i < 80; ++i)
            s += "34";
        return s;
    }());
}

// Interior writes: where text goes, where it is cut, what it leaves alone.
TEST_F(wn_test, puts_writes_at_interior_positions_and_cuts) {
    // Interior 0,0 is screen cell 5,11, and the right border stands on column 19.
    const geometry g{4, 10, 8, 3};
    const struct {
        const char* what;
        int row, col;
        const char* text;
        int first_col;       // interior column of the first written cell
        const char* shown;   // what lands in the interior
    } cases[] = {
        {"at the origin", 0, 0, "abc", 0, "abc"},
        {"inside", 2, 3, "xy", 3, "xy"},
        {"cut at the right edge", 1, 5, "abcdef", 5, "abc"},
        {"exactly to the edge", 1, 0, "12345678", 0, "12345678"},
        {"starting on the edge", 1, 8, "abc", 8, ""},
        {"cut at the left", 0, -2, "abcd", 0, "cd"},
        {"row above", -1, 0, "abc", 0, ""},
        {"row below", 3, 0, "abc", 0, ""},
        {"code page bytes", 0, 1, "\xB0\xDB\xFF", 1, "\xB0\xDB\xFF"},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        fill_pattern(&screen);
        WINDOWPTR wn = open(g, 0x17, 0x34);
        ASSERT_NE(wn, nullptr);
        screen_model expected = screen;
        std::string shown = t.shown;
        for (size_t i = 0; i < shown.size(); ++i)
            expected.cells[g.row + 1 + t.row][g.col + 1 + t.first_col + i] = {
                static_cast<unsigned char>(shown[i]), 0x17};
        // The result is 1 even when nothing lands inside, as for the row above or below. Zero is
        // seen here only for a null window, so it does not report clipping.
        EXPECT_EQ(wn_puts(wn, t.row, t.col, t.text), 1);
        expect_screen(expected, screen);  // the cursor included: puts leaves it

        // wn_putsa goes to the same cells in its own attribute.
        for (size_t i = 0; i < shown.size(); ++i)
            expected.cells[g.row + 1 + t.row][g.col + 1 + t.first_col + i].attr = 0x4F;
        EXPECT_EQ(wn_putsa(wn, t.row, t.col, t.text, 0x4F), 1);
        expect_screen(expected, screen);
        wn_close(wn);
    }
}

// The interior origin is screen cell 4,9, so interior 1,16 is read back at 5,25, interior 5,2 at
// 9,11 and interior 6,2 at 10,11.
TEST_F(wn_test, writing_overwrites_without_clearing_the_rest) {
    WINDOWPTR wn = wn_open(0, 3, 8, 60, 17, 0x17, 0x4F);
    ASSERT_NE(wn, nullptr);
    wn_puts(wn, 1, 16, "____");
    wn_puts(wn, 1, 16, "12");
    wn_puts(wn, 5, 2, "____________");
    wn_putsa(wn, 5, 2, "A.ZIP", 0x30);
    wn_locate(wn, 6, 2);
    wn_printf(wn, "%s", "______");
    wn_locate(wn, 6, 2);
    wn_printf(wn, "%d", 7);
    EXPECT_EQ(text_at(5, 25, 4), "12__");
    EXPECT_EQ(text_at(9, 11, 12), "A.ZIP_______");
    // "A.ZIP" takes columns 11 to 15 in its own attribute. Column 16 still holds an underscore
    // from the earlier wn_puts and keeps the window's 0x17.
    EXPECT_EQ(attr_at(9, 15), 0x30);
    EXPECT_EQ(attr_at(9, 16), 0x17);
    EXPECT_EQ(text_at(10, 11, 6), "7_____");
}

// The interior starts at screen cell 3,6 and ends at column 15, with the right border on column
// 16. The calls build on each other's write position, so their order matters.
TEST_F(wn_test, locate_and_printf_advance_the_write_position_and_cursor) {
    WINDOWPTR wn = wn_open(0, 2, 5, 10, 4, 0x40, 0x30);
    ASSERT_NE(wn, nullptr);
    EXPECT_EQ(wn_locate(wn, 1, 2), 1);
    EXPECT_EQ(screen.cursor_row, 4);
    EXPECT_EQ(screen.cursor_col, 8);
    EXPECT_EQ(wn_printf(wn, "%d-%s", 12, "ab"), 1);
    EXPECT_EQ(text_at(4, 8, 5), "12-ab");
    EXPECT_EQ(attr_at(4, 8), 0x40);
    EXPECT_EQ(attr_at(4, 12), 0x40);
    // Five characters written from column 8 leave the cursor on column 13, where the next
    // wn_printf continues without a new wn_locate.
    EXPECT_EQ(screen.cursor_col, 13);
    wn_printf(wn, "%c", 'Z');
    EXPECT_EQ(text_at(4, 13, 1), "Z");
    EXPECT_EQ(screen.cursor_row, 4);
    EXPECT_EQ(screen.cursor_col, 14);

    // Past the edge: the text is cut and the position stops just past the
    // last interior column, on the border, which stays intact.
    wn_printf(wn, "%s", "wxyz");
    EXPECT_EQ(text_at(4, 14, 2), "wx");
    EXPECT_EQ(text_at(4, 16, 1), "\xBA");
    EXPECT_EQ(screen.cursor_col, 16);
    // With the position already on the border there is no room left, so a further call writes
    // nothing and does not move on.
    wn_printf(wn, "more");
    EXPECT_EQ(text_at(4, 16, 1), "\xBA");
    EXPECT_EQ(screen.cursor_col, 16);

    // A position outside the interior is refused and changes nothing.
    EXPECT_EQ(wn_locate(wn, 4, 0), 0);
    EXPECT_EQ(wn_locate(wn, 0, 11), 0);
    EXPECT_EQ(wn_locate(wn, -1, 0), 0);
    EXPECT_EQ(screen.cursor_row, 4);
    EXPECT_EQ(screen.cursor_col, 16);

    // Code page 437 bytes above 127 reach the cells as they are.
    wn_locate(wn, 3, 0);
    wn_printf(wn, "%s", "\xB2\xC4");
    // Read straight from the cells as unsigned bytes: interior 3,0 is screen cell 6,6. A
    // conversion or sign mistake on the way would change these values.
    EXPECT_EQ(screen.cells[6][6].ch, 0xB2);
    EXPECT_EQ(screen.cells[6][7].ch, 0xC4);
}

// No wn_locate comes first: the write position starts at interior 0,0, and the cursor joins it
// only once wn_printf has written.
TEST_F(wn_test, a_new_window_writes_from_its_origin) {
    WINDOWPTR wn = wn_open(0, 2, 5, 10, 4, 0x40, 0x30);
    ASSERT_NE(wn, nullptr);
    wn_printf(wn, "hi");
    EXPECT_EQ(text_at(3, 6, 2), "hi");
    EXPECT_EQ(screen.cursor_row, 3);
    EXPECT_EQ(screen.cursor_col, 8);
}

TEST_F(wn_test, nested_windows_closed_in_reverse_give_back_each_screen) {
    // Entry i is the screen just before window i opens, because the list starts with the bare
    // background and grows by one after each window is filled. Closing window i must therefore
    // bring back entry i.
    std::vector<screen_model> screens{screen};
    std::vector<WINDOWPTR> windows;
    const geometry shapes[] = {{2, 5, 30, 10}, {6, 20, 40, 12}, {0, 0, 78, 23}, {10, 30, 5, 2}};
    int n = 0;
    for (const auto& g : shapes) {
        // Attributes differ from window to window and pages alternate between 0 and 800, so
        // restoring is checked after grown openings as well as immediate ones.
        WINDOWPTR wn = open(g, 0x17 + n, 0x34 + n, n % 2 ? 800 : 0);
        ASSERT_NE(wn, nullptr);
        wn_title(wn, "Title");
        wn_puts(wn, 1, 1, "some text");
        // Moves the cursor differently in each window, so closing must give back the cursor along
        // with the cells.
        wn_locate(wn, 0, n);
        wn_printf(wn, "n%d", n);
        windows.push_back(wn);
        screens.push_back(screen);
        ++n;
    }
    for (int i = static_cast<int>(windows.size()) - 1; i >= 0; --i) {
        SCOPED_TRACE(testing::Message() << "closing window " << i);
        EXPECT_EQ(wn_close(windows[i]), 1);
        expect_screen(screens[i], screen);
    }
}

// Closed out of order, each window still puts back what it saved: the lower
// window's cells return wherever it was not covered, and the overlap ends up
// as the upper window found it, showing the closed lower window there.
TEST_F(wn_test, closing_out_of_order_puts_back_each_saved_area) {
    screen_model original = screen;
    // The windows cover rows 2 to 9, columns 5 to 26 and rows 5 to 12, columns 15 to 36, so they
    // overlap on rows 5 to 9, columns 15 to 26.
    const geometry lower{2, 5, 20, 6}, upper{5, 15, 20, 6};
    WINDOWPTR first = open(lower, 0x17, 0x34);
    WINDOWPTR second = open(upper, 0x70, 0x60);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // This is also what the second window saved for its own area, since it opened when only the
    // first was on the screen.
    screen_model after_first = with_window(original, lower, 0x17, 0x34);
    EXPECT_EQ(wn_close(first), 1);
    EXPECT_EQ(wn_close(second), 1);
    screen_model expected = original;
    // The second close is the last to write, so its whole bordered area comes from after_first.
    // Outside the overlap that is the plain background, and inside it a piece of the first window
    // returns although that window is closed.
    for (int r = upper.row; r < upper.row + upper.height + 2; ++r)
        for (int c = upper.col; c < upper.col + upper.width + 2; ++c)
            expected.cells[r][c] = after_first.cells[r][c];
    expect_screen(expected, screen);
}

// A stale handle must be recognised while another window is still open, and refusing it must not
// disturb that window, which still closes with 1 at the end.
TEST_F(wn_test, closing_a_handle_twice_or_null_does_nothing) {
    WINDOWPTR wn = open({2, 2, 10, 3});
    ASSERT_NE(wn, nullptr);
    WINDOWPTR over = open({3, 3, 10, 3});
    ASSERT_NE(over, nullptr);
    ASSERT_EQ(wn_close(over), 1);
    screen_model before = screen;
    EXPECT_EQ(wn_close(over), 0);
    EXPECT_EQ(wn_close(nullptr), 0);
    expect_screen(before, screen);
    EXPECT_EQ(wn_close(wn), 1);
}

// The refusals return 0, and the final comparison shows that neither a cell nor the cursor has
// changed.
TEST_F(wn_test, null_window_is_refused_by_every_call) {
    screen_model before = screen;
    EXPECT_EQ(wn_title(nullptr, "x"), 0);
    EXPECT_EQ(wn_puts(nullptr, 0, 0, "x"), 0);
    EXPECT_EQ(wn_putsa(nullptr, 0, 0, "x", 0x17), 0);
    EXPECT_EQ(wn_locate(nullptr, 0, 0), 0);
    EXPECT_EQ(wn_printf(nullptr, "x"), 0);
    expect_screen(before, screen);
}

TEST_F(wn_test, exit_puts_back_the_screen_saved_at_init) {
    screen_model at_init = screen;
    WINDOWPTR a = wn_open(800, 0, 0, 78, 23, 0x17, 0x34);
    ASSERT_NE(a, nullptr);
    wn_locate(a, 5, 5);
    WINDOWPTR b = open({3, 8, 60, 17});
    ASSERT_NE(b, nullptr);
    // One window is closed normally first, so wn_exit meets a list that has already shrunk but is
    // not empty.
    wn_close(b);
    // A window left open is forgotten: the screen and cursor of wn_init
    // come back all the same, and the stale handle closes nothing.
    wn_exit();
    expect_screen(at_init, screen);
    EXPECT_EQ(wn_close(a), 0);
    expect_screen(at_init, screen);
}

// A bordered window fits when row + height + 2 is at most 25 and col + width + 2 at most 80. Width
// 79 at column 0 needs 81 columns, and height 3 at row 21 needs 26 rows.
TEST_F(wn_test, windows_that_do_not_fit_are_refused) {
    const struct {
        const char* what;
        geometry g;
    } cases[] = {
        {"above the top", {-1, 0, 10, 3}},
        {"left of the screen", {0, -1, 10, 3}},
        {"past the right edge", {0, 0, 79, 3}},
        {"past the right edge by its column", {0, 71, 8, 3}},
        {"past the bottom", {0, 0, 10, 24}},
        {"past the bottom by its row", {21, 0, 10, 3}},
        {"no width", {0, 0, 0, 3}},
        {"no height", {0, 0, 10, 0}},
        {"negative width", {5, 5, -3, 3}},
        {"negative height", {5, 5, 3, -3}},
    };
    screen_model before = screen;
    for (const auto& t : cases) {
        SCOPED_TRACE(t.what);
        EXPECT_EQ(open(t.g, 0x17, 0x34, 0), nullptr);
        // Repeated with page 800 because a growing window must be refused before its first frame
        // is drawn.
        EXPECT_EQ(open(t.g, 0x17, 0x34, 800), nullptr);
        expect_screen(before, screen);
    }
    // The exact fits: the whole screen, and the lower-right corner.
    WINDOWPTR whole = open({0, 0, 78, 23});
    EXPECT_NE(whole, nullptr);
    WINDOWPTR corner = open({20, 70, 8, 3});
    EXPECT_NE(corner, nullptr);
    wn_close(corner);
    wn_close(whole);
    expect_screen(before, screen);
}

// The argument of wn_fail_open is the number of openings that still succeed before one fails. A
// negative value cancels a failure that is pending.
TEST_F(wn_test, failure_seam_fails_one_opening) {
    screen_model before = screen;
    const geometry g{2, 2, 10, 3};

    wn_fail_open(0);
    EXPECT_EQ(open(g, 0x17, 0x34, 800), nullptr);
    expect_screen(before, screen);
    WINDOWPTR next = open(g);
    EXPECT_NE(next, nullptr);  // only one opening fails
    wn_close(next);

    wn_fail_open(1);
    WINDOWPTR first = open(g);
    EXPECT_NE(first, nullptr);
    screen_model with_first = screen;
    // The second opening is the one that fails. It must leave the first window intact on the
    // screen, and the third then succeeds because the failure is used up.
    EXPECT_EQ(open({6, 6, 10, 3}), nullptr);
    expect_screen(with_first, screen);
    WINDOWPTR third = open({6, 6, 10, 3});
    EXPECT_NE(third, nullptr);
    wn_close(third);
    wn_close(first);

    wn_fail_open(0);
    // Without this call the opening below would fail, as the 0 before it has armed the very next
    // one.
    wn_fail_open(-1);
    WINDOWPTR cleared = open(g);
    EXPECT_NE(cleared, nullptr);
    wn_close(cleared);
    expect_screen(before, screen);
}

// The growing box, seen through the present and pause hooks: every frame
// shown and the pause between frames are recorded without waiting.
std::vector<screen_model> presented;
// Kept at namespace level because the recorders are plain functions with no link to the fixture
// object. The contents outlive a test, so SetUp empties both lists.
std::vector<int> pauses;
void record_present(const screen_model* s) {
    // Stores a full copy, since the drawing goes on after the hook returns and a kept pointer
    // would show the later screen for every frame.
    presented.push_back(*s);
}
void record_pause(int ms) {
    pauses.push_back(ms);
}

class growing_box_test : public wn_test {
protected:
    void SetUp() override {
        // The base set-up runs first and the hooks go in last, so only what the test itself does
        // is recorded. The base TearDown takes them out again.
        wn_test::SetUp();
        presented.clear();
        pauses.clear();
        set_present_hook(record_present);
        set_pause_hook(record_pause);
    }
};

// The same window is opened twice over the same background, at once and growing, and both must
// leave the same screen. Shapes run from the whole screen down to a 1x2 interior, where there is
// hardly room to grow.
TEST_F(growing_box_test, ends_exactly_as_an_immediate_opening) {
    const geometry shapes[] = {{0, 0, 78, 23}, {3, 8, 60, 17}, {19, 25, 24, 3}, {5, 25, 28, 12}, {4, 4, 1, 2}};
    for (const auto& g : shapes) {
        SCOPED_TRACE(testing::Message() << "window at " << g.row << "," << g.col << " size " << g.width << "x"
                                        << g.height);
        fill_pattern(&screen);
        screen_model before = screen;
        WINDOWPTR at_once = open(g, 0x17, 0x34, 0);
        ASSERT_NE(at_once, nullptr);
        screen_model immediate = screen;
        wn_close(at_once);
        // Neither the immediate opening nor its closing presents a frame, so everything recorded
        // from here on belongs to the growing one.
        EXPECT_TRUE(presented.empty());

        WINDOWPTR grown = open(g, 0x17, 0x34, 800);
        ASSERT_NE(grown, nullptr);
        expect_screen(immediate, screen);
        EXPECT_GE(presented.size(), 4u);
        EXPECT_LE(presented.size(), 6u);
        // One pause goes with every frame, including the last, so the box is held before the final
        // window is drawn.
        EXPECT_EQ(pauses.size(), presented.size());
        int total = 0;
        for (int ms : pauses) {
            EXPECT_GT(ms, 0);
            total += ms;
        }
        EXPECT_LE(total, 36);  // with the drawing, 40 ms at most per opening

        // Each frame stays within the window's area and shows a smaller box
        // whose corner moves out towards the final corner.
        int last_row = screen_rows, last_col = screen_cols;
        for (size_t f = 0; f < presented.size(); ++f) {
            SCOPED_TRACE(testing::Message() << "frame " << f);
            const screen_model& frame = presented[f];
            int corners = 0, corner_row = -1, corner_col = -1;
            for (int r = 0; r < screen_rows; ++r)
                for (int c = 0; c < screen_cols; ++c) {
                    // The border counts as inside. Everything beyond it must match the background
                    // in every frame, not just at the end.
                    bool inside = r >= g.row && r <= g.row + g.height + 1 && c >= g.col && c <= g.col + g.width + 1;
                    if (!inside) {
                        EXPECT_EQ(frame.cells[r][c].ch, before.cells[r][c].ch) << r << "," << c;
                        EXPECT_EQ(frame.cells[r][c].attr, before.cells[r][c].attr) << r << "," << c;
                    } else if (frame.cells[r][c].ch == 201 && frame.cells[r][c].attr == 0x34) {
                        ++corners;
                        corner_row = r;
                        corner_col = c;
                    }
                }
            EXPECT_EQ(corners, 1);
            EXPECT_LE(corner_row, last_row);
            EXPECT_LE(corner_col, last_col);
            // Compares text only and needs just one differing row, enough to show that the final
            // window is not presented as a frame.
            bool differs = false;
            for (int r = 0; r < screen_rows; ++r)
                differs = differs || screen_text_row(&frame, r) != screen_text_row(&immediate, r);
            EXPECT_TRUE(differs) << "a frame is not yet the final window";
            last_row = corner_row;
            last_col = corner_col;
        }
        wn_close(grown);
        expect_screen(before, screen);
        // The next shape expects empty lists after its immediate opening, so the recordings must
        // not carry over.
        presented.clear();
        pauses.clear();
    }
}

// Page 800 alone is not enough to grow a box: an interior one row high opens at once, and so does
// a larger window with page 5.
TEST_F(growing_box_test, one_row_windows_and_other_page_codes_open_at_once) {
    WINDOWPTR one_row = open({10, 10, 20, 1}, 0x17, 0x34, 800);
    ASSERT_NE(one_row, nullptr);
    WINDOWPTR other = open({2, 2, 20, 5}, 0x17, 0x34, 5);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(presented.empty());
    EXPECT_TRUE(pauses.empty());
    wn_close(other);
    wn_close(one_row);
}

// The form's borderless one-line prompt on the bottom row of the screen.
TEST_F(wn_test, plain_window_has_no_border) {
    screen_model before = screen;
    WINDOWPTR line = wn_open_plain(24, 0, 46, 1, 0x70);
    ASSERT_NE(line, nullptr);
    wn_puts(line, 0, 0, "[Press ENTER to Accept, any other key to Edit]");
    screen_model expected = before;
    const std::string text = "[Press ENTER to Accept, any other key to Edit]";
    // The text is exactly 46 characters, the width of the window, so it fills the line and no
    // blank cell is left to check.
    for (int c = 0; c < 46; ++c)
        expected.cells[24][c] = {static_cast<unsigned char>(text[c]), 0x70};
    expect_screen(expected, screen);
    EXPECT_EQ(wn_close(line), 1);
    expect_screen(before, screen);

    // Without a border the limits are the screen's own: 81 columns is one too many, row 25 is one
    // past the last, and a width of zero is refused as for bordered windows.
    EXPECT_EQ(wn_open_plain(24, 0, 81, 1, 0x70), nullptr);
    EXPECT_EQ(wn_open_plain(25, 0, 10, 1, 0x70), nullptr);
    EXPECT_EQ(wn_open_plain(0, 0, 0, 1, 0x70), nullptr);
    // Plain openings obey the same failure switch as bordered ones, and the failed one must leave
    // the screen untouched.
    wn_fail_open(0);
    EXPECT_EQ(wn_open_plain(24, 0, 46, 1, 0x70), nullptr);
    expect_screen(before, screen);
}

}  // namespace
