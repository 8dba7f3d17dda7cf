// The program on the terminals users have: other terminal types and their
// keys, slow links, terminals without colour, 80x24, job control.
#include <chrono>
#include <filesystem>

#include "e2e/harness.h"
#include "e2e/screens.h"

namespace {

// The file specs form: field k's first position on the screen.
constexpr int form_first_field_row = 8;
constexpr int form_field_col = 38;

void pause_for(terminal_program* p, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end && !p->output_ended)
        pump_output(p, 5);
}

program_options velmora_on(const std::string& term, const work_directory& dir) {
    program_options options;
    options.working_directory = dir.path;
    options.environment = {{"TERM", term}};
    return options;
}

::testing::AssertionResult wait_for_cursor(terminal_program* p, int row, int col) {
    return wait_for(
        p,
        [&] {
            int at_row = -1;
            int at_col = -1;
            cursor_position(p, &at_row, &at_col);
            return at_row == row && at_col == col;
        },
        "the cursor at " + std::to_string(row) + "," + std::to_string(col));
}

// How a cell looks, whatever the terminal draws it with.
bool looks_alike(const cell_info& a, const cell_info& b) {
    return a.foreground == b.foreground && a.background == b.background && a.bold == b.bold &&
           a.reverse == b.reverse && a.underline == b.underline;
}

// The options window's ON and OFF of an option's row (0 for Delete).
cell_info on_word(terminal_program* p, int option) {
    return read_cell(p, 7 + option, 13);
}
cell_info off_word(terminal_program* p, int option) {
    return read_cell(p, 7 + option, 17);
}

// --- keys on every terminal type ----------------------------------------------

struct terminal_keys_case {
    const char* term;
    std::string f1, f10, home, up, down;
};

// What each terminal sends for the keys; vt220 has no Home key in its
// description, and its Find key, in that place, sends what vt220s send.
const terminal_keys_case terminal_keys_cases[] = {
    {"xterm-256color", "\x1bOP", "\x1b[21~", "\x1bOH", "\x1bOA", "\x1bOB"},
    {"screen", "\x1bOP", "\x1b[21~", "\x1b[1~", "\x1bOA", "\x1bOB"},
    {"tmux-256color", "\x1bOP", "\x1b[21~", "\x1b[1~", "\x1bOA", "\x1bOB"},
    {"linux", "\x1b[[A", "\x1b[21~", "\x1b[1~", "\x1b[A", "\x1b[B"},
    {"rxvt-unicode", "\x1b[11~", "\x1b[21~", "\x1b[7~", "\x1b[A", "\x1b[B"},
    {"vt220", "\x1bOP", "\x1b[21~", "\x1b[1~", "\x1b[A", "\x1b[B"},
    // Only the description knows this F10: without it, the keypad's 8.
    {"vt100", "\x1bOP", "\x1bOx", "\x1b[H", "\x1bOA", "\x1bOB"},
};

// Down and Up move between the form's fields; F10 (0, "D") and Home (0, "G")
// switch Delete and Group in the options window; F1 (0, ";") ends the menu.
TEST(e2e_terminals, each_terminal_type_sends_its_keys) {
    for (const auto& c : terminal_keys_cases) {
        SCOPED_TRACE(c.term);
        work_directory dir;
        terminal_program p;
        start_program(&p, velmora_on(c.term, dir));
        ASSERT_TRUE(wait_for_text(&p, "Please enter your choice."));
        send_key(&p, "2");
        ASSERT_TRUE(wait_for_cursor(&p, form_first_field_row, form_field_col));
        send_key(&p, c.down);
        ASSERT_TRUE(wait_for_cursor(&p, form_first_field_row + 1, form_field_col));
        send_key(&p, c.up);
        ASSERT_TRUE(wait_for_cursor(&p, form_first_field_row, form_field_col));
        send_key(&p, key::esc);
        ASSERT_TRUE(wait_for_text_gone(&p, "File 1:"));

        send_key(&p, "1");
        ASSERT_TRUE(wait_for_text(&p, "X to exit"));
        ASSERT_TRUE(wait_for_quiet(&p));
        cell_info highlighted = off_word(&p, 0);
        cell_info plain = on_word(&p, 0);
        ASSERT_FALSE(looks_alike(highlighted, plain)) << screen_dump(&p);
        send_key(&p, c.f10);
        send_key(&p, c.home);
        ASSERT_TRUE(wait_for(&p, [&] {
            return looks_alike(on_word(&p, 0), highlighted) &&
                   looks_alike(on_word(&p, 2), highlighted) &&
                   looks_alike(off_word(&p, 1), highlighted);
        }, "Delete and Group ON, Erase still OFF"));
        send_key(&p, "x");
        ASSERT_TRUE(wait_for_text_gone(&p, "X to exit"));
        send_key(&p, c.f1);
        ASSERT_TRUE(wait_for_text(&p, "Enter output drive:"));
    }
}

// --- slow links ------------------------------------------------------------------

struct split_case {
    const char* name;
    const char* escdelay;  // null: unset
    int gap_ms;            // between the bytes of a Down arrow
    bool one_key;          // Down, or else Esc, "[" and "B"
};

// The default delay takes a sequence whose bytes come 60 ms apart; a gap
// longer than the delay given makes them keys of their own.
const split_case split_cases[] = {
    {"60 ms with the default delay", nullptr, 60, true},
    {"300 ms within ESCDELAY=2000", "2000", 300, true},
    {"300 ms beyond ESCDELAY=20", "20", 300, false},
};

TEST(e2e_terminals, a_sequence_split_by_a_slow_link_is_one_key_within_the_delay) {
    for (const auto& c : split_cases) {
        SCOPED_TRACE(c.name);
        work_directory dir;
        program_options options = velmora_on("xterm-256color", dir);
        if (c.escdelay)
            options.environment.push_back({"ESCDELAY", c.escdelay});
        terminal_program p;
        start_program(&p, options);
        ASSERT_TRUE(wait_for_text(&p, "Please enter your choice."));
        send_key(&p, "2");
        ASSERT_TRUE(wait_for_cursor(&p, form_first_field_row, form_field_col));
        for (const char* byte : {"\x1b", "[", "B"}) {
            send_bytes(&p, byte);
            pause_for(&p, c.gap_ms);
        }
        if (c.one_key) {
            ASSERT_TRUE(wait_for_cursor(&p, form_first_field_row + 1, form_field_col));
            EXPECT_TRUE(wait_for_quiet(&p));
            EXPECT_NE(row_text(&p, 8).find("File 1:"), std::string::npos) << screen_dump(&p);
        } else {
            // Esc ends the form and "[" the main menu; "B" answers the Drive Spec.
            ASSERT_TRUE(wait_for_text(&p, "Floppy Request"));
        }
    }
}

// Esc and then a key typed soon after are two keys: Alt sends both at once.
TEST(e2e_terminals, esc_then_a_key_typed_quickly_is_esc_and_the_key) {
    work_directory dir;
    terminal_program p;
    start_program(&p, velmora_on("xterm-256color", dir));
    ASSERT_TRUE(wait_for_text(&p, "Please enter your choice."));
    send_bytes(&p, key::esc);
    pause_for(&p, 30);
    send_bytes(&p, "1");
    ASSERT_TRUE(wait_for_text(&p, "X to exit"));
    send_bytes(&p, "x");
    ASSERT_TRUE(wait_for_text_gone(&p, "X to exit"));
    send_bytes(&p, key::alt('1'));  // Alt+1: 0 and 0x78, which ends the menu
    ASSERT_TRUE(wait_for_text(&p, "Enter output drive:"));
}

// --- without colour ------------------------------------------------------------

struct colourless_case {
    const char* name;
    const char* term;
    const char* no_color;  // null: unset
    bool colours;          // whether colours may be used
};

const colourless_case colourless_cases[] = {
    {"vt100, which has no colours", "vt100", nullptr, false},
    {"NO_COLOR on a colour terminal", "xterm-256color", "1", false},
    {"NO_COLOR empty is not set", "xterm-256color", "", true},
};

bool has_colour(const cell_info& cell) {
    return cell.foreground != colour_default || cell.background != colour_default;
}

// Cells of the screen, by what they show, that must not look alike.
struct look_pair {
    const char* what;
    int row_a, col_a, row_b, col_b;
};

const look_pair options_pairs[] = {
    {"Delete's OFF, highlighted, against its ON", 7, 17, 7, 13},
    {"the key letter D against its label", 7, 22, 7, 23},
    {"the options window against the main menu below", 5, 20, 1, 20},
    {"the options window's border against its text", 3, 30, 5, 30},
};

const look_pair form_pairs[] = {
    {"field 1 against the prompt beside it", 8, 38, 8, 30},
    {"field 2 against the window after it", 9, 49, 9, 51},
    {"the form against the main menu below", 10, 27, 10, 20},
};

void expect_pairs_differ(terminal_program* p, const look_pair* pairs, int count) {
    for (int i = 0; i < count; ++i) {
        const look_pair& pair = pairs[i];
        EXPECT_FALSE(looks_alike(read_cell(p, pair.row_a, pair.col_a),
                                 read_cell(p, pair.row_b, pair.col_b)))
            << pair.what << "\n" << screen_dump(p);
    }
}

TEST(e2e_terminals, without_colour_every_distinction_stays_visible) {
    for (const auto& c : colourless_cases) {
        SCOPED_TRACE(c.name);
        work_directory dir;
        program_options options = velmora_on(c.term, dir);
        if (c.no_color)
            options.environment.push_back({"NO_COLOR", c.no_color});
        terminal_program p;
        start_program(&p, options);
        ASSERT_TRUE(wait_for_text(&p, "Please enter your choice."));
        send_key(&p, "1");
        ASSERT_TRUE(wait_for_text(&p, "X to exit"));
        ASSERT_TRUE(wait_for_quiet(&p));
        EXPECT_EQ(has_colour(read_cell(&p, 7, 17)), c.colours) << screen_dump(&p);
        expect_pairs_differ(&p, options_pairs, sizeof options_pairs / sizeof options_pairs[0]);
        send_key(&p, "x");
        ASSERT_TRUE(wait_for_text_gone(&p, "X to exit"));
        send_key(&p, "2");
        ASSERT_TRUE(wait_for_cursor(&p, form_first_field_row, form_field_col));
        ASSERT_TRUE(wait_for_quiet(&p));
        expect_pairs_differ(&p, form_pairs, sizeof form_pairs / sizeof form_pairs[0]);
        EXPECT_EQ(read_cell(&p, form_first_field_row, form_field_col).underline, !c.colours)
            << "the fields are underlined without colours only\n" << screen_dump(&p);
    }
}

// --- 80x24 -------------------------------------------------------------------

using namespace screens;

const window_shape specs_window = {5, 25, 28, 12, 0x40, 0x30, "File Specs"};
const char accept_line[] = "[Press ENTER to Accept, any other key to Edit]";

screen_want accept_screen() {
    screen_want s = main_menu_screen();
    want_window(&s, specs_window);
    for (int k = 0; k < 8; ++k) {
        want_text(&s, specs_window, k + 2, 4, "File " + std::to_string(k + 1) + ": ", 0x40);
        want_text(&s, specs_window, k + 2, 12, k == 0 ? "*.zip_______" : "____________", 0x20);
    }
    for (int i = 0; accept_line[i]; ++i)
        want_cell(&s, 24, i, static_cast<unsigned char>(accept_line[i]), 0x70, true);
    return s;
}

// The main menu keeps its title; the form's accept line on the bottom row
// shows, with its cursor, while it waits; the copy's windows all show.
TEST(e2e_terminals, runs_whole_on_80x24) {
    work_directory dir;
    program_options options = velmora_on("xterm-256color", dir);
    options.rows = 24;
    terminal_program p;
    start_program(&p, options);
    ASSERT_TRUE(wait_for_screen(&p, shown_from(main_menu_screen(), 0, 24), "the main menu"));
    send_key(&p, "2");
    ASSERT_TRUE(wait_for_cursor(&p, form_first_field_row, form_field_col));
    for (int field = 0; field < 8; ++field)
        send_key(&p, key::enter);
    ASSERT_TRUE(wait_for_screen(&p, shown_from(accept_screen(), 1, 24), "the accept line"));
    ASSERT_TRUE(wait_for_cursor(&p, 23, 46));
    send_key(&p, key::enter);
    ASSERT_TRUE(wait_for_screen(&p, shown_from(main_menu_screen(), 0, 24), "the main menu back"));
    send_key(&p, "3");
    ASSERT_TRUE(wait_for_text_at(&p, 21, 28, "Enter output drive: "));
    send_key(&p, "a");
    ASSERT_TRUE(wait_for_text_at(&p, 21, 18, "Hit a key to continue ('Q' to quit)."));
    EXPECT_NE(row_text(&p, 3).find("Copy Menu"), std::string::npos) << screen_dump(&p);
    send_key(&p, "q");
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&p, &result));
    EXPECT_EQ(result.status, 0);
    expect_terminal_given_back(&p);
}

// --- job control ---------------------------------------------------------------

// A shell with job control runs the program, as a user's login shell does:
// it reports the stop, waits for a line, then brings the program back.
program_options under_job_control(const work_directory& dir) {
    program_options options;
    options.program = "/bin/sh";
    options.arguments = {"-c",
                         "set -m; \"$0\"; echo \"stopped with $?\"; read line; fg; "
                         "echo \"ended with $?\"",
                         VELMORA_BINARY};
    options.working_directory = dir.path;
    return options;
}

struct suspend_case {
    const char* name;
    std::vector<std::string> keys;  // to the screen where Ctrl-Z is typed
    const char* shown;              // a text of that screen
    std::vector<std::string> leave;  // the keys that end the run from there
};

const suspend_case suspend_cases[] = {
    {"main menu", {}, "Please enter your choice.", {"4"}},
    {"options window", {"1"}, "X to exit", {"x", "4"}},
    {"file specs form", {"2"}, "File 8: ", {key::esc, "4"}},
    {"Floppy Request", {"3", "a"}, "Hit a key to continue ('Q' to quit).", {"q"}},
};

// Ctrl-Z gives the terminal back and stops the program; brought back, it
// shows the same screen and reads keys as before. It is not a key: at the
// Floppy Request it would have begun a pass.
TEST(e2e_terminals, ctrl_z_suspends_on_every_screen) {
    for (const auto& c : suspend_cases) {
        SCOPED_TRACE(c.name);
        work_directory dir;
        terminal_program p;
        start_program(&p, under_job_control(dir));
        ASSERT_TRUE(wait_for_text(&p, "Please enter your choice."));
        send_keys(&p, c.keys);
        ASSERT_TRUE(wait_for_text(&p, c.shown));
        ASSERT_TRUE(wait_for_quiet(&p));
        std::string before = row_text(&p, 10) + row_text(&p, 21);

        send_bytes(&p, key::ctrl('z'));
        ASSERT_TRUE(wait_for_text(&p, "stopped with 148"));
        expect_terminal_given_back(&p);
        send_key(&p, key::enter);
        ASSERT_TRUE(wait_for_text(&p, c.shown));
        ASSERT_TRUE(wait_for_quiet(&p));
        EXPECT_TRUE(p.alternate_screen);
        EXPECT_EQ(row_text(&p, 10) + row_text(&p, 21), before) << screen_dump(&p);

        send_keys(&p, c.leave);
        ASSERT_TRUE(wait_for_text(&p, "ended with 0"));
        EXPECT_FALSE(std::filesystem::exists(dir.path / "velmora-a" / "disk01.img"))
            << "a pass was begun";
    }
}

// Ctrl-C stays a key: it quits at the Floppy Request, with status 0.
TEST(e2e_terminals, ctrl_c_is_a_key) {
    work_directory dir;
    terminal_program p;
    start_program(&p, under_job_control(dir));
    ASSERT_TRUE(wait_for_text(&p, "Please enter your choice."));
    send_keys(&p, {"3", "a"});
    ASSERT_TRUE(wait_for_text(&p, "Floppy Request"));
    send_bytes(&p, key::ctrl('c'));
    ASSERT_TRUE(wait_for_text(&p, "stopped with 0"));
}

}  // namespace
