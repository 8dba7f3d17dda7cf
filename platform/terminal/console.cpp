#include "platform/terminal/console.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
}  // namespace

void clrscr() {
    screen_clear(active_screen());
}

void con_message(const char* text) {
    ++messages_given;
    if (holding_messages) {
        kept_messages += text;
        return;
    }
    std::fputs(text, stdout);
    std::fflush(stdout);
    if (*text)
        output_line_open = text[std::strlen(text) - 1] != '\n';
}

int con_messages_given() {
    return messages_given;
}

void con_error(const char* text) {
    ++messages_given;
    if (output_line_open) {
        std::fputc('\n', stdout);
        std::fflush(stdout);
        output_line_open = false;
    }
    std::fprintf(stderr, "%s\n", text);
}

void console_hold_messages(bool hold) {
    holding_messages = hold;
}

void set_console_shutdown(shutdown_function shutdown) {
    shutdown_hook = shutdown;
}

void console_shutdown() {
    shutdown_function shutdown = shutdown_hook;
    shutdown_hook = nullptr;
    if (shutdown)
        shutdown();
    holding_messages = false;
    if (!kept_messages.empty()) {
        std::fputs(kept_messages.c_str(), stdout);
        kept_messages.clear();
    }
    if (!closing_text.empty()) {
        std::fputs(closing_text.c_str(), stdout);
        closing_text.clear();
    }
    std::fflush(stdout);
}

void set_end_program_hook(end_program_function hook) {
    end_hook = hook;
}

void end_program(int status) {
    if (end_hook)
        end_hook(status);
    console_shutdown();
    std::exit(status);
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
