// The inside of the text-window kit, shared by the window code and the form
// code in platform/ (the program itself sees only WINDOWPTR).
#pragma once

#include "platform/screen/screen.h"
#include "platform/screen/wn.h"

struct wn_window {
    // The whole area the window takes on the screen: the border's box for a
    // bordered window, the interior alone for a plain one.
    int row;
    int col;
    // The interior, where text goes.
    int width;
    int height;
    int border;  // 1 for the double-line border, 0 for a plain area
    unsigned char attr;
    unsigned char battr;
    // What the area held before the window was drawn, row after row of
    // (height + 2 * border) rows of (width + 2 * border) cells. A window never
    // exceeds the screen, so one screenful of room always suffices and the
    // whole window is a single allocation.
    screen_cell saved[screen_rows * screen_cols];
    int saved_cursor_row;
    int saved_cursor_col;
    // wn_printf's position, in interior coordinates.
    int write_row;
    int write_col;
    // The window opened before this one and still open: the kit's stack,
    // which wn_init and wn_exit walk to forget what is left open.
    wn_window* below;
};

inline int wn_area_width(const wn_window* wn) {
    return wn->width + 2 * wn->border;
}
inline int wn_area_height(const wn_window* wn) {
    return wn->height + 2 * wn->border;
}
// Screen position of interior cell (r, c).
inline int wn_screen_row(const wn_window* wn, int r) {
    return wn->row + wn->border + r;
}
inline int wn_screen_col(const wn_window* wn, int c) {
    return wn->col + wn->border + c;
}

// A window without a border whose interior is at screen (row, col): the
// area is saved and cleared in attr. It fits when the interior alone fits
// the screen. It fails like wn_open (fit, memory, the failure seam) and is
// closed with wn_close. The form's one-line prompts are such windows.
WINDOWPTR wn_open_plain(int row, int col, int width, int height, int attr);

// Writes one cell at interior (r, c) in attr; cells outside the interior
// are ignored.
void wn_put_char(wn_window* wn, int r, int c, unsigned char ch, unsigned char attr);
// Writes text from interior (r, c) on, cut at the interior's edges, without
// moving the cursor. Returns the number of cells written.
int wn_put_text(wn_window* wn, int r, int c, const char* text, unsigned char attr);
// Puts the screen cursor on interior cell (r, c), leaving the write position.
void wn_place_cursor(const wn_window* wn, int r, int c);
