// The console services the program calls besides the screen and the keys:
// clearing the screen, its own messages, and ending the run.
#pragma once

#include <string>

// Clears the whole screen and puts the cursor at the upper-left corner.
void clrscr();

// A message of the program's own on standard output, with no line end.
// While the terminal is held by the screen, messages wait and are written
// once the terminal has been given back, so that they stay readable.
void con_message(const char* text);
// How many messages con_message() and con_error() have been given so far.
int con_messages_given();

// The text written last when the program ends, whatever the way out (the
// normal end, a quit, a signal), once the terminal has been given back:
// each call replaces the one before.
void con_closing_text(const std::string& text);
// The closing text so far, handed over and forgotten (tests read it).
std::string console_take_closing_text();

// A line on standard error, for what goes wrong before the screen is taken.
// A message left open on standard output is ended first, so that the line
// stands on its own when both go to the terminal.
void con_error(const char* text);

// A line of progress on standard error where it is a terminal, written
// over the one before it; "" takes it away. Nothing where standard error
// is a file or a pipe, which would keep every line.
void con_progress(const std::string& text);

// The last act on standard output: flushes and closes it. A write to it
// that failed on the way (a full disk, a device that takes nothing) is
// told on standard error, and a status below 128 becomes 1, so that a
// script can tell that what it read was cut; a signal's status stays.
// Returns the status to end with.
int con_close_output(int status);

// Ends the run with the given status: the terminal is restored and waiting
// messages are written first, and standard output is closed as above.
// Tests install a hook that throws instead.
[[noreturn]] void end_program(int status);
typedef void (*end_program_function)(int status);
void set_end_program_hook(end_program_function hook);

// For the terminal module: while held, con_message() keeps the messages;
// the shutdown function runs first when the program ends (it gives the
// terminal back), and the kept messages are written after it.
void console_hold_messages(bool hold);
typedef void (*shutdown_function)();
void set_console_shutdown(shutdown_function shutdown);
// Runs the shutdown function once and writes the kept messages; for every
// way out (end_program, a signal, an exit from elsewhere).
void console_shutdown();
// The messages kept so far, handed over and forgotten (tests read them).
std::string console_take_messages();
