/*
 * Prints messages at once or keeps them back while holding is on, and ends the program in a fixed
 * order. Switching holding off prints nothing by itself: kept text comes out in console_shutdown,
 * after the shutdown hook has run. end_program calls its own hook first, then that shutdown, then
 * exits.
 */
#include "platform/console.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/screen.h"

namespace {
std::string kept_messages;
bool holding_messages = false;
end_program_function end_hook = nullptr;
shutdown_function shutdown_hook = nullptr;
}  // namespace

void clrscr() {
    screen_clear(active_screen());
}

void con_message(const char* text) {
    if (holding_messages) {
        kept_messages += text;
        return;
    }
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void console_hold_messages(bool hold) {
    holding_messages = hold;
}

void set_console_shutdown(shutdown_function shutdown) {
    shutdown_hook = shutdown;
}

void console_shutdown() {
    shutdown_function shutdown = shutdown_hook;
    // Cleared before the call, so a repeated or nested shutdown does not run the hook twice.
    shutdown_hook = nullptr;
    if (shutdown)
        shutdown();
    holding_messages = false;
    if (!kept_messages.empty()) {
        std::fputs(kept_messages.c_str(), stdout);
        kept_messages.clear();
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
