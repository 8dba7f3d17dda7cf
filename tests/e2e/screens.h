// The screen as it must look: the cells a test wants, built from windows
// and texts as the program draws them, and compared with what the emulator
// shows, with a listing of the cells that differ when they do not match.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace screens {

struct window_shape {
    int row;  // the border's upper-left corner
    int col;
    int width;  // the interior
    int height;
    int attr;
    int battr;
    const char* title;
};

struct wanted_cell {
    int row;
    int col;
    uint32_t ch;
    int attr;
};

// The cells a screen must hold; cells not named are not looked at. Texts
// are compared before borders and blanks, since they are what changes from
// one moment to the next and so tell a wrong screen soonest.
struct screen_want {
    struct slot {
        bool set = false;
        bool text = false;
        uint32_t ch = ' ';
        int attr = 0;
    };
    slot cells[25][80];
};

inline void want_cell(screen_want* s, int row, int col, uint32_t ch, int attr, bool text) {
    if (row < 0 || row >= 25 || col < 0 || col >= 80)
        return;
    s->cells[row][col] = {true, text, ch, attr};
}

// A double-line border around blanks, the title centred on the top border.
inline void want_window(screen_want* s, const window_shape& w) {
    int bottom = w.row + w.height + 1;
    int right = w.col + w.width + 1;
    for (int row = w.row; row <= bottom; ++row)
        for (int col = w.col; col <= right; ++col) {
            bool top_or_bottom = row == w.row || row == bottom;
            bool side = col == w.col || col == right;
            uint32_t ch = U' ';
            if (top_or_bottom && side)
                ch = row == w.row ? (col == w.col ? 0x2554 : 0x2557)
                                  : (col == w.col ? 0x255A : 0x255D);
            else if (top_or_bottom)
                ch = 0x2550;
            else if (side)
                ch = 0x2551;
            want_cell(s, row, col, ch, top_or_bottom || side ? w.battr : w.attr, false);
        }
    int length = static_cast<int>(std::strlen(w.title));
    int first = w.col + 1 + (w.width - length) / 2;
    for (int i = 0; i < length; ++i)
        want_cell(s, w.row, first + i, static_cast<unsigned char>(w.title[i]), w.battr, true);
}

// Text at an interior position, cut at the interior's right edge.
inline void want_text(screen_want* s, const window_shape& w, int row, int col,
                      const std::string& text, int attr) {
    for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < w.width; ++i)
        want_cell(s, w.row + 1 + row, w.col + 1 + col + static_cast<int>(i),
                  static_cast<unsigned char>(text[i]), attr, true);
}

// The screen as a terminal of `rows` lines shows it from model row
// first_row on: the wanted cells move up, those that are not shown go.
inline screen_want shown_from(const screen_want& s, int first_row, int rows) {
    screen_want shown;
    for (int row = 0; row < rows && first_row + row < 25; ++row)
        for (int col = 0; col < 80; ++col)
            shown.cells[row][col] = s.cells[first_row + row][col];
    return shown;
}

// The wanted cells in the order they are compared.
inline std::vector<wanted_cell> cells_of(const screen_want& s) {
    std::vector<wanted_cell> texts;
    std::vector<wanted_cell> rest;
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            const auto& slot = s.cells[row][col];
            if (slot.set)
                (slot.text ? texts : rest).push_back({row, col, slot.ch, slot.attr});
        }
    texts.insert(texts.end(), rest.begin(), rest.end());
    return texts;
}

inline bool screen_matches(terminal_program* p, const std::vector<wanted_cell>& cells) {
    for (const auto& want : cells) {
        cell_info got = read_cell(p, want.row, want.col);
        if (got.ch != want.ch || got.attribute != want.attr)
            return false;
    }
    return true;
}

inline std::string describe_cell(uint32_t ch, int attr) {
    char text[48];
    std::snprintf(text, sizeof text, "U+%04X '%s' attr %s%02X", ch, utf8(ch).c_str(),
                  attr < 0 ? "-" : "0x", attr < 0 ? 0 : attr);
    return text;
}

// The cells that differ, at most twenty of them.
inline std::string screen_differences(terminal_program* p, const std::vector<wanted_cell>& cells) {
    std::string listing;
    int count = 0;
    for (const auto& want : cells) {
        cell_info got = read_cell(p, want.row, want.col);
        if (got.ch == want.ch && got.attribute == want.attr)
            continue;
        if (++count <= 20)
            listing += "  row " + std::to_string(want.row) + " col " + std::to_string(want.col) +
                       ": got " + describe_cell(got.ch, got.attribute) + ", want " +
                       describe_cell(want.ch, want.attr) + "\n";
    }
    if (count > 20)
        listing += "  and " + std::to_string(count - 20) + " more\n";
    return listing;
}

// The characters of cells in a row, as UTF-8.
inline std::string cells_text(terminal_program* p, int row, int col, int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
        text += utf8(read_cell(p, row, col + i).ch);
    return text;
}

// Waits until the live screen holds the cells.
inline ::testing::AssertionResult wait_for_screen(terminal_program* p, const screen_want& wanted,
                                                  const std::string& name,
                                                  int timeout_ms = default_timeout_ms) {
    std::vector<wanted_cell> cells = cells_of(wanted);
    ::testing::AssertionResult shown =
        wait_for(p, [&] { return screen_matches(p, cells); }, "waiting for " + name, timeout_ms);
    if (!shown)
        shown << "cells that differ:\n" << screen_differences(p, cells);
    return shown;
}

// The main menu window and its texts, as every run first shows them.
const window_shape main_menu_window = {0, 0, 78, 23, 0x17, 0x34, " VELMORA Main Menu"};

inline screen_want main_menu_screen() {
    screen_want s;
    want_window(&s, main_menu_window);
    const struct {
        int row;
        const char* text;
    } texts[] = {{4, "1. Change Options"},
                 {6, "2. Change File Specs to Copy"},
                 {8, "3. Begin Copy"},
                 {10, "4. Exit."},
                 {13, "Please enter your choice."}};
    for (const auto& t : texts)
        want_text(&s, main_menu_window, t.row, 24, t.text, 0x17);
    return s;
}

}  // namespace screens
