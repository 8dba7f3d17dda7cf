// The key source of a run on the terminal: DOS key bytes from standard
// input, with the signals attended to whenever the reader waits.
#include <csignal>
#include <cstdlib>
#include <curses.h>
#include <poll.h>
#include <unistd.h>

#include "platform/screen/keys.h"
#include "platform/terminal/console.h"
#include "platform/terminal/key_input.h"
#include "platform/terminal/terminal.h"
#include "platform/terminal/terminal_parts.h"

// Last: its macros take names such as "lines" and "columns".
#include <term.h>

namespace {

// While the terminal is too small, keys wait where the terminal holds them;
// only a signal (the resize, above all) is waited for.
void wait_for_signal_on(int wake_fd) {
    pollfd wake = {wake_fd, POLLIN, 0};
    poll(&wake, wake_fd >= 0 ? 1 : 0, -1);
    terminal_attend_signals();
}

struct terminal_keys : key_source {
    key_input input;

    void wait_for_signal() { wait_for_signal_on(input.wake_fd); }

    int next_byte() override {
        if (termination_signal_pending())
            end_on_signal();
        for (;;) {
            if (renderer_too_small()) {
                wait_for_signal();
                continue;
            }
            int byte = key_input_next(&input);
            if (byte >= 0)
                return byte;
            if (byte == key_input_ended)
                end_program(128 + SIGHUP);  // the terminal is gone: as if it had hung up
            terminal_attend_signals();
        }
    }
    int typed_byte() override {
        int byte = key_input_typed(&input);
        return byte >= 0 ? byte : -1;
    }
    void discard_typeahead() override { key_input_discard(&input); }
    void beep() override { ::beep(); }
};

terminal_keys keys;
key_sequence_table described_sequences;

// What the terminal's description says its keys send; the decoder's own
// table stays behind it for the rest.
void describe_terminal_keys(key_sequence_table* table) {
    *table = key_sequence_table{};
    for (int i = 0; i < described_key_count; ++i) {
        const char* sequence = tigetstr(described_keys[i].capability);
        if (sequence && sequence != reinterpret_cast<char*>(-1))
            key_table_add(table, sequence, described_keys[i].scan);
    }
}

}  // namespace

bool terminal_key_waiting() {
    return key_input_waiting(&keys.input);
}

key_source* terminal_key_source(int wake_fd) {
    key_input_open(&keys.input, STDIN_FILENO, wake_fd);
    keys.input.escape_delay_ms = escape_delay_from(std::getenv("ESCDELAY"));
    describe_terminal_keys(&described_sequences);
    key_decoder_use_table(&keys.input.decoder, &described_sequences);
    return &keys;
}
