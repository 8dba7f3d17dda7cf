/*
 * Plays scripted keys into the main menu and checks the result three ways: the cells of the
 * modelled screen, the option slots in misc_data, and how the menu ended. A script ends either
 * with the menu finishing, which run_menu turns into a number, or with the keys running out, which
 * leaves the windows drawn for inspection. The fixtures build on each other: the options tests add
 * coordinates relative to their window, and the parameterised suites run one body over a table of
 * scripts.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "driver/startup.h"
#include "menus/win.h"
#include "support/case_names.h"
#include "support/program_fixture.h"
#include "support/run_tables.h"

namespace {

class main_menu_test : public program_fixture, protected run_tables {
protected:

    void SetUp() override {
        program_fixture::SetUp();
        reset();
        // Messages are held from here to TearDown, and the first take drops whatever was there
        // before, so a test that compares messages sees its own alone.
        console_hold_messages(true);
        console_take_messages();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: messages are taken while still held, and the base fixture goes
        // down last.
        console_take_messages();
        console_hold_messages(false);
        program_fixture::TearDown();
    }
    // Runs the main menu on the script; returns the exit status, or -1 when
    // the menu handed over to the copy.
    int run_menu(std::vector<int> keys) {
        script(std::move(keys));
        try {
            main_menu(misc_data, file_spec);
        } catch (const program_ended& ended) {
            // Ending the program arrives as an exception carrying the status. A plain return of
            // main_menu means the copy comes next, and -1 stands for that because the tests expect
            // 0 and 1 as real statuses.
            return ended.status;
        }
        return -1;
    }
    // Runs the main menu until the script runs out, leaving the screen as
    // the user sees it while the next key is awaited.
    void run_until_waiting(std::vector<int> keys) {
        script(std::move(keys));
        // The exception leaves main_menu at the read that found no key, so an empty script stops
        // at the first read. A menu that returns or ends the program instead fails the test here.
        EXPECT_THROW(main_menu(misc_data, file_spec), keys_exhausted);
    }
};

TEST_F(main_menu_test, start_values) {
    for (int slot = 0; slot < misc_slot_count; ++slot) {
        int expected = slot == unit_bytes ? 512 : slot == drive_letter ? 'A' : 0;
        EXPECT_EQ(misc_data[slot], expected) << "slot " << slot;
    }
    EXPECT_STREQ(file_spec[0], "*.zip");
    // Entry 0 is checked from byte 6, since "*.zip" and its terminator fill bytes 0 to 5; the
    // other entries must be zero throughout.
    for (int k = 0; k < file_spec_count_max; ++k)
        for (int i = k == 0 ? 6 : 0; i < file_spec_size; ++i)
            EXPECT_EQ(file_spec[k][i], '\0') << "entry " << k << " byte " << i;
}

TEST_F(main_menu_test, draws_the_main_menu) {
    run_until_waiting({});
    const char* top = "\xC9\xCD\xCD\xCD";
    EXPECT_EQ(text_at(0, 0, 4), top);
    // The title with its leading blank is 18 characters, centred in 80 columns: (80 - 18) / 2 =
    // 31. It covers columns 31 to 48, so 30 and 49 must show the border again.
    EXPECT_EQ(text_at(0, 31, 18), " VELMORA Main Menu");
    EXPECT_EQ(text_at(0, 30, 1), "\xCD");
    EXPECT_EQ(text_at(0, 49, 1), "\xCD");
    EXPECT_EQ(text_at(0, 79, 1), "\xBB");
    EXPECT_EQ(text_at(24, 0, 1), "\xC8");
    EXPECT_EQ(text_at(24, 79, 1), "\xBC");
    for (int row = 1; row < 24; ++row) {
        EXPECT_EQ(text_at(row, 0, 1), "\xBA");
        EXPECT_EQ(text_at(row, 79, 1), "\xBA");
        EXPECT_EQ(attr_at(row, 0), 0x34);
        EXPECT_EQ(attr_at(row, 40), 0x17);
    }
    EXPECT_EQ(attr_at(0, 40), 0x34);
    const struct {
        int screen_row;
        const char* text;
    } texts[] = {{5, "1. Change Options"},
                 {7, "2. Change File Specs to Copy"},
                 {9, "3. Begin Copy"},
                 {11, "4. Exit."},
                 {14, "Please enter your choice."}};
    for (const auto& t : texts) {
        EXPECT_EQ(text_at(t.screen_row, 25, std::strlen(t.text)), t.text);
        // The blank just before the text pins its left edge at column 25.
        EXPECT_EQ(text_at(t.screen_row, 24, 1), " ");
        EXPECT_EQ(attr_at(t.screen_row, 25), 0x17);
    }
}

TEST_F(main_menu_test, four_closes_the_menu_and_ends_with_status_0) {
    EXPECT_EQ(run_menu({'4'}), 0);
    for (int row = 0; row < screen_rows; ++row)
        EXPECT_EQ(screen_text_row(&screen, row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(screen.cursor_row, 0);
    EXPECT_EQ(screen.cursor_col, 0);
}

// The last key of each script begins the copy. In the fifth, "0", Esc, Enter and blank are passed
// over before "3"; in the sixth, the 0 that leads an extended key is passed over and its second
// code counts as the choice.
const std::vector<int> copy_scripts[] = {{'3'}, {'5'}, {'A'}, {'q'}, {'0', 27, 13, ' ', '3'},
                                         {0, 0x3B}};

std::string script_name(const ::testing::TestParamInfo<std::vector<int>>& info) {
    return test_name_of_keys(info.param);
}

class copy_key_test : public main_menu_test,
                      public ::testing::WithParamInterface<std::vector<int>> {};

TEST_P(copy_key_test, keys_that_begin_the_copy_close_the_menu) {
    const std::vector<int>& keys = GetParam();
    EXPECT_EQ(run_menu(keys), -1);
    // The parameter hides the fixture's member of the same name, hence this->. An equal count
    // shows that the menu did not stop at an earlier key.
    EXPECT_EQ(keys.size(), this->keys.next) << "every key was read";
    EXPECT_EQ(screen_text_row(&screen, 0), std::string(80, ' '));
}

INSTANTIATE_TEST_SUITE_P(scripts, copy_key_test, ::testing::ValuesIn(copy_scripts), script_name);

TEST_F(main_menu_test, main_menu_that_cannot_open_ends_with_status_1) {
    // The number is how many windows open before one fails, so 0 hits the main menu itself.
    wn_fail_open(0);
    EXPECT_EQ(run_menu({}), 1);
    EXPECT_EQ(console_take_messages(), "");
}

TEST_F(main_menu_test, skipped_menu_stays_drawn_and_reads_no_key) {
    misc_data[menu_skipped] = 1;
    // With no keys in the script, a single read would throw keys_exhausted, which run_menu does
    // not catch, and the test would fail.
    EXPECT_EQ(run_menu({}), -1);
    EXPECT_EQ(text_at(0, 31, 18), " VELMORA Main Menu");
}

struct velwin_case {
    std::vector<int> keys;
    int result;
};

TEST_F(main_menu_test, velwin_returns_the_key_that_ends_the_menu) {
    const velwin_case cases[] = {
        {{'3'}, '3'},     {{'4'}, '4'},          {{'5'}, '5'},   {{'A'}, 'A'},
        {{'q'}, 'q'},     {{'0', 27, 13, ' ', 9, 8, '/', '4'}, '4'},
        {{0, 0x3B}, 0x3B}, {{0xFF}, static_cast<signed char>(0xFF)},
    };
    for (const auto& c : cases) {
        script(c.keys);
        // Both sides are compared as char, so 0xFF matches whether the platform's char is signed
        // or not.
        EXPECT_EQ(velwin(misc_data, file_spec, nullptr), static_cast<char>(c.result));
        EXPECT_EQ(keys.remaining(), 0u);
    }
}

// The "4" returned here is not a choice to exit: with the same slot set, main_menu goes on to the
// copy.
TEST_F(main_menu_test, velwin_with_menu_skipped_reads_nothing_and_returns_4) {
    misc_data[menu_skipped] = 1;
    script({'3'});
    EXPECT_EQ(velwin(misc_data, file_spec, nullptr), '4');
    EXPECT_EQ(keys.remaining(), 1u);
}

class options_test : public main_menu_test {
protected:
    // Screen row of option row r of the options window.
    static int row_of(int option_row) { return 3 + 1 + option_row; }
    // Screen column of interior column c of the options window.
    static int col_of(int interior_col) { return 10 + 1 + interior_col; }
    // The text is the same in both states; the attributes alone tell them apart. ON lies in
    // interior columns 2 and 3, OFF in 6 to 8, and the state in force has 0x30 while the other has
    // 0x70.
    void expect_state_shown(int option_row, bool on) {
        int row = row_of(option_row);
        EXPECT_EQ(text_at(row, col_of(2), 9), "ON /OFF  ");
        EXPECT_EQ(attr_at(row, col_of(2)), on ? 0x30 : 0x70);
        EXPECT_EQ(attr_at(row, col_of(3)), on ? 0x30 : 0x70);
        for (int c = 6; c < 9; ++c)
            EXPECT_EQ(attr_at(row, col_of(c)), on ? 0x70 : 0x30) << "row " << option_row;
    }
};

TEST_F(options_test, options_window_layout) {
    run_until_waiting({'1'});
    EXPECT_EQ(text_at(3, 10, 1), "\xC9");
    EXPECT_EQ(text_at(17, 71, 1), "\xBC");
    EXPECT_EQ(attr_at(3, 10), 0x60);
    const char* title = "VELMORA Options Menu";
    // The window spans columns 10 to 71, which leaves 60 inside the frame, so the 20-character
    // title starts at 11 + 20 = 31.
    EXPECT_EQ(text_at(3, 11 + (60 - 20) / 2, 20), title);
    const char* labels[] = {"Delete files on diskette", "Erase files after copy",
                            "Group files before copy",  "Label diskettes",
                            "Track activity to disk",   "Verify copy"};
    for (int i = 0; i < 6; ++i) {
        int row = row_of(3 + i);
        EXPECT_EQ(text_at(row, col_of(11), std::strlen(labels[i])), labels[i]);
        EXPECT_EQ(attr_at(row, col_of(11)), 0x30) << "key letter highlighted";
        EXPECT_EQ(attr_at(row, col_of(12)), 0x70);
        EXPECT_EQ(text_at(row, col_of(5), 1), "/");
        expect_state_shown(3 + i, false);
    }
    EXPECT_EQ(text_at(row_of(10), col_of(11), 9), "X to exit");
    EXPECT_EQ(attr_at(row_of(10), col_of(11)), 0x70);
}

// Both arrays follow the order of the slots from delete_option on, which is also the order of the
// option rows: D, E, G, L, T, V.
struct switch_case {
    std::vector<int> keys;  // after "1"
    int16 start[6];
    int16 expected[6];
};

// A letter typed twice restores the option. A slot holding 2 counts as off: "v" turns it into 1,
// while an untouched 2 stays 2. Keys without an option change nothing.
const switch_case switch_cases[] = {
    {{'t', 'v'}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 1, 1}},
    {{'d', 'D'}, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
    {{'d', 'e', 'g', 'l'}, {0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 0, 0}},
    {{0, 0x44}, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},  // F10: 0x44 is "D"
    {{0, 0x47}, {0, 0, 0, 0, 0, 0}, {0, 0, 1, 0, 0, 0}},  // Home: 0x47 is "G"
    {{'v'}, {2, 0, 0, 0, 0, 2}, {2, 0, 0, 0, 0, 1}},
    {{27, 13, 'z', ' '}, {1, 0, 1, 0, 1, 0}, {1, 0, 1, 0, 1, 0}},
};

// Named by the keys and, as two cases type "v", by the options they start from.
std::string switch_case_name(const switch_case& c) {
    // GoogleTest accepts only letters, digits and underscores in these names and wants them
    // unique, so a negative start value would break the name. Starting from 2, 0, 0, 0, 0, 2 gives
    // the ending "_from200002".
    std::string name = test_name_of_keys(c.keys) + "_from";
    for (int16 state : c.start)
        name += std::to_string(state);
    return name;
}

std::string switch_name(const ::testing::TestParamInfo<switch_case>& info) {
    return switch_case_name(info.param);
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// switch_case; without it a failure would print the raw bytes of the struct.
void PrintTo(const switch_case& c, std::ostream* out) {
    *out << switch_case_name(c);
}

class switch_test : public options_test, public ::testing::WithParamInterface<switch_case> {};

TEST_P(switch_test, letters_switch_their_options) {
    const switch_case& c = GetParam();
    for (int i = 0; i < 6; ++i)
        misc_data[delete_option + i] = c.start[i];
    std::vector<int> keys = {'1'};
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    // The keys run out with the options window still open, so slots and screen can be compared
    // side by side.
    run_until_waiting(keys);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(misc_data[delete_option + i], c.expected[i]) << "option " << i;
        expect_state_shown(3 + i, c.expected[i] == 1);
    }
}

INSTANTIATE_TEST_SUITE_P(keys, switch_test, ::testing::ValuesIn(switch_cases), switch_name);

TEST_F(options_test, x_closes_the_window_and_the_menu_reads_on) {
    run_until_waiting({});
    // A copy of the screen with the main menu alone, against which each row's text and attributes
    // are compared once the options window has closed. The switched option must outlast the
    // window.
    screen_model before = screen;
    run_until_waiting({'1', 't', 'x'});
    for (int row = 0; row < screen_rows; ++row) {
        EXPECT_EQ(screen_text_row(&screen, row), screen_text_row(&before, row));
        EXPECT_EQ(screen_attr_row(&screen, row), screen_attr_row(&before, row));
    }
    EXPECT_EQ(misc_data[track_option], 1);
}

TEST_F(options_test, options_window_that_cannot_open_ends_with_status_0) {
    wn_fail_open(1);  // the main menu opens, the options window does not
    // Unlike a main menu that cannot open, which gives status 1 and no message, this failure gives
    // status 0 and a message.
    EXPECT_EQ(run_menu({'1'}), 0);
    EXPECT_EQ(console_take_messages(), "Unable to open window.");
    EXPECT_EQ(screen_text_row(&screen, 0), std::string(80, ' ')) << "main menu closed";
}

}  // namespace
