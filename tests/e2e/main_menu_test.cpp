// The main menu and the options window as the user sees them on an 80x25
// terminal: every cell's character and colours, the keys, and how each way
// out leaves the terminal.
#include <signal.h>

#include <regex>

#include "e2e/harness.h"
#include "e2e/screens.h"

namespace {

using namespace screens;

// --- what the screen must show ----------------------------------------------

const window_shape options_window = {3, 10, 60, 13, 0x70, 0x60, "VELMORA Options Menu"};

const char* const option_labels[6] = {"Delete files on diskette", "Erase files after copy",
                                      "Group files before copy",  "Label diskettes",
                                      "Track activity to disk",   "Verify copy"};

// The options window over the main menu; on names the letters of the
// options that are ON.
screen_want options_screen(const std::string& on) {
    screen_want s = main_menu_screen();
    want_window(&s, options_window);
    for (int i = 0; i < 6; ++i) {
        int row = 3 + i;
        const char* label = option_labels[i];
        bool is_on = on.find(label[0]) != std::string::npos;
        want_text(&s, options_window, row, 2, "ON", is_on ? 0x30 : 0x70);
        want_text(&s, options_window, row, 5, "/", 0x70);
        want_text(&s, options_window, row, 6, "OFF", is_on ? 0x70 : 0x30);
        want_text(&s, options_window, row, 11, label, 0x70);
        want_text(&s, options_window, row, 11, std::string(1, label[0]), 0x30);
    }
    want_text(&s, options_window, 10, 11, "X to exit", 0x70);
    return s;
}

// --- running the program ------------------------------------------------------

const char before_line[] = "before velmora";

// Through a shell that first writes a line on the primary screen, so that a
// test can see whether the program left that screen as it found it; the
// exec makes the shell's process the program's, for its signals and status.
void start_velmora(terminal_program* p, const work_directory& dir, int rows = 25,
                   int cols = 80) {
    program_options options;
    options.program = "/bin/sh";
    options.arguments = {"-c", std::string("printf '") + before_line + "\\n'; exec \"$0\"",
                         VELMORA_BINARY};
    options.rows = rows;
    options.cols = cols;
    options.working_directory = dir.path;
    start_program(p, options);
}

::testing::AssertionResult start_at_main_menu(terminal_program* p, const work_directory& dir) {
    start_velmora(p, dir);
    return wait_for_screen(p, main_menu_screen(), "the main menu");
}

// With all options OFF, as every run begins.
::testing::AssertionResult start_at_options_window(terminal_program* p,
                                                   const work_directory& dir) {
    ::testing::AssertionResult ok = start_at_main_menu(p, dir);
    if (!ok)
        return ok;
    send_key(p, "1");
    return wait_for_screen(p, options_screen(""), "the options window");
}

void expect_no_colour_left(terminal_program* p) {
    for (int row = 0; row < p->rows; ++row)
        for (int col = 0; col < p->cols; ++col) {
            cell_info cell = read_cell(p, row, col);
            if (cell.foreground != colour_default || cell.background != colour_default) {
                ADD_FAILURE() << "colour left at row " << row << " col " << col << "\n"
                              << screen_dump(p);
                return;
            }
        }
}

// The primary screen holds the line written before the program and blanks
// in the terminal's own colours: nothing of the program's screen is left.
void expect_primary_screen_as_before(terminal_program* p) {
    for (int row = 0; row < p->rows; ++row) {
        std::string text = row_text(p, row);
        std::string want = row == 0 ? before_line : "";
        if (text.compare(0, want.size(), want) != 0 ||
            text.find_first_not_of(' ', want.size()) != std::string::npos) {
            ADD_FAILURE() << "row " << row << " is not as before the program\n" << screen_dump(p);
            return;
        }
    }
    expect_no_colour_left(p);
}

// --- the tests ----------------------------------------------------------------

TEST(e2e_main_menu, fills_the_screen_cell_by_cell) {
    work_directory dir;
    terminal_program p;
    ASSERT_TRUE(start_at_main_menu(&p, dir));
    EXPECT_TRUE(p.alternate_screen) << "the program draws on the alternate screen";
}

// A terminal made too small shows the size it needs instead of a clipped
// screen, and the whole of the screen again once it is large enough; keys
// typed meanwhile wait for it.
TEST(e2e_main_menu, a_terminal_made_smaller_and_larger_again_shows_what_fits) {
    work_directory dir;
    terminal_program p;
    ASSERT_TRUE(start_at_main_menu(&p, dir));
    resize_terminal(&p, 20, 60);
    ASSERT_TRUE(wait_for_text_at(&p, 0, 0, "Make the terminal at least 80x24"));
    ASSERT_TRUE(wait_for_text_at(&p, 1, 0, "(it is 60x20 now)."));
    EXPECT_EQ(row_text(&p, 5).find("1. Change Options"), std::string::npos) << screen_dump(&p);
    send_key(&p, "1");
    resize_terminal(&p, 23, 80);
    ASSERT_TRUE(wait_for_text_at(&p, 1, 0, "(it is 80x23 now)."));
    EXPECT_TRUE(wait_for_quiet(&p));
    resize_terminal(&p, 25, 80);
    ASSERT_TRUE(wait_for_screen(&p, options_screen(""), "the options window, the key read"));

    // "4" ends the run, but only once it can be seen to.
    send_key(&p, "x");
    ASSERT_TRUE(wait_for_screen(&p, main_menu_screen(), "the main menu back"));
    resize_terminal(&p, 10, 40);
    ASSERT_TRUE(wait_for_text_at(&p, 1, 0, "(it is 40x10 now)."));
    send_key(&p, "4");
    EXPECT_TRUE(wait_for_quiet(&p, 500));
    EXPECT_FALSE(p.output_ended) << "the key was read while the terminal was too small";
    resize_terminal(&p, 24, 80);
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&p, &result));
    EXPECT_EQ(result.status, 0);
}

struct key_case {
    const char* name;
    std::vector<std::string> keys;
};

// Keys with codes below "4" other than 1, 2 and 3 are ignored at the main
// menu; Alt+N arrives as 0 and the scan code 0x31, the code of "1".
const key_case opening_cases[] = {
    {"1", {"1"}},
    {"Alt+N", {key::alt('n')}},
    {"ignored keys first", {"0", key::esc, key::enter, " ", "/", key::tab, "1"}},
};

TEST(e2e_main_menu, keys_that_open_the_options_window) {
    for (const auto& c : opening_cases) {
        SCOPED_TRACE(c.name);
        work_directory dir;
        terminal_program p;
        ASSERT_TRUE(start_at_main_menu(&p, dir));
        send_keys(&p, c.keys);
        ASSERT_TRUE(wait_for_screen(&p, options_screen(""), "the options window, all OFF"));
    }
}

struct switch_case {
    const char* name;
    std::vector<std::string> keys;
    const char* on;  // the options ON afterwards
};

// Each case ends on a key that changes the screen, so that the keys before
// it are known to have been read when the screen matches.
const switch_case switch_cases[] = {
    {"track and verify", {"t", "v"}, "TV"},
    {"capitals too", {"T", "V", "D"}, "DTV"},
    {"every option", {"d", "e", "g", "l", "t", "v"}, "DEGLTV"},
    {"twice is off again", {"d", "d", "e"}, "E"},
    {"other keys do nothing", {key::esc, key::enter, " ", "a", "1", "4", "l"}, "L"},
    // Extended keys: F10 is 0 and 0x44 ("D"), Home is 0 and 0x47 ("G").
    {"F10 and Home", {key::f10, key::home}, "DG"},
};

TEST(e2e_options_window, keys_switch_their_options) {
    for (const auto& c : switch_cases) {
        SCOPED_TRACE(c.name);
        work_directory dir;
        terminal_program p;
        ASSERT_TRUE(start_at_options_window(&p, dir));
        send_keys(&p, c.keys);
        ASSERT_TRUE(wait_for_screen(&p, options_screen(c.on),
                                    std::string("the options window with ON: ") + c.on));
    }
}

TEST(e2e_options_window, x_closes_it_and_the_switches_stay) {
    work_directory dir;
    terminal_program p;
    ASSERT_TRUE(start_at_options_window(&p, dir));
    send_keys(&p, {"t", "v", "x"});
    ASSERT_TRUE(wait_for_screen(&p, main_menu_screen(), "the main menu back"));
    send_key(&p, "1");
    ASSERT_TRUE(wait_for_screen(&p, options_screen("TV"), "the options window again"));
    send_keys(&p, {"v", "X"});
    ASSERT_TRUE(wait_for_screen(&p, main_menu_screen(), "the main menu back again"));
    send_key(&p, "4");
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&p, &result));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
}

struct ending_case {
    const char* name;
    const char* key;  // typed at the main menu, or else
    int signal;       // sent to the program
    int status;
};

const ending_case ending_cases[] = {
    {"4", "4", 0, 0},
    {"SIGTERM", nullptr, SIGTERM, 128 + SIGTERM},
    {"SIGHUP", nullptr, SIGHUP, 128 + SIGHUP},
    {"SIGINT", nullptr, SIGINT, 128 + SIGINT},
};

TEST(e2e_main_menu, every_ending_gives_the_terminal_back) {
    for (const auto& c : ending_cases) {
        SCOPED_TRACE(c.name);
        work_directory dir;
        terminal_program p;
        ASSERT_TRUE(start_at_main_menu(&p, dir));
        if (c.key)
            send_key(&p, c.key);
        else
            send_signal(&p, c.signal);
        exit_result result;
        ASSERT_TRUE(wait_for_exit(&p, &result));
        EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
        EXPECT_EQ(result.status, c.status);
        expect_terminal_given_back(&p);
        expect_primary_screen_as_before(&p);
    }
}

struct size_case {
    int rows;
    int cols;
};

const size_case small_sizes[] = {{25, 79}, {23, 80}, {10, 40}};

TEST(e2e_main_menu, a_terminal_smaller_than_80x24_is_refused_untouched) {
    for (const auto& c : small_sizes) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows));
        work_directory dir;
        terminal_program p;
        start_velmora(&p, dir, c.rows, c.cols);
        exit_result result;
        ASSERT_TRUE(wait_for_exit(&p, &result));
        EXPECT_TRUE(result.exited);
        EXPECT_EQ(result.status, 1);
        EXPECT_FALSE(p.alternate_screen_entered) << screen_dump(&p);
        expect_terminal_given_back(&p);
        // The message may wrap on a narrow terminal: read it as one text.
        std::string message;
        for (int row = 1; row < p.rows; ++row)
            message += row_text(&p, row);
        EXPECT_TRUE(std::regex_search(message, std::regex("80.*24"))) << screen_dump(&p);
        EXPECT_EQ(row_text(&p, 0).substr(0, sizeof before_line - 1), before_line);
        expect_no_colour_left(&p);
    }
}

struct command_line_case {
    std::vector<std::string> arguments;
    int status;
    const char* out;  // a pattern standard output must match; null: empty
    const char* err;  // the same for standard error
};

const command_line_case command_line_cases[] = {
    {{"--help"}, 0, "Usage: velmora", nullptr},
    {{"-h"}, 0, "Usage: velmora", nullptr},
    {{"--version"}, 0, "^velmora [0-9]+\\.[0-9]+", nullptr},
    {{"-V"}, 0, "^velmora [0-9]+\\.[0-9]+", nullptr},
    {{"--bogus"}, 2, nullptr, "^velmora: [^\n]*'--bogus'[^\n]*Try 'velmora --help'\\.\n$"},
    {{"--help", "extra"}, 2, nullptr, "^velmora: [^\n]*'extra'[^\n]*Try 'velmora --help'\\.\n$"},
    // A file name from "velmora *" cannot drive the terminal; text of the
    // locale (UTF-8 here) stays as it is.
    {{"\x1b]0;x\x07" "caf\xc3\xa9"}, 2, nullptr, "'\\^\\[\\]0;x\\^Gcaf\xc3\xa9'"},
    // Not on a terminal at all: refused before anything is drawn.
    {{}, 1, nullptr, "terminal"},
};

TEST(e2e_command_line, usage_version_and_bad_arguments) {
    for (const auto& c : command_line_cases) {
        std::string args;
        for (const auto& a : c.arguments)
            args += a + " ";
        SCOPED_TRACE("arguments: " + args);
        program_options options;
        options.arguments = c.arguments;
        captured_run run;
        ASSERT_TRUE(run_captured(options, &run));
        EXPECT_TRUE(run.result.exited);
        EXPECT_EQ(run.result.status, c.status);
        if (c.out)
            EXPECT_TRUE(std::regex_search(run.out, std::regex(c.out))) << run.out;
        else
            EXPECT_EQ(run.out, "");
        if (c.err)
            EXPECT_TRUE(std::regex_search(run.err, std::regex(c.err))) << run.err;
        else
            EXPECT_EQ(run.err, "");
    }
}

// Standard output that takes nothing: what was asked for is not there, so
// the status says so, and standard error says why, as the GNU tools do.
TEST(e2e_command_line, standard_output_that_cannot_be_written_ends_with_status_1) {
    for (const char* argument : {"--help", "--version", "--plan"}) {
        SCOPED_TRACE(argument);
        work_directory dir;
        write_file(dir.path / "ONE.ZIP", "one");
        program_options options;
        options.working_directory = dir.path;
        options.program = "/bin/sh";
        options.arguments = {"-c", "exec \"$0\" \"$1\" > /dev/full", VELMORA_BINARY, argument};
        captured_run run;
        ASSERT_TRUE(run_captured(options, &run));
        EXPECT_TRUE(run.result.exited);
        EXPECT_EQ(run.result.status, 1);
        EXPECT_EQ(run.err, "velmora: cannot write to standard output: No space left on device\n");
    }
}

}  // namespace
