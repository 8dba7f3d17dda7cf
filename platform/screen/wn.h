// The text-window kit: bordered windows over a saved background on the
// active screen model and positioned text in them; the data-entry form on
// them is wn_form.h's.
#pragma once

#include <cstdarg>

struct wn_window;
typedef wn_window* WINDOWPTR;

// Starts the kit: saves the whole active screen and its cursor, which
// wn_exit() puts back.
int wn_init();
void wn_exit();

// Opens a window whose border's upper-left corner is at screen (row, col),
// with an interior of width x height cells. Page code 800 grows the window
// as a box in a few frames (when height > 1), page code 0 opens it at once.
// Returns null when the window with its border does not fit 80x25, or memory
// is short, or a failure was asked for through wn_fail_open().
WINDOWPTR wn_open(int page, int row, int col, int width, int height, int attr, int battr);
// Puts back the area and the cursor position the window covered.
int wn_close(WINDOWPTR wn);
// Centres the title on the top border, in the border attribute.
int wn_title(WINDOWPTR wn, const char* title);
// Write at an interior position, cut at the interior's right edge, without
// clearing the rest of the row. wn_puts uses the window's text attribute.
int wn_puts(WINDOWPTR wn, int row, int col, const char* text);
int wn_putsa(WINDOWPTR wn, int row, int col, const char* text, int attr);
// Moves the window's write position (and the screen cursor) for wn_printf.
int wn_locate(WINDOWPTR wn, int row, int col);
int wn_printf(WINDOWPTR wn, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Test seam: the opening that comes after `skip` more successful ones fails
// (wn_fail_open(0) makes the very next one fail). A negative value clears it.
void wn_fail_open(int skip);
