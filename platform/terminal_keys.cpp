// The key source of a run on the terminal: DOS key bytes from standard
// input, with the signals attended to whenever the reader waits.
#include <csignal>
#include <curses.h>
#include <unistd.h>

#include "platform/console.h"
#include "platform/key_input.h"
#include "platform/keys.h"
#include "platform/terminal.h"
#include "platform/terminal_parts.h"

namespace {

struct terminal_keys : key_source {
    key_input input;

    int next_byte() override {
        if (termination_signal_pending())
            end_on_signal();
        for (;;) {
            int byte = key_input_next(&input);
            if (byte >= 0)
                return byte;
            if (byte == key_input_ended)
                end_program(128 + SIGHUP);  // the terminal is gone: as if it had hung up
            terminal_attend_signals();
        }
    }
    void discard_typeahead() override { key_input_discard(&input); }
    void beep() override { ::beep(); }
};

terminal_keys keys;

}  // namespace

key_source* terminal_key_source(int wake_fd) {
    key_input_open(&keys.input, STDIN_FILENO, wake_fd);
    return &keys;
}
