/*
 * Hands out DOS key bytes one at a time from a queue, refilling it by polling the keyboard
 * descriptor and feeding what it reads to the decoder. The decoder's pending state sets how long a
 * wait may last, and a wait that runs out flushes the unfinished sequence into the queue. The
 * queue is popped before each wait or read, so a read starts with it empty. All state lives in the
 * caller's key_input, which key_input_open must fill first.
 */
#include "platform/terminal/key_input.h"

#include <cerrno>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// One read takes at most this much, so that its keys always fit the queue
// (a byte decodes to at most two) when the queue is read empty first.
constexpr int read_chunk = 64;
static_assert(2 * read_chunk + 2 <= key_queue_size);

enum wait_result { input_ready, input_quiet, input_woken, input_failed, input_retry };

wait_result wait_for_input(key_input* input) {
    pollfd fds[2] = {{input->fd, POLLIN, 0}, {input->wake_fd, POLLIN, 0}};
    int count = input->wake_fd >= 0 ? 2 : 1;
    // With no sequence begun the wait is unlimited; otherwise the full delay starts anew at each
    // call, so it runs from the latest byte.
    int timeout = key_pending(&input->decoder) ? input->escape_delay_ms : -1;
    int ready = poll(fds, count, timeout);
    if (ready < 0)
        return errno == EINTR ? input_retry : input_failed;
    if (ready == 0)
        return input_quiet;
    // Checked before the keyboard, so a wake-up wins when both are ready; the typed bytes stay
    // unread for a later call.
    if (count == 2 && (fds[1].revents & POLLIN))
        return input_woken;
    if (fds[0].revents & POLLNVAL)
        return input_failed;
    return input_ready;  // readable, or hung up: the read tells which
}

// Reads what is there into the decoder; false when the keyboard is gone.
bool read_input(key_input* input) {
    unsigned char bytes[read_chunk];
    ssize_t n = read(input->fd, bytes, sizeof bytes);
    if (n > 0) {
        key_feed(&input->decoder, bytes, static_cast<int>(n), &input->queue);
        return true;
    }
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return true;
    // The end of input completes whatever sequence was begun.
    if (key_pending(&input->decoder)) {
        // The flush leaves nothing pending, so the next read that meets the end returns false,
        // after the flushed keys were taken.
        key_flush_pending(&input->decoder, &input->queue);
        return true;
    }
    return false;
}

}  // namespace

int escape_delay_from(const char* value) {
    if (!value || !*value)
        return escape_delay_default_ms;
    long ms = 0;
    for (const char* p = value; *p; ++p) {
        if (*p < '0' || *p > '9')
            return escape_delay_default_ms;
        ms = ms * 10 + (*p - '0');
        // Testing after each digit keeps ms small enough that a long string cannot overflow it:
        // "60001" passes 6000, then exceeds 60000 and gives the default. "0" is accepted as no
        // delay.
        if (ms > escape_delay_max_ms)
            return escape_delay_default_ms;
    }
    return static_cast<int>(ms);
}

void key_input_open(key_input* input, int fd, int wake_fd) {
    input->fd = fd;
    input->wake_fd = wake_fd;
    input->escape_delay_ms = escape_delay_default_ms;
    // Must precede the reset, which carries the table pointer over and would otherwise keep an
    // indeterminate one.
    input->decoder.terminal_sequences = nullptr;
    key_decoder_reset(&input->decoder);
    key_queue_clear(&input->queue);
}

int key_input_next(key_input* input) {
    for (;;) {
        int byte = key_queue_pop(&input->queue);
        if (byte >= 0)
            return byte;
        switch (wait_for_input(input)) {
        case input_quiet:
            // May queue nothing when the sequence is dropped; the loop then waits again, now
            // without a limit.
            key_flush_pending(&input->decoder, &input->queue);
            break;
        case input_woken:
            return key_input_woken;
        case input_failed:
            return key_input_ended;
        case input_ready:
            if (!read_input(input))
                return key_input_ended;
            break;
        case input_retry:
            break;
        }
    }
}

int key_input_typed(key_input* input) {
    int byte = key_queue_pop(&input->queue);
    if (byte >= 0)
        return byte;
    pollfd typed = {input->fd, POLLIN, 0};
    if (poll(&typed, 1, 0) == 1 && (typed.revents & POLLIN) && !read_input(input))
        return key_input_none;
    byte = key_queue_pop(&input->queue);
    if (byte >= 0 || !key_pending(&input->decoder))
        return byte >= 0 ? byte : key_input_none;
    // A wake-up or the end also comes back negative and becomes key_input_none; wake_fd is not
    // drained, so key_input_next can still report it.
    byte = key_input_next(input);
    return byte >= 0 ? byte : key_input_none;
}

bool key_input_waiting(const key_input* input) {
    if (input->queue.count > 0)
        return true;
    pollfd typed = {input->fd, POLLIN, 0};
    return poll(&typed, 1, 0) == 1 && (typed.revents & POLLIN);
}

void key_input_discard(key_input* input) {
    tcflush(input->fd, TCIFLUSH);
    // Keeps the terminal's sequence table, so its keys are still recognised afterwards.
    key_decoder_reset(&input->decoder);
    key_queue_clear(&input->queue);
}
