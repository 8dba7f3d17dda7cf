// The text-window kit on the screen model. Each window saves the cells it
// covers when it opens and writes them back when it closes; there is no
// redrawing of windows from a stacking order. Closing in the reverse order of
// opening therefore gives back every earlier screen exactly. A window closed
// while a later, overlapping one is still open writes its saved cells over
// that later window; when the later one closes in turn, it puts back what it
// saved, which includes the already closed window's cells in the overlap.
// The cursor behaves alike: each close puts back the cursor of its opening.

#include "platform/screen/wn_internal.h"

#include <cstdio>
#include <new>

namespace {

constexpr unsigned char upper_left = 201;
constexpr unsigned char upper_right = 187;
constexpr unsigned char horizontal = 205;
constexpr unsigned char vertical = 186;
constexpr unsigned char lower_left = 200;
constexpr unsigned char lower_right = 188;

constexpr int growing_page = 800;
// Four frames of 9 ms: a growing box that is seen, yet over within 40 ms
// with the drawing of the frames, since a run opens one for every window.
constexpr int growing_frames = 4;
constexpr int growing_pause_ms = 9;

screen_model kit_start_screen;
bool kit_started = false;
wn_window* top_window = nullptr;
// -1: no failure asked for; otherwise the successful openings still to go
// before one fails.
int fail_countdown = -1;

void forget_open_windows() {
    while (top_window) {
        wn_window* below = top_window->below;
        delete top_window;
        top_window = below;
    }
}

bool is_open(const wn_window* wn) {
    for (const wn_window* w = top_window; w; w = w->below)
        if (w == wn)
            return true;
    return false;
}

void unlink_window(wn_window* wn) {
    for (wn_window** link = &top_window; *link; link = &(*link)->below)
        if (*link == wn) {
            *link = wn->below;
            return;
        }
}

bool area_fits(int row, int col, int width, int height) {
    return row >= 0 && col >= 0 && width >= 1 && height >= 1 && row + height <= screen_rows &&
           col + width <= screen_cols;
}

// Consumes the failure seam: true when this opening is the one to fail.
bool failure_asked() {
    if (fail_countdown < 0)
        return false;
    if (fail_countdown == 0) {
        fail_countdown = -1;
        return true;
    }
    return false;
}

void count_successful_opening() {
    if (fail_countdown > 0)
        --fail_countdown;
}

void fill_area(screen_model* screen, int row, int col, int width, int height, unsigned char ch,
               unsigned char attr) {
    for (int r = row; r < row + height; ++r)
        for (int c = col; c < col + width; ++c)
            screen_put(screen, r, c, ch, attr);
}

// A bordered box with a cleared interior of width x height, its border's
// upper-left corner at (row, col).
void draw_box(screen_model* screen, int row, int col, int width, int height, unsigned char attr,
              unsigned char battr) {
    int bottom = row + height + 1;
    int right = col + width + 1;
    screen_put(screen, row, col, upper_left, battr);
    screen_put(screen, row, right, upper_right, battr);
    screen_put(screen, bottom, col, lower_left, battr);
    screen_put(screen, bottom, right, lower_right, battr);
    for (int c = col + 1; c < right; ++c) {
        screen_put(screen, row, c, horizontal, battr);
        screen_put(screen, bottom, c, horizontal, battr);
    }
    for (int r = row + 1; r < bottom; ++r) {
        screen_put(screen, r, col, vertical, battr);
        screen_put(screen, r, right, vertical, battr);
    }
    fill_area(screen, row + 1, col + 1, width, height, ' ', attr);
}

// Smaller boxes centred on the final one, each shown for a moment. They lie
// inside the window's area, so the final drawing covers every trace of them.
void grow_box(screen_model* screen, const wn_window* wn) {
    for (int frame = 1; frame <= growing_frames; ++frame) {
        int width = wn->width * frame / (growing_frames + 1);
        int height = wn->height * frame / (growing_frames + 1);
        if (width < 1)
            width = 1;
        if (height < 1)
            height = 1;
        int row = wn->row + (wn->height - height) / 2;
        int col = wn->col + (wn->width - width) / 2;
        draw_box(screen, row, col, width, height, wn->attr, wn->battr);
        screen_present();
        present_pause(growing_pause_ms);
    }
}

void save_area(wn_window* wn, const screen_model* screen) {
    int area_width = wn_area_width(wn);
    for (int r = 0; r < wn_area_height(wn); ++r)
        for (int c = 0; c < area_width; ++c)
            wn->saved[r * area_width + c] = screen->cells[wn->row + r][wn->col + c];
    wn->saved_cursor_row = screen->cursor_row;
    wn->saved_cursor_col = screen->cursor_col;
}

void restore_area(const wn_window* wn, screen_model* screen) {
    int area_width = wn_area_width(wn);
    for (int r = 0; r < wn_area_height(wn); ++r)
        for (int c = 0; c < area_width; ++c)
            screen->cells[wn->row + r][wn->col + c] = wn->saved[r * area_width + c];
    screen->cursor_row = wn->saved_cursor_row;
    screen->cursor_col = wn->saved_cursor_col;
}

// The checks every opening shares once the area is known to fit: the failure
// seam, then memory. The new window's area is saved and it is on the stack.
wn_window* new_window(int row, int col, int width, int height, int border, int attr, int battr) {
    if (failure_asked())
        return nullptr;
    wn_window* wn = new (std::nothrow) wn_window;
    if (!wn)
        return nullptr;
    wn->row = row;
    wn->col = col;
    wn->width = width;
    wn->height = height;
    wn->border = border;
    wn->attr = static_cast<unsigned char>(attr);
    wn->battr = static_cast<unsigned char>(battr);
    wn->write_row = 0;
    wn->write_col = 0;
    save_area(wn, active_screen());
    wn->below = top_window;
    top_window = wn;
    count_successful_opening();
    return wn;
}

}  // namespace

int wn_init() {
    forget_open_windows();
    kit_start_screen = *active_screen();
    kit_started = true;
    return 1;
}

void wn_exit() {
    forget_open_windows();
    if (!kit_started)
        return;
    *active_screen() = kit_start_screen;
    kit_started = false;
}

WINDOWPTR wn_open(int page, int row, int col, int width, int height, int attr, int battr) {
    if (width < 1 || height < 1 || !area_fits(row, col, width + 2, height + 2))
        return nullptr;
    wn_window* wn = new_window(row, col, width, height, 1, attr, battr);
    if (!wn)
        return nullptr;
    screen_model* screen = active_screen();
    if (page == growing_page && height > 1)
        grow_box(screen, wn);
    draw_box(screen, row, col, width, height, wn->attr, wn->battr);
    return wn;
}

WINDOWPTR wn_open_plain(int row, int col, int width, int height, int attr) {
    if (!area_fits(row, col, width, height))
        return nullptr;
    wn_window* wn = new_window(row, col, width, height, 0, attr, attr);
    if (!wn)
        return nullptr;
    fill_area(active_screen(), row, col, width, height, ' ', wn->attr);
    return wn;
}

int wn_close(WINDOWPTR wn) {
    // A handle already closed, or forgotten by wn_init or wn_exit, is refused
    // rather than freed twice.
    if (!wn || !is_open(wn))
        return 0;
    restore_area(wn, active_screen());
    unlink_window(wn);
    delete wn;
    return 1;
}

int wn_title(WINDOWPTR wn, const char* title) {
    if (!wn || !title)
        return 0;
    int length = 0;
    while (title[length] && length < wn->width)
        ++length;
    // The title sits on the top border; a plain window has none, so it takes
    // the first interior row instead.
    int row = wn->row;
    int first = wn_screen_col(wn, (wn->width - length) / 2);
    screen_model* screen = active_screen();
    for (int i = 0; i < length; ++i)
        screen_put(screen, row, first + i, static_cast<unsigned char>(title[i]), wn->battr);
    return 1;
}

void wn_put_char(wn_window* wn, int r, int c, unsigned char ch, unsigned char attr) {
    if (r < 0 || r >= wn->height || c < 0 || c >= wn->width)
        return;
    screen_put(active_screen(), wn_screen_row(wn, r), wn_screen_col(wn, c), ch, attr);
}

int wn_put_text(wn_window* wn, int r, int c, const char* text, unsigned char attr) {
    if (r < 0 || r >= wn->height)
        return 0;
    int written = 0;
    for (int i = 0; text[i] && c + i < wn->width; ++i) {
        if (c + i < 0)
            continue;
        wn_put_char(wn, r, c + i, static_cast<unsigned char>(text[i]), attr);
        ++written;
    }
    return written;
}

void wn_place_cursor(const wn_window* wn, int r, int c) {
    screen_model* screen = active_screen();
    screen->cursor_row = wn_screen_row(wn, r);
    screen->cursor_col = wn_screen_col(wn, c);
}

int wn_puts(WINDOWPTR wn, int row, int col, const char* text) {
    if (!wn || !text)
        return 0;
    wn_put_text(wn, row, col, text, wn->attr);
    return 1;
}

int wn_putsa(WINDOWPTR wn, int row, int col, const char* text, int attr) {
    if (!wn || !text)
        return 0;
    wn_put_text(wn, row, col, text, static_cast<unsigned char>(attr));
    return 1;
}

// The write position may stand just past the last column, where wn_printf
// leaves it after filling a row; anywhere else outside the interior is
// refused and changes nothing.
int wn_locate(WINDOWPTR wn, int row, int col) {
    if (!wn || row < 0 || row >= wn->height || col < 0 || col > wn->width)
        return 0;
    wn->write_row = row;
    wn->write_col = col;
    wn_place_cursor(wn, row, col);
    return 1;
}

int wn_printf(WINDOWPTR wn, const char* format, ...) {
    if (!wn || !format)
        return 0;
    // Nothing wider than the screen can show, so a screen row of room is
    // enough; vsnprintf cuts the rest, which the edge would cut anyway.
    char text[screen_cols + 1];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The position moves past what was written: at the right edge it stops
    // just past the last column, so the cursor rests on the border there.
    wn->write_col += wn_put_text(wn, wn->write_row, wn->write_col, text, wn->attr);
    wn_place_cursor(wn, wn->write_row, wn->write_col);
    return 1;
}

void wn_fail_open(int skip) {
    fail_countdown = skip < 0 ? -1 : skip;
}
