// Shows the screen model on the curses screen: the 80x25 cells at the
// terminal's upper-left corner, 24 of its rows on a terminal of 24 lines,
// and the terminal's cursor where the model's is. A terminal too small for
// that shows a notice of the size it needs instead of a clipped screen.
#include <cstdlib>
#include <cstring>
#include <curses.h>
#include <langinfo.h>
#include <string>
#include <strings.h>

#include "platform/screen/screen.h"
#include "platform/terminal/cp437.h"
#include "platform/terminal/pc_colour.h"
#include "platform/terminal/screen_view.h"
#include "platform/terminal/terminal_parts.h"

namespace {

bool unicode_output = false;
bool colour_output = false;
int foregrounds = 8;

bool utf8_locale() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// Every pair that pc_cell_look() hands out, set up once.
void set_up_colour_pairs() {
    for (int pair = 1; pair < 8 * foregrounds; ++pair) {
        int foreground = 0;
        int background = 0;
        if (colour_pair_colours(pair, foregrounds, &foreground, &background))
            init_pair(static_cast<short>(pair), static_cast<short>(foreground),
                      static_cast<short>(background));
    }
}

// The common convention: NO_COLOR set to anything but the empty string
// asks for no colours, whatever the terminal can do.
bool colour_refused() {
    const char* no_color = std::getenv("NO_COLOR");
    return no_color && *no_color;
}

void set_up_colours() {
    colour_output = !colour_refused() && has_colors() && start_color() == OK && COLORS >= 8 &&
                    COLOR_PAIRS >= 64;
    if (!colour_output)
        return;
    foregrounds = COLORS >= 16 && COLOR_PAIRS >= 128 ? 16 : 8;
    set_up_colour_pairs();
}

struct curses_look {
    attr_t attrs;
    short pair;
    bool blank;
};

curses_look look_of(unsigned char attr) {
    if (!colour_output)
        return {pc_mono_attributes(attr), 0, false};
    cell_look look = pc_cell_look(attr, foregrounds);
    return {look.bold ? A_BOLD : A_NORMAL, static_cast<short>(look.pair), look.blank};
}

void draw_unicode_cell(int row, int col, unsigned char ch, const curses_look& look) {
    wchar_t text[2] = {static_cast<wchar_t>(look.blank ? L' ' : cp437_to_unicode(ch)), L'\0'};
    cchar_t cell;
    setcchar(&cell, text, look.attrs, look.pair, nullptr);
    mvadd_wch(row, col, &cell);
}

chtype line_drawing(line_piece piece) {
    switch (piece) {
    case line_vertical: return ACS_VLINE;
    case line_horizontal: return ACS_HLINE;
    case line_upper_left: return ACS_ULCORNER;
    case line_upper_right: return ACS_URCORNER;
    case line_lower_left: return ACS_LLCORNER;
    case line_lower_right: return ACS_LRCORNER;
    case line_tee_right: return ACS_LTEE;
    case line_tee_left: return ACS_RTEE;
    case line_tee_down: return ACS_TTEE;
    case line_tee_up: return ACS_BTEE;
    case line_cross: return ACS_PLUS;
    case line_block: return ACS_BLOCK;
    case line_shade: return ACS_CKBOARD;
    default: return 0;
    }
}

void draw_plain_cell(int row, int col, unsigned char ch, const curses_look& look) {
    chtype glyph = look.blank ? ' ' : line_drawing(cp437_line_piece(ch));
    if (!glyph)
        glyph = static_cast<unsigned char>(cp437_ascii(ch));
    mvaddch(row, col, glyph | look.attrs | COLOR_PAIR(look.pair));
}

int shown_rows() {
    return LINES < screen_rows ? LINES : screen_rows;
}

void place_cursor(const screen_model* screen, int first_row) {
    int row = screen->cursor_row - first_row;
    int col = screen->cursor_col;
    row = row < 0 ? 0 : row >= shown_rows() ? shown_rows() - 1 : row;
    col = col < 0 ? 0 : col >= screen_cols ? screen_cols - 1 : col;
    move(row, col);
}

void draw_model(const screen_model* screen) {
    int first_row = view_first_row(screen, LINES);
    for (int line = 0; line < shown_rows(); ++line)
        for (int col = 0; col < screen_cols; ++col) {
            const screen_cell& cell = screen->cells[first_row + line][col];
            curses_look look = look_of(cell.attr);
            if (unicode_output)
                draw_unicode_cell(line, col, cell.ch, look);
            else
                draw_plain_cell(line, col, cell.ch, look);
        }
    place_cursor(screen, first_row);
}

// In the terminal's own colours, each line cut to its width.
void draw_size_notice() {
    erase();
    std::string lines[2] = {
        "Make the terminal at least " + std::to_string(view_min_cols) + "x" +
            std::to_string(view_min_lines),
        "(it is " + std::to_string(COLS) + "x" + std::to_string(LINES) + " now).",
    };
    for (int i = 0; i < 2 && i < LINES; ++i)
        mvaddnstr(i, 0, lines[i].c_str(), COLS);
    move(0, 0);
}

void present(const screen_model* screen) {
    if (view_too_small(COLS, LINES))
        draw_size_notice();
    else
        draw_model(screen);
    refresh();
}

}  // namespace

void renderer_start() {
    unicode_output = utf8_locale();
    set_up_colours();
    set_present_hook(present);
}

void renderer_stop() {
    set_present_hook(nullptr);
}

void renderer_resize() {
    // Whatever the terminal did with its contents on the resize is unknown:
    // the whole screen is drawn anew.
    clear();
    present(active_screen());
}

bool renderer_too_small() {
    return view_too_small(COLS, LINES);
}
