// The key reader's input side: bytes from the keyboard's file descriptor
// through the decoder to DOS key bytes. Plain POSIX, apart from the screen,
// so that it runs on pipes as well as on a terminal.
#pragma once

#include "platform/terminal/key_decode.h"

// How long the reader waits for the rest of a sequence after each of its
// bytes (after a lone Esc, say) before taking what it has. The default is
// what ncurses programs wait: a person pressing Esc notices little of it,
// and a sequence whose bytes a slow link delivers apart still arrives whole.
// ESCDELAY, in milliseconds, changes it as it does for those programs.
constexpr int escape_delay_default_ms = 100;
constexpr int escape_delay_max_ms = 60000;

// ESCDELAY's value: a decimal number of milliseconds up to a minute;
// anything else (unset, empty, not a number, too large) is the default.
int escape_delay_from(const char* value);

struct key_input {
    int fd;       // the keyboard
    int wake_fd;  // readable when a signal wants attention; -1 for none
    int escape_delay_ms;
    key_decoder decoder;
    key_queue queue;
};

// A fresh reader on the two descriptors, with the default delay and no
// table of the terminal's sequences.
void key_input_open(key_input* input, int fd, int wake_fd);

constexpr int key_input_ended = -1;  // the keyboard was closed or failed
constexpr int key_input_woken = -2;  // wake_fd is readable (it is not read here)

// The next DOS byte, waiting as long as it takes; or key_input_woken, or
// key_input_ended. Bytes already decoded come first.
int key_input_next(key_input* input);

// The next DOS byte when one is typed already, key_input_none otherwise:
// waits only for the rest of a sequence begun (a lone Esc, say), within
// the escape delay. A keyboard gone is left for key_input_next to tell.
constexpr int key_input_none = -3;
int key_input_typed(key_input* input);

// Whether a key was typed ahead: bytes decoded and not yet taken, or bytes
// the keyboard holds unread. Reads nothing.
bool key_input_waiting(const key_input* input);

// Drops the keys typed ahead: those decoded, a sequence begun, and what the
// terminal holds unread.
void key_input_discard(key_input* input);
