// What the terminal's files share among themselves; nothing outside
// platform/terminal*.cpp uses these.
#pragma once

struct key_source;

// The renderer (terminal_render.cpp) on the curses screen once it is up:
// sets up the colours and character set and installs the present hook;
// stopping removes the hook, since drawing would take the terminal again.
void renderer_start();
void renderer_stop();
// Takes the terminal's new size and draws the whole model again.
void renderer_resize();
// Whether the terminal is too small to show the screen: it shows a notice
// of the size it needs meanwhile, and keys are left unread until it grows.
bool renderer_too_small();

// The key source (terminal_keys.cpp) on standard input; wake_fd becomes
// readable when a signal handler ran.
key_source* terminal_key_source(int wake_fd);
// Whether that source holds a key typed ahead.
bool terminal_key_waiting();

// Handles what the signal handlers noted: ends the run on a termination
// signal, redraws after a resize. Reads wake_fd empty first.
void terminal_attend_signals();
