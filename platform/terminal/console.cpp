#include "platform/terminal/console.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

#include "platform/dos/visible_text.h"
#include "platform/screen/screen.h"

namespace {
std::string kept_messages;
std::string closing_text;
bool holding_messages = false;
int messages_given = 0;
// Messages carry no line end of their own; a line on standard error that
// followed one straight away would run on in the same terminal line.
bool output_line_open = false;
end_program_function end_hook = nullptr;
shutdown_function shutdown_hook = nullptr;
// Once closed, standard output is not touched again, not even by the
// shutdown that runs at exit.
bool output_closed = false;

void write_output(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (!text.empty())
        output_line_open = text.back() != '\n';
}
}  // namespace

void clrscr() {
    screen_clear(active_screen());
}

void con_message(const char* text) {
    ++messages_given;
    if (output_closed)
        return;
    if (holding_messages) {
        kept_messages += text;
        return;
    }
    write_output(text);
    std::fflush(stdout);
}

int con_messages_given() {
    return messages_given;
}

void con_error(const char* text) {
    ++messages_given;
    if (output_line_open && !output_closed) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
        output_line_open = false;
    }
    std::fprintf(stderr, "%s\n", text);
}

// A line longer than the terminal is wide would wrap, and the carriage
// return would then go back to its last row only: it is cut a column
// short of the width, so that the cursor never wraps either.
void con_progress(const std::string& whole) {
    static size_t shown = 0;
    static int to_terminal = -1;
    if (to_terminal < 0)
        to_terminal = isatty(STDERR_FILENO) ? 1 : 0;
    if (!to_terminal)
        return;
    winsize size = {};
    size_t width = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1
                       ? size.ws_col
                       : 80;
    std::string text = cut_to_columns(whole, width - 1);
    size_t columns = text_columns(text);
    std::string line = "\r" + text;
    if (columns < shown)
        line += std::string(shown - columns, ' ') + "\r" + text;
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    shown = columns;
}

void console_hold_messages(bool hold) {
    holding_messages = hold;
}

void set_console_shutdown(shutdown_function shutdown) {
    shutdown_hook = shutdown;
}

// The closing text begins a line of its own: a message without a line
// end ("Unable to open window.") must not run into its first line.
void console_shutdown() {
    shutdown_function shutdown = shutdown_hook;
    shutdown_hook = nullptr;
    if (shutdown)
        shutdown();
    holding_messages = false;
    if (output_closed)
        return;
    write_output(kept_messages);
    kept_messages.clear();
    if (!closing_text.empty()) {
        if (output_line_open)
            write_output("\n");
        write_output(closing_text);
        closing_text.clear();
    }
    std::fflush(stdout);
}

int con_close_output(int status) {
    if (output_closed)
        return status;
    output_closed = true;
    errno = 0;
    bool failed = std::ferror(stdout) != 0;
    failed = std::fflush(stdout) != 0 || failed;
    int number = errno;
    failed = std::fclose(stdout) != 0 || failed;
    if (!number)
        number = errno;
    if (!failed)
        return status;
    std::string why = number ? std::string(": ") + std::strerror(number) : "";
    std::fprintf(stderr, "velmora: cannot write to standard output%s\n", why.c_str());
    return status < 128 ? 1 : status;
}

void set_end_program_hook(end_program_function hook) {
    end_hook = hook;
}

void end_program(int status) {
    if (end_hook)
        end_hook(status);
    console_shutdown();
    std::exit(con_close_output(status));
}

std::string console_take_messages() {
    std::string messages;
    messages.swap(kept_messages);
    return messages;
}

void con_closing_text(const std::string& text) {
    closing_text = text;
}

std::string console_take_closing_text() {
    std::string text;
    text.swap(closing_text);
    return text;
}
