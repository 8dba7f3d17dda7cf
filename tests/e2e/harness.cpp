#include "e2e/harness.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

using clock_type = std::chrono::steady_clock;

long long ms_left(clock_type::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock_type::now());
    return left.count() > 0 ? left.count() : 0;
}

clock_type::time_point deadline_after(int timeout_ms) {
    return clock_type::now() + std::chrono::milliseconds(timeout_ms);
}

// Short steps, so that a wait notices its condition soon after the bytes
// that make it true have come.
int step_ms(clock_type::time_point deadline) {
    long long left = ms_left(deadline);
    return static_cast<int>(left < 50 ? left : 50);
}

// --- environment and arguments, all made before the fork -----------------

void set_variable(std::vector<std::string>* environment, const std::string& name,
                  const std::optional<std::string>& value) {
    std::string prefix = name + "=";
    for (auto it = environment->begin(); it != environment->end();) {
        if (it->compare(0, prefix.size(), prefix) == 0)
            it = environment->erase(it);
        else
            ++it;
    }
    if (value)
        environment->push_back(prefix + *value);
}

std::vector<std::string> child_environment(const program_options& options) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        environment.push_back(*entry);
    set_variable(&environment, "TERM", std::string("xterm-256color"));
    set_variable(&environment, "LANG", std::string("C.UTF-8"));
    // These would override LANG, and a test's LANG must be the one that counts.
    set_variable(&environment, "LC_ALL", std::nullopt);
    set_variable(&environment, "LC_CTYPE", std::nullopt);
    for (const auto& change : options.environment)
        set_variable(&environment, change.first, change.second);
    return environment;
}

std::vector<char*> pointers_to(std::vector<std::string>* strings) {
    std::vector<char*> pointers;
    for (auto& s : *strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The argument vector and environment of a child, made before the fork so
// that the child has nothing left to do but exec.
struct child_start {
    std::string program;
    std::vector<std::string> argument_strings;
    std::vector<std::string> environment_strings;
    std::vector<char*> argv;
    std::vector<char*> envp;
    std::string directory;
    bool drop_privileges;
    uint64_t file_size_limit;
};

void prepare_child(const program_options& options, child_start* start) {
    start->program = options.program.empty() ? VELMORA_BINARY : options.program;
    start->argument_strings = {start->program};
    start->argument_strings.insert(start->argument_strings.end(), options.arguments.begin(),
                                   options.arguments.end());
    start->environment_strings = child_environment(options);
    start->argv = pointers_to(&start->argument_strings);
    start->envp = pointers_to(&start->environment_strings);
    start->directory = options.working_directory.string();
    start->drop_privileges = options.as_unprivileged_user && geteuid() == 0;
    start->file_size_limit = options.file_size_limit;
}

// In the child: status 127 with a message on standard error when the
// program cannot be started.
[[noreturn]] void exec_child(const child_start& start) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    // Groups first: once the user is changed, they can no longer be.
    const gid_t nobody_group = 65534;
    const uid_t nobody_user = 65534;
    if (start.drop_privileges && (setgroups(0, nullptr) != 0 || setgid(nobody_group) != 0 ||
                                  setuid(nobody_user) != 0)) {
        dprintf(STDERR_FILENO, "cannot become user 65534: %s\n", strerror(errno));
        _exit(127);
    }
    if (!start.directory.empty() && chdir(start.directory.c_str()) != 0) {
        dprintf(STDERR_FILENO, "cannot enter %s: %s\n", start.directory.c_str(),
                strerror(errno));
        _exit(127);
    }
    rlimit limit = {static_cast<rlim_t>(start.file_size_limit),
                    static_cast<rlim_t>(start.file_size_limit)};
    if (start.file_size_limit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        dprintf(STDERR_FILENO, "cannot limit the file size: %s\n", strerror(errno));
        _exit(127);
    }
    execve(start.program.c_str(), start.argv.data(), start.envp.data());
    dprintf(STDERR_FILENO, "cannot start %s: %s\n", start.program.c_str(), strerror(errno));
    _exit(127);
}

// --- the emulator ----------------------------------------------------------

// The emulator's answers to the program's queries (cursor position, device
// attributes) go back to it, as a real terminal's would.
void answer_program(const char* bytes, size_t length, void* user) {
    auto* p = static_cast<terminal_program*>(user);
    while (length > 0 && p->master >= 0) {
        ssize_t written = write(p->master, bytes, length);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
}

int note_terminal_property(VTermProp property, VTermValue* value, void* user) {
    auto* p = static_cast<terminal_program*>(user);
    if (property == VTERM_PROP_ALTSCREEN) {
        p->alternate_screen = value->boolean;
        if (value->boolean)
            p->alternate_screen_entered = true;
    }
    else if (property == VTERM_PROP_CURSORVISIBLE)
        p->cursor_visible = value->boolean;
    else if (property == VTERM_PROP_TITLE || property == VTERM_PROP_ICONNAME) {
        p->title_set = true;
        p->title = value->string ? value->string : "";
    }
    return 1;
}

const VTermScreenCallbacks screen_callbacks = {
    nullptr,                 // damage
    nullptr,                 // moverect
    nullptr,                 // movecursor
    note_terminal_property,  // settermprop
    nullptr,                 // bell
    nullptr,                 // resize
    nullptr,                 // sb_pushline
    nullptr,                 // sb_popline
};

void start_emulator(terminal_program* p, int rows, int cols) {
    p->vt = vterm_new(rows, cols);
    vterm_set_utf8(p->vt, 1);
    vterm_output_set_callback(p->vt, answer_program, p);
    p->screen = vterm_obtain_screen(p->vt);
    vterm_screen_set_callbacks(p->screen, &screen_callbacks, p);
    // Without a buffer of its own for the alternate screen, the emulator
    // would draw both screens on one and a test could not tell whether the
    // program left the primary screen as it found it.
    vterm_screen_enable_altscreen(p->screen, 1);
    vterm_screen_reset(p->screen, 1);
}

void feed_emulator(terminal_program* p, const char* bytes, size_t length) {
    p->output.append(bytes, length);
    vterm_input_write(p->vt, bytes, length);
}

// Reads whatever is there now without waiting; false once the output ended.
bool read_available(terminal_program* p, bool* got_something) {
    char buffer[4096];
    for (;;) {
        pollfd fd = {p->master, POLLIN, 0};
        int ready = poll(&fd, 1, 0);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return true;
        ssize_t count = read(p->master, buffer, sizeof buffer);
        if (count > 0) {
            feed_emulator(p, buffer, static_cast<size_t>(count));
            *got_something = true;
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        // Linux reports the closed slave side as EIO (or 0) once every byte
        // written before has been read.
        p->output_ended = true;
        return false;
    }
}

void reap(terminal_program* p, int options) {
    if (p->reaped || p->pid <= 0)
        return;
    int status = 0;
    pid_t done = waitpid(p->pid, &status, options);
    if (done != p->pid)
        return;
    p->reaped = true;
    if (WIFEXITED(status)) {
        p->result.exited = true;
        p->result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        p->result.exited = false;
        p->result.signal = WTERMSIG(status);
    }
}

// The program leads a session and a process group of its own on its
// terminal; killing the group also takes the commands it started.
void kill_and_reap(terminal_program* p) {
    if (p->pid > 0 && !p->reaped) {
        if (kill(-p->pid, SIGKILL) != 0)
            kill(p->pid, SIGKILL);
        reap(p, 0);
    }
}

std::string describe(const exit_result& result) {
    if (result.exited)
        return "exit status " + std::to_string(result.status);
    return "signal " + std::to_string(result.signal) + " (" + strsignal(result.signal) + ")";
}

// --- text -------------------------------------------------------------------

std::vector<uint32_t> code_points_of(const std::string& text) {
    std::vector<uint32_t> points;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
        uint32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
        size_t j = i + 1;
        for (int k = 0; k < extra && j < text.size(); ++k, ++j)
            point = (point << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
        points.push_back(point);
        i = j;
    }
    return points;
}

bool text_at(terminal_program* p, int row, int col, const std::vector<uint32_t>& points) {
    if (row < 0 || row >= p->rows || col < 0 || col + static_cast<int>(points.size()) > p->cols)
        return false;
    for (size_t i = 0; i < points.size(); ++i)
        if (read_cell(p, row, col + static_cast<int>(i)).ch != points[i])
            return false;
    return true;
}

bool text_anywhere(terminal_program* p, const std::string& text) {
    for (int row = 0; row < p->rows; ++row)
        if (row_text(p, row).find(text) != std::string::npos)
            return true;
    return false;
}

}  // namespace

// A program whose output has ended cannot make the condition hold any more,
// so that fails at once instead of at the timeout.
::testing::AssertionResult wait_for(terminal_program* p, const std::function<bool()>& holds,
                                    const std::string& what, int timeout_ms) {
    auto deadline = deadline_after(timeout_ms);
    for (;;) {
        if (holds())
            return ::testing::AssertionSuccess();
        if (p->output_ended)
            return ::testing::AssertionFailure()
                   << what << ": the program's output ended first\n" << screen_dump(p);
        if (ms_left(deadline) == 0)
            return ::testing::AssertionFailure()
                   << what << ": not within " << timeout_ms << " ms\n" << screen_dump(p);
        pump_output(p, step_ms(deadline));
    }
}

namespace {

// Reads and shows the output during the whole of milliseconds.
void pump_for(terminal_program* p, int milliseconds) {
    auto deadline = deadline_after(milliseconds);
    while (ms_left(deadline) > 0 && !p->output_ended)
        pump_output(p, step_ms(deadline));
}

}  // namespace

terminal_program::~terminal_program() {
    stop_program(this);
}

void start_program(terminal_program* p, const program_options& options) {
    child_start start;
    prepare_child(options, &start);
    p->rows = options.rows;
    p->cols = options.cols;
    start_emulator(p, options.rows, options.cols);

    // The size is on the terminal before the program can ask for it.
    winsize size = {};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.cols);
    pid_t pid = forkpty(&p->master, nullptr, nullptr, &size);
    if (pid < 0) {
        ADD_FAILURE() << "forkpty: " << std::strerror(errno);
        p->output_ended = true;
        return;
    }
    if (pid == 0)
        exec_child(start);
    p->pid = pid;
    // A second program started by the same test must not hold this one's
    // terminal open.
    fcntl(p->master, F_SETFD, FD_CLOEXEC);
}

void stop_program(terminal_program* p) {
    kill_and_reap(p);
    if (p->master >= 0) {
        close(p->master);
        p->master = -1;
    }
    if (p->vt) {
        vterm_free(p->vt);
        p->vt = nullptr;
        p->screen = nullptr;
    }
}

bool pump_output(terminal_program* p, int timeout_ms) {
    if (p->master < 0 || p->output_ended)
        return false;
    // poll, not a blocking read: a program that writes nothing more must
    // not stop the test; the wait ends with the timeout instead.
    pollfd fd = {p->master, POLLIN, 0};
    int ready = poll(&fd, 1, timeout_ms);
    if (ready <= 0)
        return false;
    bool got_something = false;
    read_available(p, &got_something);
    return got_something;
}

void send_bytes(terminal_program* p, const std::string& bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t written = p->master >= 0 ? write(p->master, data, left) : -1;
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ADD_FAILURE() << "cannot type into the program's terminal: " << std::strerror(errno)
                          << "\n" << screen_dump(p);
            return;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
}

void send_key(terminal_program* p, const std::string& key) {
    send_bytes(p, key);
    // The program takes an Esc followed by more bytes within its short delay
    // as the start of a sequence; a lone Esc needs a pause after it.
    if (key == key::esc)
        pump_for(p, 150);
}

void send_keys(terminal_program* p, const std::vector<std::string>& keys) {
    for (const auto& k : keys)
        send_key(p, k);
}

void resize_terminal(terminal_program* p, int rows, int cols) {
    vterm_set_size(p->vt, rows, cols);
    p->rows = rows;
    p->cols = cols;
    winsize size = {};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(cols);
    // The kernel sends SIGWINCH to the terminal's foreground process group.
    if (ioctl(p->master, TIOCSWINSZ, &size) != 0)
        ADD_FAILURE() << "TIOCSWINSZ: " << std::strerror(errno);
}

void send_signal(terminal_program* p, int signal_number) {
    if (p->pid <= 0 || p->reaped) {
        ADD_FAILURE() << "no program to send signal " << signal_number << " to";
        return;
    }
    if (kill(p->pid, signal_number) != 0)
        ADD_FAILURE() << "kill: " << std::strerror(errno);
}

::testing::AssertionResult wait_for_text(terminal_program* p, const std::string& text,
                                         int timeout_ms) {
    return wait_for(p, [&] { return text_anywhere(p, text); }, "waiting for \"" + text + "\"",
                    timeout_ms);
}

::testing::AssertionResult wait_for_text_at(terminal_program* p, int row, int col,
                                            const std::string& text, int timeout_ms) {
    std::vector<uint32_t> points = code_points_of(text);
    std::string what = "waiting for \"" + text + "\" at row " + std::to_string(row) +
                       ", column " + std::to_string(col);
    return wait_for(p, [&] { return text_at(p, row, col, points); }, what, timeout_ms);
}

::testing::AssertionResult wait_for_text_gone(terminal_program* p, const std::string& text,
                                              int timeout_ms) {
    auto deadline = deadline_after(timeout_ms);
    for (;;) {
        if (!text_anywhere(p, text))
            return ::testing::AssertionSuccess();
        if (p->output_ended || ms_left(deadline) == 0)
            return ::testing::AssertionFailure()
                   << "\"" << text << "\" still on the screen\n" << screen_dump(p);
        pump_output(p, step_ms(deadline));
    }
}

::testing::AssertionResult wait_for_quiet(terminal_program* p, int quiet_ms, int timeout_ms) {
    auto deadline = deadline_after(timeout_ms);
    for (;;) {
        if (p->output_ended)
            return ::testing::AssertionSuccess();
        long long left = ms_left(deadline);
        if (left < quiet_ms)
            return ::testing::AssertionFailure()
                   << "the program did not stop drawing within " << timeout_ms << " ms\n"
                   << screen_dump(p);
        if (!pump_output(p, quiet_ms))
            return ::testing::AssertionSuccess();
    }
}

::testing::AssertionResult wait_for_exit(terminal_program* p, exit_result* result,
                                         int timeout_ms) {
    auto deadline = deadline_after(timeout_ms);
    while (!p->reaped && ms_left(deadline) > 0) {
        if (p->output_ended)
            poll(nullptr, 0, step_ms(deadline));
        else
            pump_output(p, step_ms(deadline));
        reap(p, WNOHANG);
    }
    if (!p->reaped) {
        std::string dump = screen_dump(p);
        kill_and_reap(p);
        return ::testing::AssertionFailure()
               << "the program did not end within " << timeout_ms << " ms and was killed\n"
               << dump;
    }
    // The drain: the program's last output (the restoring of the terminal
    // on its way out) may still be in the terminal's buffer after waitpid
    // has seen it end. It is read until the closed slave side reports EIO;
    // a process the program left behind may hold the slave open, so the
    // drain also ends when nothing more comes for a while.
    auto drain_deadline = deadline_after(2000);
    while (!p->output_ended && ms_left(drain_deadline) > 0)
        if (!pump_output(p, 200))
            break;
    *result = p->result;
    return ::testing::AssertionSuccess();
}

namespace {

bool read_pipe(int* fd, std::string* into) {
    char buffer[4096];
    ssize_t count = read(*fd, buffer, sizeof buffer);
    if (count > 0) {
        into->append(buffer, static_cast<size_t>(count));
        return true;
    }
    if (count < 0 && errno == EINTR)
        return true;
    close(*fd);
    *fd = -1;
    return false;
}

void collect_pipes(int* out_fd, int* err_fd, captured_run* run,
                   clock_type::time_point deadline) {
    while ((*out_fd >= 0 || *err_fd >= 0) && ms_left(deadline) > 0) {
        pollfd fds[2] = {{*out_fd, POLLIN, 0}, {*err_fd, POLLIN, 0}};
        if (poll(fds, 2, step_ms(deadline)) <= 0)
            continue;
        if (fds[0].revents)
            read_pipe(out_fd, &run->out);
        if (fds[1].revents)
            read_pipe(err_fd, &run->err);
    }
}

}  // namespace

::testing::AssertionResult run_captured(const program_options& options, captured_run* run,
                                        int timeout_ms) {
    child_start start;
    prepare_child(options, &start);
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
        return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return ::testing::AssertionFailure() << "pipe: " << std::strerror(errno);
    }
    pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0);  // a group of its own, to be killed whole on timeout
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        exec_child(start);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return ::testing::AssertionFailure() << "fork: " << std::strerror(errno);
    }
    auto deadline = deadline_after(timeout_ms);
    collect_pipes(&out_pipe[0], &err_pipe[0], run, deadline);
    terminal_program child;  // only for reaping it the same way
    child.pid = pid;
    while (!child.reaped && ms_left(deadline) > 0) {
        reap(&child, WNOHANG);
        if (!child.reaped)
            poll(nullptr, 0, step_ms(deadline));
    }
    bool timed_out = !child.reaped;
    kill_and_reap(&child);
    for (int fd : {out_pipe[0], err_pipe[0]})
        if (fd >= 0)
            close(fd);
    run->result = child.result;
    if (timed_out)
        return ::testing::AssertionFailure()
               << start.program << " did not end within " << timeout_ms
               << " ms and was killed; standard output:\n" << run->out
               << "\nstandard error:\n" << run->err;
    return ::testing::AssertionSuccess();
}

int pc_colour_of_ansi(int index) {
    // ANSI and the PC use the same three colour bits with red and blue in
    // each other's place: swap bits 0 and 2, keep the bright bit 3.
    return (index & 0x0A) | ((index & 1) << 2) | ((index & 4) >> 2);
}

namespace {

// A cell's colour as a PC colour; `is_default` says whether it is the
// terminal's own, which the emulator tells apart for foreground and
// background.
int pc_colour_of(const VTermColor* colour, bool is_default) {
    if (is_default)
        return colour_default;
    if (VTERM_COLOR_IS_INDEXED(colour) && colour->indexed.idx < 16)
        return pc_colour_of_ansi(colour->indexed.idx);
    return colour_other;
}

}  // namespace

cell_info read_cell(terminal_program* p, int row, int col) {
    cell_info info;
    VTermScreenCell cell;
    VTermPos pos = {row, col};
    if (!p->screen || !vterm_screen_get_cell(p->screen, pos, &cell))
        return info;
    info.ch = cell.chars[0] ? cell.chars[0] : ' ';
    info.bold = cell.attrs.bold;
    info.reverse = cell.attrs.reverse;
    info.underline = cell.attrs.underline != 0;

    info.foreground = pc_colour_of(&cell.fg, VTERM_COLOR_IS_DEFAULT_FG(&cell.fg));
    // A terminal without bright colours of its own shows them as bold.
    if (info.bold && info.foreground >= 0)
        info.foreground |= 8;

    info.background = pc_colour_of(&cell.bg, VTERM_COLOR_IS_DEFAULT_BG(&cell.bg));

    // The emulator keeps reverse video as a flag; what the user sees has the
    // two colours exchanged.
    if (info.reverse) {
        int foreground = info.foreground;
        info.foreground = info.background;
        info.background = foreground;
    }
    if (info.foreground >= 0 && info.background >= 0 && info.background < 8)
        info.attribute = (info.background << 4) | info.foreground;
    return info;
}

void cursor_position(terminal_program* p, int* row, int* col) {
    VTermPos pos = {0, 0};
    if (p->vt)
        vterm_state_get_cursorpos(vterm_obtain_state(p->vt), &pos);
    *row = pos.row;
    *col = pos.col;
}

std::string row_text(terminal_program* p, int row) {
    std::string text;
    for (int col = 0; col < p->cols; ++col)
        text += utf8(read_cell(p, row, col).ch);
    return text;
}

std::string screen_text(terminal_program* p) {
    std::string text;
    for (int row = 0; row < p->rows; ++row)
        text += row_text(p, row);
    return text;
}

std::string screen_dump(terminal_program* p) {
    std::ostringstream dump;
    int cursor_row = 0;
    int cursor_col = 0;
    cursor_position(p, &cursor_row, &cursor_col);
    dump << "screen " << p->rows << "x" << p->cols << ", alternate screen "
         << (p->alternate_screen ? "on" : "off") << ", cursor "
         << (p->cursor_visible ? "visible" : "hidden") << " at " << cursor_row << ","
         << cursor_col;
    if (p->reaped)
        dump << ", program ended with " << describe(p->result);
    dump << ":\n";
    for (int row = 0; row < p->rows; ++row) {
        std::string text = row_text(p, row);
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        char number[16];
        std::snprintf(number, sizeof number, "%2d|", row);
        dump << number << text << "\n";
    }
    return dump.str();
}

void expect_terminal_given_back(terminal_program* p) {
    EXPECT_FALSE(p->alternate_screen) << screen_dump(p);
    EXPECT_TRUE(p->cursor_visible) << screen_dump(p);
}

std::string utf8(uint32_t point) {
    std::string bytes;
    if (point < 0x80) {
        bytes += static_cast<char>(point);
    } else if (point < 0x800) {
        bytes += static_cast<char>(0xC0 | (point >> 6));
        bytes += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        bytes += static_cast<char>(0xE0 | (point >> 12));
        bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        bytes += static_cast<char>(0xF0 | (point >> 18));
        bytes += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (point & 0x3F));
    }
    return bytes;
}

work_directory::work_directory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "velmora-e2e-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        return;
    }
    path = pattern;
}

work_directory::~work_directory() {
    if (path.empty())
        return;
    // A test may have taken permissions away to provoke a failure; without
    // them back the directory could not be emptied.
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    for (auto it = std::filesystem::recursive_directory_iterator(path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path, ignored);
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return "";
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}
