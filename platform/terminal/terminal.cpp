#include "platform/terminal/terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include "platform/dos/elapsed_time.h"
#include "platform/dos/visible_text.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/terminal/console.h"
#include "platform/terminal/key_input.h"
#include "platform/terminal/screen_view.h"
#include "platform/terminal/terminal_parts.h"

namespace {

constexpr int needed_columns = view_min_cols;
constexpr int needed_lines = view_min_lines;

// All but SIGWINCH end the run. SIGINT and SIGQUIT cannot come from the
// keyboard (Ctrl-C is the byte 3), only from kill. SIGTSTP is not ours:
// curses, started after these are in place, handles it.
const int handled_signals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGWINCH};
constexpr int handled_count = sizeof handled_signals / sizeof handled_signals[0];
struct sigaction found_actions[handled_count];

volatile sig_atomic_t termination_signal = 0;
volatile sig_atomic_t resize_pending = 0;
// The handlers write a byte here so that a wait in poll() cannot miss a
// signal that came just before it began.
int wake_pipe[2] = {-1, -1};

SCREEN* curses_screen = nullptr;
std::terminate_handler found_terminate = nullptr;
bool terminal_held = false;
bool exit_hook_registered = false;

void on_signal(int signal_number) {
    int saved_errno = errno;
    if (signal_number == SIGWINCH)
        resize_pending = 1;
    else if (!termination_signal)
        termination_signal = signal_number;
    if (wake_pipe[1] >= 0) {
        ssize_t ignored = write(wake_pipe[1], "", 1);
        (void)ignored;  // a full pipe already wakes the reader
    }
    errno = saved_errno;
}

// No SA_RESTART, so that a wait outside the key reader and the pauses (for
// a child process, say) comes back with EINTR and can look at
// termination_signal_pending().
void install_signal_handlers() {
    struct sigaction action = {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int i = 0; i < handled_count; ++i)
        sigaction(handled_signals[i], &action, &found_actions[i]);
}

void restore_signal_handlers() {
    for (int i = 0; i < handled_count; ++i)
        sigaction(handled_signals[i], &found_actions[i], nullptr);
}

void open_wake_pipe() {
    if (wake_pipe[0] < 0 && pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_pipe[0] = wake_pipe[1] = -1;
}

void drain_wake_pipe() {
    char bytes[64];
    if (wake_pipe[0] >= 0)
        while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
        }
}

bool window_size(int* width, int* height) {
    struct winsize size = {};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
        return false;
    *width = size.ws_col;
    *height = size.ws_row;
    return true;
}

// The terminal type must be one curses knows and able to place the cursor.
std::string terminal_type_problem() {
    const char* type = std::getenv("TERM");
    if (!type || !*type)
        return "velmora: the terminal type is not set (TERM)";
    int error = 0;
    if (setupterm(type, STDOUT_FILENO, &error) != OK)
        return "velmora: the terminal type \"" + visible_text(type) + "\" is not known";
    const char* placing = tigetstr("cup");
    bool can_place = placing && placing != reinterpret_cast<char*>(-1);
    del_curterm(cur_term);
    if (!can_place)
        return "velmora: the terminal type \"" + visible_text(type) + "\" cannot place the cursor";
    return "";
}

// The pause between the frames of an animation; a signal cuts it short only
// to be attended to, and the pause goes on after a resize. A key typed
// ahead, or typed meanwhile, ends it: the user has seen enough and waits
// for the next screen, not for the show.
void pause_ms(int milliseconds) {
    long long end = monotonic_ms() + milliseconds;
    for (long long left = milliseconds; left > 0; left = end - monotonic_ms()) {
        if (terminal_key_waiting())
            return;
        pollfd ready[2] = {{STDIN_FILENO, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
        if (poll(ready, wake_pipe[0] >= 0 ? 2 : 1, static_cast<int>(left)) <= 0)
            continue;
        if (ready[1].revents & POLLIN)
            terminal_attend_signals();
        // A key, or a keyboard gone, which the next read tells of.
        if (ready[0].revents != 0)
            return;
    }
}

void take_window_size() {
    int width = 0;
    int height = 0;
    if (window_size(&width, &height) && (width != COLS || height != LINES))
        resizeterm(height, width);
}

// Raw mode, but with the terminal's suspend character (Ctrl-Z) left to
// stop the program as in any other, on every screen and also while no key
// is read. Interrupt and quit are switched off so that Ctrl-C and the
// quit key (Ctrl and backslash) stay keys. Curses keeps this as the program's mode: its SIGTSTP handler
// gives the terminal back before stopping and puts this mode back after.
void let_ctrl_z_suspend() {
    termios modes;
    if (tcgetattr(STDIN_FILENO, &modes) != 0)
        return;
    modes.c_lflag |= ISIG;
    modes.c_cc[VINTR] = _POSIX_VDISABLE;
    modes.c_cc[VQUIT] = _POSIX_VDISABLE;
    tcsetattr(STDIN_FILENO, TCSANOW, &modes);
    def_prog_mode();
}

void start_curses() {
    curses_screen = newterm(nullptr, stdout, stdin);
    if (!curses_screen) {
        restore_signal_handlers();
        std::fputs("velmora: cannot take over the terminal\n", stderr);
        std::exit(1);
    }
    set_term(curses_screen);
    raw();
    noecho();
    nonl();
    let_ctrl_z_suspend();
    // The key reader decodes the terminal's sequences itself.
    keypad(stdscr, FALSE);
    meta(stdscr, TRUE);
    // Curses would put off drawing while keys wait unread; the model is
    // drawn before every key read, so each drawing must reach the screen.
    typeahead(-1);
    curs_set(1);
    take_window_size();
}

// An exception that nobody catches must not leave the terminal in raw mode.
void give_back_and_terminate() {
    console_shutdown();
    if (found_terminate)
        found_terminate();
    std::abort();
}

}  // namespace

std::string terminal_size_problem(int width, int height) {
    if (width >= needed_columns && height >= needed_lines)
        return "";
    return "velmora: needs a terminal of at least 80 columns and 24 lines (this one has " +
           std::to_string(width) + "x" + std::to_string(height) + ")";
}

bool terminal_usable(std::string* why) {
    std::string problem;
    int width = 0;
    int height = 0;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO))
        problem = "velmora: standard input and output must be a terminal";
    else if (!window_size(&width, &height))
        problem = "velmora: cannot tell the size of the terminal";
    else
        problem = terminal_size_problem(width, height);
    if (problem.empty())
        problem = terminal_type_problem();
    if (why)
        *why = problem;
    return problem.empty();
}

namespace {

termios settings_before_wait;

// A signal while waiting must not leave the terminal without echo.
void restore_settings_and_die(int signal_number) {
    tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_wait);
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

}  // namespace

void terminal_wait_for_key() {
    if (tcgetattr(STDIN_FILENO, &settings_before_wait) != 0)
        return;
    const int ending[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
    void (*before[4])(int);
    for (int i = 0; i < 4; ++i)
        before[i] = std::signal(ending[i], restore_settings_and_die);
    termios quiet = settings_before_wait;
    quiet.c_lflag &= ~(ICANON | ECHO | ISIG);
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    key_input input;
    key_input_open(&input, STDIN_FILENO, -1);
    input.escape_delay_ms = escape_delay_from(std::getenv("ESCDELAY"));
    key_input_next(&input);
    key_input_discard(&input);
    tcsetattr(STDIN_FILENO, TCSANOW, &settings_before_wait);
    for (int i = 0; i < 4; ++i)
        std::signal(ending[i], before[i]);
}

void terminal_start() {
    if (terminal_held)
        return;
    open_wake_pipe();
    // Before curses starts, so that it leaves these signals to us.
    install_signal_handlers();
    start_curses();
    terminal_held = true;
    renderer_start();
    set_pause_hook(pause_ms);
    set_key_source(terminal_key_source(wake_pipe[0]));
    console_hold_messages(true);
    set_console_shutdown(terminal_stop);
    if (!exit_hook_registered) {
        exit_hook_registered = true;
        std::atexit(console_shutdown);
        found_terminate = std::set_terminate(give_back_and_terminate);
    }
}

namespace {

bool signals_held = false;

// A run without a terminal gives back only the signals, and the progress
// line it may have left on standard error.
void stop_taking_signals() {
    if (!signals_held)
        return;
    signals_held = false;
    con_progress("");
    restore_signal_handlers();
}

}  // namespace

void terminal_take_signals() {
    if (terminal_held || signals_held)
        return;
    open_wake_pipe();
    install_signal_handlers();
    signals_held = true;
    set_pause_hook(pause_ms);
    set_console_shutdown(stop_taking_signals);
    if (!exit_hook_registered) {
        exit_hook_registered = true;
        std::atexit(console_shutdown);
    }
}

void terminal_stop() {
    if (!terminal_held)
        return;
    terminal_held = false;
    renderer_stop();
    endwin();
    std::fflush(stdout);
    restore_signal_handlers();
}

int termination_signal_pending() {
    return termination_signal;
}

namespace {
void (*signal_ending_hook)(int signal_number) = nullptr;
}  // namespace

void set_signal_ending_hook(void (*hook)(int signal_number)) {
    signal_ending_hook = hook;
}

void end_on_signal() {
    int signal_number = termination_signal ? termination_signal : SIGTERM;
    if (signal_ending_hook)
        signal_ending_hook(signal_number);
    end_program(128 + signal_number);
}

void terminal_attend_signals() {
    drain_wake_pipe();
    if (termination_signal)
        end_on_signal();
    if (resize_pending) {
        resize_pending = 0;
        if (terminal_held) {
            take_window_size();
            renderer_resize();
        }
    }
}
