// Which part of the 80x25 screen model a terminal shows. The model stays
// 80x25 whatever the terminal; a terminal of 24 lines shows 24 of its rows,
// and a smaller one shows a notice of the size it needs instead.
#pragma once

#include "platform/screen/screen.h"

constexpr int view_min_cols = screen_cols;
constexpr int view_min_lines = screen_rows - 1;

// Whether a terminal of width x height is too small to show the screen.
bool view_too_small(int width, int height);

// The first model row the terminal shows on its first line. On 24 lines the
// top row is dropped when the bottom one is needed more: when the cursor is
// there (a prompt on the bottom line waits for its key), or when the bottom
// row holds text and the top row none. Otherwise the bottom row is dropped,
// which holds at most a bottom border.
int view_first_row(const screen_model* screen, int height);

// Whether a row holds any text: a character other than blanks and lines.
bool view_row_has_text(const screen_model* screen, int row);
