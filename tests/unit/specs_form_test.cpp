/*
 * Drives the form for the eight file specs with scripted keys and checks file_spec, the screen,
 * the cursor and the beeps. The fixture opens a main window and keeps a copy of the screen, which
 * a finished form must leave as it was. A script that answers the accept line or ends in Esc lets
 * the form return; one that stops short makes the next key read throw keys_exhausted, so that the
 * form can be looked at while it waits. Tables of cases cover the editing, the two answers at the
 * accept line and a window or form that cannot open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/startup.h"
#include "menus/specs_form.h"
#include "platform/screen/wn_form.h"
#include "support/case_names.h"
#include "support/program_fixture.h"
#include "support/run_tables.h"
#include "support/scripted_keys.h"

namespace {

using namespace dos_key;

// Through all eight fields and Enter at the accept line.
const key_list accept_all = times(9, enter);

// Where the form's window puts things on the screen: the window's border
// corner at row 5, column 25, so interior (r, c) is screen (6 + r, 26 + c);
// field k is on interior row k + 2, its prompt at column 4 and its 12
// positions after the eight characters of the prompt.
int field_row(int k) {
    return 6 + k + 2;
}
constexpr int prompt_screen_col = 26 + 4;
constexpr int field_screen_col = prompt_screen_col + 8;

using spec_table = std::vector<std::string>;

const spec_table filled_specs = {"*.zip", "*.txt", "*.doc", "a.1", "b.2", "c.3", "d.4", "e.5"};

class specs_form_test : public program_fixture, protected run_tables {
protected:
    WINDOWPTR main_win = nullptr;
    screen_model with_main_menu{};

    void SetUp() override {
        program_fixture::SetUp();
        // A failure armed by one test and not used up would hit the form of the next, so it is
        // taken back both here and in TearDown.
        wn_frmopn_fail_next(false);
        console_hold_messages(true);
        console_take_messages();
        clrscr();
        wn_init();
        // An interior of 78 by 23 with its border fills the 80 by 25 screen, so the bottom border
        // is on row 24, where the accept line shows.
        main_win = wn_open(800, 0, 0, 78, 23, 0x17, 0x34);
        ASSERT_NE(main_win, nullptr);
        wn_puts(main_win, 7, 24, "2. Change File Specs to Copy");
        with_main_menu = screen;
    }
    void TearDown() override {
        wn_exit();
        wn_frmopn_fail_next(false);
        console_take_messages();
        console_hold_messages(false);
        program_fixture::TearDown();
    }
    void set_specs(const spec_table& specs) {
        // Clears what a longer spec would leave behind a shorter one's end. The loop indexes specs
        // unchecked, so it must have an entry for each field.
        std::memset(file_spec, 0, sizeof file_spec);
        for (int k = 0; k < file_spec_count_max; ++k)
            std::strcpy(file_spec[k], specs[k].c_str());
    }
    // Runs the form on the script, which must be used up by it.
    void run(key_list script_keys) {
        script(std::move(script_keys));
        // Too few keys show as a throw of keys_exhausted, too many as keys that remain.
        EXPECT_NO_THROW(file_specs_form(file_spec, main_win));
        EXPECT_EQ(keys.remaining(), 0u) << "every key was read";
    }
    // The throw comes out of the form's wait for a key, so the window is still open and the screen
    // and cursor are as the user would see them then.
    void run_until_waiting(key_list script_keys) {
        script(std::move(script_keys));
        EXPECT_THROW(file_specs_form(file_spec, main_win), keys_exhausted);
    }
    // Runs a form that cannot be shown; returns the exit status.
    int run_failing() {
        // With no keys to read, a form that did open would throw keys_exhausted, which is not
        // caught below, and so fail the test.
        script({});
        try {
            file_specs_form(file_spec, main_win);
        } catch (const program_ended& ended) {
            return ended.status;
        }
        ADD_FAILURE() << "the run did not end";
        return -1;
    }
    void expect_specs(const spec_table& expected) {
        for (int k = 0; k < file_spec_count_max; ++k)
            EXPECT_STREQ(file_spec[k], expected[k].c_str()) << "entry " << k;
    }
    void expect_screen(const screen_model& expected) {
        for (int r = 0; r < screen_rows; ++r) {
            EXPECT_EQ(screen_text_row(&screen, r), screen_text_row(&expected, r)) << "row " << r;
            EXPECT_EQ(screen_attr_row(&screen, r), screen_attr_row(&expected, r)) << "row " << r;
        }
    }
};

TEST_F(specs_form_test, first_visit) {
    run_until_waiting({});
    // The window: border corners, title centred on the top border.
    EXPECT_EQ(text_at(5, 25, 1), "\xC9");
    EXPECT_EQ(text_at(5, 54, 1), "\xBB");
    EXPECT_EQ(text_at(18, 25, 1), "\xC8");
    EXPECT_EQ(text_at(18, 54, 1), "\xBC");
    EXPECT_EQ(attr_at(5, 25), 0x30);
    EXPECT_EQ(attr_at(12, 54), 0x30);
    // The corners leave an interior of 28 columns, so the ten characters of the title have (28 -
    // 10) / 2 = 9 columns before them.
    EXPECT_EQ(text_at(5, 26 + 9, 10), "File Specs");
    EXPECT_EQ(attr_at(5, 35), 0x30);
    EXPECT_EQ(text_at(6, 26, 28), std::string(28, ' '));
    EXPECT_EQ(attr_at(6, 26), 0x40);
    for (int k = 0; k < file_spec_count_max; ++k) {
        SCOPED_TRACE(testing::Message() << "field " << k + 1);
        int row = field_row(k);
        const std::string prompt = "File " + std::to_string(k + 1) + ": ";
        EXPECT_EQ(text_at(row, prompt_screen_col, 8), prompt);
        EXPECT_EQ(text_at(row, field_screen_col, 12), k == 0 ? "*.zip_______" : "____________");
        for (int c = prompt_screen_col; c < field_screen_col; ++c)
            EXPECT_EQ(attr_at(row, c), 0x40);
        for (int c = field_screen_col; c < field_screen_col + 12; ++c)
            EXPECT_EQ(attr_at(row, c), 0x20);
        // The field's colour covers 12 positions, columns 38 to 49; column 50 is the window's
        // again.
        EXPECT_EQ(attr_at(row, field_screen_col + 12), 0x40);
        EXPECT_EQ(text_at(row, 26, 4), "    ");
    }
    EXPECT_EQ(screen.cursor_row, 8);
    EXPECT_EQ(screen.cursor_col, field_screen_col);
}

TEST_F(specs_form_test, the_form_goes_and_leaves_the_main_menu_as_it_was) {
    run(accept_all);
    expect_screen(with_main_menu);
    // The underscores that fill up a field on the screen must not reach file_spec: an untouched
    // empty field gives an empty string.
    expect_specs({"*.zip", "", "", "", "", "", "", ""});
}

struct specs_case {
    const char* name;
    spec_table start;
    // Typing replaces the character under the cursor. From field k it takes 9 - k Enters to reach
    // the accept line and one more to answer it, hence the 8 after a move to field 2.
    key_list keys;
    spec_table expected;
};

const spec_table fresh = {"*.zip", "", "", "", "", "", "", ""};

// Esc in a field keeps the edits made so far, that field's too: " 3" over "*.doc" gives " 3doc",
// stored as "3doc". In "del and ins" the first field goes from "*.zip" to ".zip", " .zip" and
// "a.zip"; End then leads to the twelfth position, so z lands there with six blanks before it. In
// the backspace case q lands on the eleventh position, and deleting the leading * moves it to the
// tenth.
const specs_case specs_cases[] = {
    {"accepted as it was", fresh, accept_all, fresh},
    {"abandoned at once", filled_specs, esc, filled_specs},
    {"leading blanks are stripped", fresh, keys_of({enter, typed("  abc"), times(8, enter)}),
     {"*.zip", "abc", "", "", "", "", "", ""}},
    {"leading blanks made by Ins are stripped", fresh, keys_of({ins, ins, accept_all}), fresh},
    {"a blank inside is kept", fresh, keys_of({enter, typed("a b.c"), times(8, enter)}),
     {"*.zip", "a b.c", "", "", "", "", "", ""}},
    {"a typed underscore is kept", fresh, keys_of({enter, typed("my_file.txt"), times(8, enter)}),
     {"*.zip", "my_file.txt", "", "", "", "", "", ""}},
    {"blanking out field 3", filled_specs, keys_of({enter, enter, typed("     "), times(7, enter)}),
     {"*.zip", "*.txt", "", "a.1", "b.2", "c.3", "d.4", "e.5"}},
    {"blanking out field 3 with Del", filled_specs, keys_of({enter, enter, times(5, del), times(7, enter)}),
     {"*.zip", "*.txt", "", "a.1", "b.2", "c.3", "d.4", "e.5"}},
    {"a thirteenth character is not stored", fresh,
     keys_of({enter, typed("abcdefgh.ijkl"), times(8, enter)}),
     {"*.zip", "abcdefgh.ijk", "", "", "", "", "", ""}},
    {"esc in field 3", filled_specs, keys_of({typed("1"), enter, typed("two  "), enter, typed(" 3"), esc}),
     {"1.zip", "two", "3doc", "a.1", "b.2", "c.3", "d.4", "e.5"}},
    {"up in field 1 stays there", fresh, keys_of({up, typed("x"), accept_all}),
     {"x.zip", "", "", "", "", "", "", ""}},
    {"shift+tab in field 1 stays there", fresh, keys_of({shift_tab, shift_tab, typed("y"), accept_all}),
     {"y.zip", "", "", "", "", "", "", ""}},
    {"tab and down move on, up goes back", fresh,
     keys_of({tab, down, typed("c"), up, typed("b"), times(8, enter)}),
     {"*.zip", "b", "c", "", "", "", "", ""}},
    {"another key at the accept line edits again, edits kept", fresh,
     keys_of({typed("a"), times(7, enter), down, typed("q"), enter, typed("b"), times(8, enter)}),
     {"a.zip", "b", "", "", "", "", "", ""}},
    {"del and ins", fresh, keys_of({del, ins, typed("a"), end, typed("z"), accept_all}),
     {"a.zip      z", "", "", "", "", "", "", ""}},
    {"backspace, home and end", filled_specs,
     keys_of({end, backspace, typed("q"), home, right, backspace, accept_all}),
     {".zip     q", "*.txt", "*.doc", "a.1", "b.2", "c.3", "d.4", "e.5"}},
    {"ctrl+right and ctrl+left", {"a b c", "", "", "", "", "", "", ""},
     keys_of({ctrl_right, ctrl_right, typed("X"), ctrl_left, ctrl_left, typed("Y"), accept_all}),
     {"a Y X", "", "", "", "", "", "", ""}},
};

void PrintTo(const specs_case& c, std::ostream* out) {
    *out << c.name;
}

class specs_form_case_test : public specs_form_test, public ::testing::WithParamInterface<specs_case> {};

TEST_P(specs_form_case_test, specs_after_the_form) {
    const specs_case& c = GetParam();
    SCOPED_TRACE(c.name);
    set_specs(c.start);
    run(c.keys);
    expect_specs(c.expected);
    // This holds for the cases that leave by Esc as well: the window goes either way.
    expect_screen(with_main_menu);
}

INSTANTIATE_TEST_SUITE_P(cases, specs_form_case_test, ::testing::ValuesIn(specs_cases), case_named{});

// Whatever was edited, Esc at the accept line leaves the specs Enter does:
// the same edits, answered with either, give the same specs.
struct answer_case {
    const char* name;
    // The code of the key that answers the accept line.
    int answer;
};

const answer_case answer_cases[] = {{"enter", 13}, {"esc", 27}};

void PrintTo(const answer_case& c, std::ostream* out) {
    *out << c.name;
}

class specs_form_answer_test : public specs_form_test, public ::testing::WithParamInterface<answer_case> {};

TEST_P(specs_form_answer_test, esc_at_the_accept_line_keeps_the_specs_as_enter) {
    // Two blanks and b over "*.zip" give "  bip", stored as "bip"; x_y over "*.txt" gives "x_yxt".
    // Two Enters lead past field 3 to field 4, where two Dels cut "a.1" to "1", and five more lead
    // from there to the accept line.
    const key_list edits = keys_of({typed("  b"), enter, typed("x_y"), enter, enter, del, del, times(5, enter)});
    set_specs(filled_specs);
    run(keys_of({edits, {GetParam().answer}}));
    spec_table result;
    for (int k = 0; k < file_spec_count_max; ++k)
        result.push_back(file_spec[k]);
    EXPECT_EQ(result, (spec_table{"bip", "x_yxt", "*.doc", "1", "b.2", "c.3", "d.4", "e.5"}));
}

INSTANTIATE_TEST_SUITE_P(answers, specs_form_answer_test, ::testing::ValuesIn(answer_cases), case_named{});

TEST_F(specs_form_test, down_in_field_8_brings_up_the_accept_line) {
    run_until_waiting(keys_of({times(7, enter), down}));
    EXPECT_EQ(text_at(24, 0, 46), "[Press ENTER to Accept, any other key to Edit]");
    for (int c = 0; c < 46; ++c)
        EXPECT_EQ(attr_at(24, c), 0x70) << "column " << c;
    EXPECT_EQ(text_at(24, 46, 1), "\xCD") << "the main menu's border beyond it";
    EXPECT_EQ(attr_at(24, 46), 0x34);
}

// One key and it is gone: here a key that edits again, from field 1.
TEST_F(specs_form_test, a_key_at_the_accept_line_takes_it_away_and_edits_again_from_field_1) {
    run_until_waiting(keys_of({times(7, enter), down, typed("x")}));
    EXPECT_EQ(screen_text_row(&screen, 24), screen_text_row(&with_main_menu, 24));
    EXPECT_EQ(screen_attr_row(&screen, 24), screen_attr_row(&with_main_menu, 24));
    EXPECT_EQ(screen.cursor_row, 8);
    // The cursor is still on the first position, so the x was taken as the answer only and not
    // typed into the field.
    EXPECT_EQ(screen.cursor_col, field_screen_col);
}

TEST_F(specs_form_test, thirteenth_character_beeps_and_drops_typed_ahead_keys) {
    // The twelfth character, l, fills the field without a beep; only m is refused. The scripted
    // keys count the discard but stay in the script, or the Enters of accept_all would be lost and
    // the form could not finish.
    run(keys_of({typed("abcdefghijklm"), accept_all}));
    EXPECT_EQ(keys.beeps, 1);
    EXPECT_EQ(keys.discards, 1);
    EXPECT_STREQ(file_spec[0], "abcdefghijkl");
}

struct failing_open_case {
    const char* name;
    // True makes the form's window fail to open, false the form that goes into it.
    bool window_fails;
};

const failing_open_case failing_open_cases[] = {{"the window", true}, {"the form", false}};

void PrintTo(const failing_open_case& c, std::ostream* out) {
    *out << c.name;
}

class specs_form_failing_open_test : public specs_form_test,
                                     public ::testing::WithParamInterface<failing_open_case> {};

TEST_P(specs_form_failing_open_test, window_that_cannot_open_ends_the_run) {
    // The failure is armed only now because the wn_open in SetUp has to succeed first.
    const failing_open_case& c = GetParam();
    SCOPED_TRACE(c.name);
    if (c.window_fails)
        wn_fail_open(0);
    else
        wn_frmopn_fail_next();
    // The run must end with status 0; run_failing gives -1 when it did not end at all.
    EXPECT_EQ(run_failing(), 0);
    EXPECT_EQ(console_take_messages(), "Unable to open window.");
    // Both windows are gone; the screen under the main menu shows again.
    for (int r = 0; r < screen_rows; ++r)
        EXPECT_EQ(screen_text_row(&screen, r), std::string(80, ' ')) << "row " << r;
    expect_specs({"*.zip", "", "", "", "", "", "", ""});
}

INSTANTIATE_TEST_SUITE_P(failing, specs_form_failing_open_test, ::testing::ValuesIn(failing_open_cases),
                         case_named{});

}  // namespace
