/*
 * Checks the tests a terminal must pass before the program starts on it: its size, whether input
 * and output are terminals at all, and whether its type is known. The size rule is called directly
 * with numbers. The full check reads the process's own descriptors and TERM, so judge_in_child
 * forks, sets these up in the child and brings the verdict back through a pipe. Pseudo-terminals
 * of a chosen size play the terminal and show whether anything was written to it.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/terminal/terminal.h"

namespace {

struct size_case {
    int columns;
    int lines;
    // The whole message expected, or empty when the size will do.
    const char* problem;
};

// 80 by 24 is the smallest size accepted; 79x25 and 80x23 each miss it by one in a single
// direction.
const size_case size_cases[] = {
    {80, 25, ""},
    {80, 24, ""},
    {132, 50, ""},
    {79, 25, "velmora: needs a terminal of at least 80 columns and 24 lines (this one has 79x25)"},
    {80, 23, "velmora: needs a terminal of at least 80 columns and 24 lines (this one has 80x23)"},
    {40, 12, "velmora: needs a terminal of at least 80 columns and 24 lines (this one has 40x12)"},
};

TEST(terminal_size_problem, names_the_size_that_is_too_small) {
    for (const auto& c : size_cases)
        EXPECT_EQ(terminal_size_problem(c.columns, c.lines), c.problem)
            << c.columns << "x" << c.lines;
}

// terminal_usable() looks at the process's own standard input and output,
// so each check runs in a child given the descriptors and TERM to judge.
// The child reports the verdict through a pipe.
struct verdict {
    bool usable;
    std::string why;
};

verdict judge_in_child(int input, int output, const char* term) {
    int report[2];
    if (pipe(report) != 0)
        return {false, "no pipe"};
    pid_t child = fork();
    if (child == 0) {
        // The descriptors and TERM are replaced in the child alone, so the test process keeps its
        // own.
        dup2(input, STDIN_FILENO);
        dup2(output, STDOUT_FILENO);
        if (term)
            setenv("TERM", term, 1);
        else
            unsetenv("TERM");
        // A value no case expects: a usable terminal must give an empty reason, so terminal_usable
        // has to clear this text.
        std::string why = "unset";
        char usable = terminal_usable(&why) ? 'y' : 'n';
        // The first character is the verdict and the rest the reason, so a usable terminal sends
        // just "y".
        std::string message = usable + why;
        ssize_t written = write(report[1], message.data(), message.size());
        // _exit leaves at once, without running the test program's exit handlers or flushing its
        // copied output buffers a second time.
        _exit(written == static_cast<ssize_t>(message.size()) ? 0 : 1);
    }
    // The parent has to close its own writing end, or the read loop would never see the end of the
    // pipe.
    close(report[1]);
    std::string message;
    char buffer[256];
    for (ssize_t n; (n = read(report[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    close(report[0]);
    int status = 0;
    // Collects the child, and makes sure that whatever it wrote to the terminal is there before
    // the caller looks.
    waitpid(child, &status, 0);
    if (message.empty())
        return {false, "the child said nothing"};
    return {message[0] == 'y', message.substr(1)};
}

// A pseudo-terminal of the given size: [0] the terminal's side (the one a
// program runs on), [1] the side that would show it.
struct pseudo_terminal {
    // Stays -1 when any step of the opening fails, which the tests check first and the destructor
    // skips. The object owns both descriptors and closes them, so it must not be copied.
    int program = -1;
    int display = -1;

    pseudo_terminal(int columns, int lines) {
        // O_NOCTTY keeps either side from becoming the test process's controlling terminal.
        display = posix_openpt(O_RDWR | O_NOCTTY);
        // The program's side can be opened only after it has been granted and unlocked.
        if (display < 0 || grantpt(display) != 0 || unlockpt(display) != 0)
            return;
        program = open(ptsname(display), O_RDWR | O_NOCTTY);
        winsize size = {};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(lines);
        ioctl(program, TIOCSWINSZ, &size);
    }
    ~pseudo_terminal() {
        if (program >= 0)
            close(program);
        if (display >= 0)
            close(display);
    }
    // Whether anything was written to the terminal.
    bool shown_anything() {
        pollfd shown = {display, POLLIN, 0};
        // A timeout of 0 makes poll look without waiting.
        return poll(&shown, 1, 0) > 0;
    }
};

TEST(terminal_usable, not_a_terminal_on_either_side) {
    pseudo_terminal tty(80, 25);
    ASSERT_GE(tty.program, 0);
    int null_device = open("/dev/null", O_RDWR);
    ASSERT_GE(null_device, 0);
    const verdict cases[] = {
        judge_in_child(null_device, tty.program, "xterm"),
        judge_in_child(tty.program, null_device, "xterm"),
    };
    // Both verdicts are already in the array, so the device is no longer needed.
    close(null_device);
    for (const auto& v : cases) {
        EXPECT_FALSE(v.usable);
        EXPECT_EQ(v.why, "velmora: standard input and output must be a terminal");
    }
}

TEST(terminal_usable, a_small_terminal_is_refused_with_its_size) {
    pseudo_terminal tty(79, 30);
    ASSERT_GE(tty.program, 0);
    verdict v = judge_in_child(tty.program, tty.program, "xterm");
    EXPECT_FALSE(v.usable);
    EXPECT_EQ(v.why, "velmora: needs a terminal of at least 80 columns and 24 lines (this one has 79x30)");
}

TEST(terminal_usable, a_big_enough_terminal_of_a_known_type_is_taken_and_not_touched) {
    pseudo_terminal tty(80, 25);
    ASSERT_GE(tty.program, 0);
    verdict v = judge_in_child(tty.program, tty.program, "xterm");
    EXPECT_TRUE(v.usable) << v.why;
    EXPECT_EQ(v.why, "");
    // Judging must not send anything, not even a control sequence, to a terminal it accepts.
    EXPECT_FALSE(tty.shown_anything());
}

TEST(terminal_usable, the_terminal_type_must_be_known_and_able_to_place_the_cursor) {
    // Large enough that the size cannot be the reason, which leaves TERM to decide each case.
    pseudo_terminal tty(100, 40);
    ASSERT_GE(tty.program, 0);
    struct type_case {
        const char* term;
        const char* why;
    };
    // A null entry removes TERM from the child's environment. The last name contains an escape
    // byte, which the message must show as ^[ so that it cannot act on the terminal that prints
    // it.
    const type_case cases[] = {
        {nullptr, "velmora: the terminal type is not set (TERM)"},
        {"no-such-terminal", "velmora: the terminal type \"no-such-terminal\" is not known"},
        {"dumb", "velmora: the terminal type \"dumb\" cannot place the cursor"},
        {"no\x1b]0;such", "velmora: the terminal type \"no^[]0;such\" is not known"},
    };
    for (const auto& c : cases) {
        verdict v = judge_in_child(tty.program, tty.program, c.term);
        EXPECT_FALSE(v.usable);
        EXPECT_EQ(v.why, c.why);
    }
    // One look after the loop covers all four refusals, since nothing reads the display side in
    // between.
    EXPECT_FALSE(tty.shown_anything());
}

}  // namespace
