// The harness itself, on small shell commands whose output is known: if it
// misread colours, characters or endings, every end-to-end test would lie.
#include <signal.h>

#include "e2e/harness.h"

namespace {

program_options shell(const std::string& script) {
    program_options options;
    options.program = "/bin/sh";
    options.arguments = {"-c", script};
    return options;
}

struct colour_case {
    const char* sgr;
    int foreground;
    int background;
    int attribute;
};

// Indexed colours come in ANSI order and must read as the PC's; bright
// colours, bold, reverse video and default colours each have a path of
// their own.
const colour_case colour_cases[] = {
    {"31;44", 4, 1, 0x14},                           // red on blue
    {"36;43", 3, 6, 0x63},                           // cyan on yellow (PC brown)
    {"97;41", 15, 4, 0x4F},                          // bright white on red
    {"1;33;40", 14, 0, 0x0E},                        // bold yellow: bright brown
    {"7;34;47", 7, 1, 0x17},                         // reverse: the colours exchanged
    {"30;106", 0, 11, -1},                           // bright background: no PC attribute
    {"32", 2, colour_default, -1},                   // background left as it was
    {"38;5;200;44", colour_other, 1, -1},            // a colour of the 256
    {"0", colour_default, colour_default, -1},
};

TEST(e2e_harness, reads_colours_as_pc_attributes) {
    for (const auto& c : colour_cases) {
        SCOPED_TRACE(c.sgr);
        terminal_program p;
        start_program(&p, shell(std::string("printf '\\033[") + c.sgr + "mX\\033[0mY'"));
        exit_result result;
        ASSERT_TRUE(wait_for_exit(&p, &result));
        cell_info x = read_cell(&p, 0, 0);
        EXPECT_EQ(x.ch, U'X');
        EXPECT_EQ(x.foreground, c.foreground);
        EXPECT_EQ(x.background, c.background);
        EXPECT_EQ(x.attribute, c.attribute);
        cell_info y = read_cell(&p, 0, 1);
        EXPECT_EQ(y.ch, U'Y');
        EXPECT_EQ(y.foreground, colour_default);
        EXPECT_EQ(y.background, colour_default);
    }
}

TEST(e2e_harness, reads_utf8_characters_and_rows) {
    terminal_program p;
    start_program(&p, shell("printf 'a\\342\\225\\224b\\n  \\342\\225\\221'"));
    ASSERT_TRUE(wait_for_text_at(&p, 1, 2, "\u2551"));
    EXPECT_EQ(read_cell(&p, 0, 1).ch, 0x2554u);
    EXPECT_EQ(read_cell(&p, 0, 2).ch, U'b');
    EXPECT_EQ(read_cell(&p, 0, 3).ch, U' ');
    std::string row = row_text(&p, 0);
    EXPECT_EQ(row.substr(0, 5), "a\u2554b");
    EXPECT_EQ(row.size(), 5u + 77u);  // 80 cells, one of them three bytes
}

struct ending_case {
    const char* script;
    bool exited;
    int status;
    int signal;
};

const ending_case ending_cases[] = {
    {"exit 0", true, 0, 0},
    {"exit 3", true, 3, 0},
    {"kill -TERM $$", false, -1, SIGTERM},
    {"exec /nonexistent/program", true, 127, 0},
};

TEST(e2e_harness, reports_how_the_program_ended) {
    for (const auto& c : ending_cases) {
        SCOPED_TRACE(c.script);
        terminal_program p;
        start_program(&p, shell(c.script));
        exit_result result;
        ASSERT_TRUE(wait_for_exit(&p, &result));
        EXPECT_EQ(result.exited, c.exited);
        if (c.exited)
            EXPECT_EQ(result.status, c.status);
        else
            EXPECT_EQ(result.signal, c.signal);
    }
}

// The last bytes before the exit must be read, and the alternate screen
// must keep the primary one apart.
TEST(e2e_harness, tracks_the_terminal_modes_to_the_end) {
    terminal_program p;
    start_program(&p, shell("printf 'primary\\033[?1049h\\033[?25lalternate'; sleep 0.2; "
                            "printf '\\033[?1049l'; printf '\\033[?25h'"));
    ASSERT_TRUE(wait_for_text(&p, "alternate"));
    EXPECT_TRUE(p.alternate_screen);
    EXPECT_FALSE(p.cursor_visible);
    EXPECT_EQ(row_text(&p, 0).find("primary"), std::string::npos);
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&p, &result));
    EXPECT_FALSE(p.alternate_screen);
    EXPECT_TRUE(p.alternate_screen_entered);
    EXPECT_TRUE(p.cursor_visible);
    EXPECT_EQ(row_text(&p, 0).substr(0, 8), "primary ");
}

// A title the program sends, with either of its two escape sequences, is
// seen: a test that no file retitles the terminal relies on it.
TEST(e2e_harness, sees_the_window_title_set) {
    for (const char* sequence : {"\\033]0;first\\007", "\\033]2;first\\033\\\\"}) {
        SCOPED_TRACE(sequence);
        terminal_program p;
        start_program(&p, shell(std::string("printf '") + sequence + "shown'"));
        exit_result result;
        ASSERT_TRUE(wait_for_exit(&p, &result));
        EXPECT_TRUE(p.title_set);
        EXPECT_EQ(p.title, "first");
        EXPECT_EQ(row_text(&p, 0).substr(0, 6), "shown ");
    }
    terminal_program quiet;
    start_program(&quiet, shell("printf 'no title'"));
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&quiet, &result));
    EXPECT_FALSE(quiet.title_set);
}

TEST(e2e_harness, passes_keys_size_environment_and_directory) {
    work_directory dir;
    program_options options =
        shell("echo \"$TERM $LANG ${EXTRA-none} ${HOME-nohome}\"; pwd; read line; stty size; "
              "echo \"got $line\"");
    options.environment = {{"EXTRA", "x"}, {"HOME", std::nullopt}};
    options.working_directory = dir.path;
    terminal_program p;
    start_program(&p, options);
    ASSERT_TRUE(wait_for_text(&p, "xterm-256color C.UTF-8 x nohome"));
    ASSERT_TRUE(wait_for_text(&p, dir.path.string()));
    resize_terminal(&p, 30, 100);
    send_bytes(&p, "abc");
    send_key(&p, key::enter);
    ASSERT_TRUE(wait_for_text(&p, "got abc"));
    EXPECT_TRUE(wait_for_text(&p, "30 100"));
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&p, &result));
    EXPECT_EQ(result.status, 0);
}

// A program that never ends or never shows the text must fail the wait,
// not hang the run; the one that never ends is killed.
TEST(e2e_harness, waits_end_in_failure_not_a_hang) {
    terminal_program p;
    start_program(&p, shell("printf ready; exec sleep 30"));
    ASSERT_TRUE(wait_for_text(&p, "ready"));
    EXPECT_TRUE(wait_for_quiet(&p));
    ::testing::AssertionResult missing = wait_for_text(&p, "never", 300);
    EXPECT_FALSE(missing);
    EXPECT_NE(std::string(missing.message()).find(" 0|ready"), std::string::npos)
        << "the failure shows the screen";
    exit_result result;
    EXPECT_FALSE(wait_for_exit(&p, &result, 300));
    EXPECT_TRUE(p.reaped);
    EXPECT_EQ(p.result.signal, SIGKILL);

    terminal_program busy;
    start_program(&busy, shell("while :; do printf x; sleep 0.01; done"));
    EXPECT_FALSE(wait_for_quiet(&busy, 500, 1500));
}

TEST(e2e_harness, captures_output_and_errors_apart) {
    captured_run run;
    ASSERT_TRUE(run_captured(shell("echo out; echo err >&2; exit 4"), &run));
    EXPECT_EQ(run.out, "out\n");
    EXPECT_EQ(run.err, "err\n");
    EXPECT_TRUE(run.result.exited);
    EXPECT_EQ(run.result.status, 4);
}

TEST(e2e_harness, pc_colours_from_ansi_indexes) {
    // black red green yellow blue magenta cyan white, then the bright ones
    const int pc[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int index = 0; index < 16; ++index)
        EXPECT_EQ(pc_colour_of_ansi(index), pc[index]) << "index " << index;
}

}  // namespace
