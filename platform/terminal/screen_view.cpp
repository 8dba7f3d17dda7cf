/*
 * Judges whether a terminal can show the screen model and, when it is a line short, uses the
 * cursor and the text in the outer rows to choose which row to drop.
 */
#include "platform/terminal/screen_view.h"

#include "platform/terminal/cp437.h"

namespace {

bool is_text(unsigned char ch) {
    // 0 and 0xFF count as blanks too, since code page 437 shows both as empty cells.
    return ch != ' ' && ch != 0 && ch != 0xFF && cp437_line_piece(ch) == line_none;
}

}  // namespace

bool view_too_small(int width, int height) {
    return width < view_min_cols || height < view_min_lines;
}

bool view_row_has_text(const screen_model* screen, int row) {
    for (int col = 0; col < screen_cols; ++col)
        if (is_text(screen->cells[row][col].ch))
            return true;
    return false;
}

int view_first_row(const screen_model* screen, int height) {
    if (height >= screen_rows)
        return 0;
    int bottom = screen_rows - 1;
    bool bottom_needed = screen->cursor_row == bottom ||
                         (view_row_has_text(screen, bottom) && !view_row_has_text(screen, 0));
    // With 24 lines this is 25 - 24 = 1, so rows 1 to 24 show; callers rule out smaller heights
    // with view_too_small(), or more than the top row would be skipped.
    return bottom_needed ? screen_rows - height : 0;
}
