// The key reader's input side: bytes from the keyboard's file descriptor
// through the decoder to DOS key bytes. Plain POSIX, apart from the screen,
// so that it runs on pipes as well as on a terminal.
#pragma once

#include "platform/key_decode.h"

// How long the reader waits for the rest of a sequence after its start
// (a lone Esc, say) before taking what it has: short enough that a person
// pressing Esc notices no delay, long enough for a terminal's sequence to
// arrive whole even when the write was split.
constexpr int escape_wait_ms = 25;

struct key_input {
    int fd;       // the keyboard
    int wake_fd;  // readable when a signal wants attention; -1 for none
    key_decoder decoder;
    key_queue queue;
};

// A fresh reader on the two descriptors.
void key_input_open(key_input* input, int fd, int wake_fd);

constexpr int key_input_ended = -1;  // the keyboard was closed or failed
constexpr int key_input_woken = -2;  // wake_fd is readable (it is not read here)

// The next DOS byte, waiting as long as it takes; or key_input_woken, or
// key_input_ended. Bytes already decoded come first.
int key_input_next(key_input* input);

// Drops the keys typed ahead: those decoded, a sequence begun, and what the
// terminal holds unread.
void key_input_discard(key_input* input);
