// The end-to-end harness: runs a program in a pseudo-terminal and keeps what
// it draws in a terminal emulator (libvterm) of the same size, so that a test
// can type keys, wait for texts and read every cell's character and colours
// as the user would see them.
//
// Every wait has a timeout and reports a failure with the screen dumped;
// nothing here can hang a test run.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

// Generous enough for a loaded CI machine: a wait that runs out is a failure,
// so the figure only decides how long a broken program takes to be reported.
constexpr int default_timeout_ms = 10000;
// How long the screen must stay unchanged to count as quiet.
constexpr int default_quiet_ms = 200;

struct program_options {
    std::string program;  // empty: the velmora binary of this build
    std::vector<std::string> arguments;
    int rows = 25;
    int cols = 80;
    // Changes to the environment the test runs in, applied in order after
    // TERM=xterm-256color and LANG=C.UTF-8 (LC_ALL and LC_CTYPE removed):
    // a value sets the variable, no value removes it.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    std::filesystem::path working_directory;  // empty: the test's own
    // Run as the unprivileged user and group 65534 (nobody) when the tests
    // run as root, who could otherwise write through a file's read-only
    // mode; ignored for any other user, for whom that mode already holds.
    // What the program must reach (its directory, its binary) must then be
    // open to that user.
    bool as_unprivileged_user = false;
    // The program's file size limit (RLIMIT_FSIZE) in bytes, as a full
    // disk would cut its writes short; 0 for none.
    uint64_t file_size_limit = 0;
};

struct exit_result {
    bool exited = false;  // ended by exit(); otherwise by a signal
    int status = -1;      // the exit status when exited
    int signal = 0;       // the signal number otherwise
};

struct terminal_program {
    pid_t pid = -1;
    int master = -1;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int rows = 0;
    int cols = 0;
    bool output_ended = false;  // the slave side is closed: all output is in
    bool reaped = false;
    exit_result result;
    // Terminal modes as the emulator last saw them set.
    bool alternate_screen = false;
    bool alternate_screen_entered = false;  // at any time during the run
    bool cursor_visible = true;
    // Set only when the program sent one: nothing of ours names the window.
    bool title_set = false;
    std::string title;
    std::string output;  // every byte the program wrote, for failure messages

    terminal_program() = default;
    terminal_program(const terminal_program&) = delete;
    terminal_program& operator=(const terminal_program&) = delete;
    ~terminal_program();
};

// Starts the program in a pseudo-terminal of options.rows x options.cols.
// A program that cannot be started ends with status 127 and its reason on
// the screen.
void start_program(terminal_program* p, const program_options& options);
// Kills the program if it still runs and frees the emulator; the destructor
// does the same.
void stop_program(terminal_program* p);

// Reads what the program wrote during at most timeout_ms; true if something
// came.
bool pump_output(terminal_program* p, int timeout_ms);

// Keys. send_bytes() writes the bytes as they are, as one keystroke would
// arrive; send_key() does the same and, for a lone Esc, then lets the
// program's Esc delay pass so that the next key is not taken as part of an
// escape sequence.
void send_bytes(terminal_program* p, const std::string& bytes);
void send_key(terminal_program* p, const std::string& key);
// The keys one after the other, each as send_key() sends it.
void send_keys(terminal_program* p, const std::vector<std::string>& keys);

namespace key {
inline const std::string enter = "\r";
inline const std::string esc = "\x1b";
inline const std::string tab = "\t";
inline const std::string backspace = "\x7f";
inline const std::string up = "\x1b[A";
inline const std::string down = "\x1b[B";
inline const std::string right = "\x1b[C";
inline const std::string left = "\x1b[D";
inline const std::string home = "\x1b[H";
inline const std::string end = "\x1b[F";
inline const std::string insert = "\x1b[2~";
inline const std::string del = "\x1b[3~";
inline const std::string page_up = "\x1b[5~";
inline const std::string page_down = "\x1b[6~";
inline const std::string f1 = "\x1bOP";
inline const std::string f2 = "\x1bOQ";
inline const std::string f3 = "\x1bOR";
inline const std::string f4 = "\x1bOS";
inline const std::string f5 = "\x1b[15~";
inline const std::string f6 = "\x1b[17~";
inline const std::string f7 = "\x1b[18~";
inline const std::string f8 = "\x1b[19~";
inline const std::string f9 = "\x1b[20~";
inline const std::string f10 = "\x1b[21~";
// Alt with a letter or digit, as xterm sends it by default (Esc prefix).
inline std::string alt(char c) {
    return std::string("\x1b") + c;
}
inline std::string ctrl(char c) {
    return std::string(1, static_cast<char>(c & 0x1f));
}
}  // namespace key

// Changes the terminal's size, as a user dragging the window would: the
// emulator takes the new size and the program gets SIGWINCH from the kernel.
void resize_terminal(terminal_program* p, int rows, int cols);
void send_signal(terminal_program* p, int signal_number);

// Waits until holds() is true of the screen; what names it in the failure.
::testing::AssertionResult wait_for(terminal_program* p, const std::function<bool()>& holds,
                                    const std::string& what, int timeout_ms = default_timeout_ms);
// Waits until the text shows anywhere on the screen, or at (row, col).
::testing::AssertionResult wait_for_text(terminal_program* p, const std::string& text,
                                         int timeout_ms = default_timeout_ms);
::testing::AssertionResult wait_for_text_at(terminal_program* p, int row, int col,
                                            const std::string& text,
                                            int timeout_ms = default_timeout_ms);
// Waits until the text is nowhere on the screen.
::testing::AssertionResult wait_for_text_gone(terminal_program* p, const std::string& text,
                                              int timeout_ms = default_timeout_ms);
// Waits until the program has written nothing for quiet_ms.
::testing::AssertionResult wait_for_quiet(terminal_program* p, int quiet_ms = default_quiet_ms,
                                          int timeout_ms = default_timeout_ms);
// Waits for the program to end and reads all it wrote before; on timeout
// the program is killed and the test fails.
::testing::AssertionResult wait_for_exit(terminal_program* p, exit_result* result,
                                         int timeout_ms = default_timeout_ms);

// Runs the program without a terminal, standard input from /dev/null, and
// collects standard output and standard error apart (the options' size is
// not used). On timeout the program is killed and the test fails.
struct captured_run {
    exit_result result;
    std::string out;
    std::string err;
};
::testing::AssertionResult run_captured(const program_options& options, captured_run* run,
                                        int timeout_ms = default_timeout_ms);

// Colours are reported as PC colours: 0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 brown, 7 light grey, plus 8 for the bright ones.
constexpr int colour_default = -1;  // the terminal's own colour, never set
constexpr int colour_other = -2;    // a colour outside the 16 of the PC

struct cell_info {
    uint32_t ch = ' ';  // Unicode code point; a blank for an empty cell
    int foreground = colour_default;
    int background = colour_default;
    // (background << 4) | foreground, or -1 when either colour is not one
    // a PC attribute can hold.
    int attribute = -1;
    bool bold = false;
    bool reverse = false;
    bool underline = false;
};

cell_info read_cell(terminal_program* p, int row, int col);
// Where the emulator's cursor is, visible or not.
void cursor_position(terminal_program* p, int* row, int* col);
// A row's characters as UTF-8, every cell one character (blanks included).
std::string row_text(terminal_program* p, int row);
// Every row, one after another: what the terminal shows, after the program
// has ended too (its report on the normal screen).
std::string screen_text(terminal_program* p);
// The whole screen with row numbers, trailing blanks cut, and the modes.
std::string screen_dump(terminal_program* p);

// Fails the test unless the program left the alternate screen and showed
// the cursor again: the terminal is the user's once more.
void expect_terminal_given_back(terminal_program* p);

// A PC colour from an indexed terminal colour 0 to 15 (ANSI order: black,
// red, green, yellow, blue, magenta, cyan, white; 8 to 15 the bright ones).
int pc_colour_of_ansi(int index);

// A fresh directory under the system's temporary directory for one test,
// removed with everything in it at the end.
struct work_directory {
    std::filesystem::path path;
    work_directory();
    ~work_directory();
    work_directory(const work_directory&) = delete;
    work_directory& operator=(const work_directory&) = delete;
};

// Writes a file (the directory must exist) with the given bytes.
void write_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_file(const std::filesystem::path& path);

// The UTF-8 encoding of one code point.
std::string utf8(uint32_t code_point);
