// The terminal behind the screen model and the key source: checks that the
// program can run on it, takes it over for the run (renderer, key reader,
// pauses) and gives it back as it was found on every way out.
#pragma once

#include <string>

// Whether standard input and output are a terminal of at least 80 columns
// and 24 lines whose type is known; if not, *why gets the message to print
// on standard error. Touches nothing on the screen.
bool terminal_usable(std::string* why);
// The size part of that check: empty when columns x lines is big enough,
// the message otherwise.
std::string terminal_size_problem(int columns, int lines);

// Waits for one key on the plain terminal, before it is taken over, so that
// what the program printed so far can be read first. Nothing is echoed;
// a key that sends a sequence is taken whole. Returns at once when
// standard input is not a terminal or has ended.
void terminal_wait_for_key();

// Takes the terminal over: installs the renderer (the present and pause
// hooks), the key source and the signal handlers, holds the program's
// messages until the terminal is given back, and makes every exit give it
// back. The caller must have called setlocale(LC_ALL, "") first: the locale
// decides between Unicode and plain line drawing.
void terminal_start();
// For a run without a terminal: the same signal handlers, so that a
// signal ends the run as it would on the screen (termination_signal_pending
// and end_on_signal below), and given back on every exit, with a progress
// line of con_progress() taken away.
void terminal_take_signals();
// Gives the terminal back as it was found. Safe to call more than once.
void terminal_stop();

// SIGTERM, SIGHUP, SIGINT or SIGQUIT received while the terminal is held:
// the signal's number, 0 when none came. The key reader and the pauses act
// on it themselves; code that runs a long time between them polls this and
// then calls end_on_signal().
int termination_signal_pending();
// Gives the terminal back and ends the run with status 128 plus the
// pending signal's number (SIGTERM's when none is pending).
[[noreturn]] void end_on_signal();
// Told the signal's number first, so that what is printed at the end can
// say which signal it was; null for none.
void set_signal_ending_hook(void (*hook)(int signal_number));
