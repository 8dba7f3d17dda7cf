/*
 * Tracks the current screen model and passes it to the installed hook for display. current_screen
 * starts at the program's own model and never becomes null, so users of active_screen need no
 * check. Only pointers are stored, so an installed model must outlive its use here.
 */
#include "platform/screen/screen.h"

#include <cstdio>

namespace {
screen_model program_screen;
screen_model* current_screen = &program_screen;
present_function present_hook = nullptr;
pause_function pause_hook = nullptr;

bool on_screen(int row, int col) {
    return row >= 0 && row < screen_rows && col >= 0 && col < screen_cols;
}
}  // namespace

screen_model* active_screen() {
    return current_screen;
}

void set_active_screen(screen_model* screen) {
    current_screen = screen ? screen : &program_screen;
}

void screen_clear(screen_model* screen) {
    for (auto& row : screen->cells)
        for (auto& cell : row)
            cell = {' ', blank_attribute};
    screen->cursor_row = 0;
    screen->cursor_col = 0;
}

void screen_put(screen_model* screen, int row, int col, unsigned char ch, unsigned char attr) {
    if (on_screen(row, col))
        screen->cells[row][col] = {ch, attr};
}

void set_present_hook(present_function present) {
    present_hook = present;
}

void screen_present() {
    if (present_hook)
        present_hook(current_screen);
}

void set_pause_hook(pause_function pause) {
    pause_hook = pause;
}

void present_pause(int milliseconds) {
    if (pause_hook)
        pause_hook(milliseconds);
}

std::string screen_text_row(const screen_model* screen, int row) {
    std::string text;
    // The row is not checked here, unlike in screen_put: it must be 0 to 24.
    for (const auto& cell : screen->cells[row])
        text += static_cast<char>(cell.ch);
    return text;
}

std::string screen_attr_row(const screen_model* screen, int row) {
    std::string attrs;
    // Room for two digits and the closing zero. Attribute 7 gives "07", so column c starts at
    // character 2 * c.
    char hex[3];
    for (const auto& cell : screen->cells[row]) {
        std::snprintf(hex, sizeof hex, "%02X", cell.attr);
        attrs += hex;
    }
    return attrs;
}
