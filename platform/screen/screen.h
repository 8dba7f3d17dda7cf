// The in-memory 80x25 text screen: a PC character (code page 437) and a PC
// colour attribute per cell, and the cursor. Everything the program draws
// lands here first; the terminal renderer only ever shows this model, so the
// windows, menus and forms can be tested against it without a terminal.
#pragma once

#include <string>

constexpr int screen_rows = 25;
constexpr int screen_cols = 80;
constexpr unsigned char blank_attribute = 0x07;  // light grey on black

struct screen_cell {
    unsigned char ch;
    unsigned char attr;
};

struct screen_model {
    screen_cell cells[screen_rows][screen_cols];
    int cursor_row;
    int cursor_col;
};

// The screen that the kit, the console and the renderer work on. A fresh
// program has one of its own; tests install theirs.
screen_model* active_screen();
void set_active_screen(screen_model* screen);

// Blanks every cell in the blank attribute and homes the cursor.
void screen_clear(screen_model* screen);
// Writes one cell; positions off the screen are ignored.
void screen_put(screen_model* screen, int row, int col, unsigned char ch, unsigned char attr);

// Shows the active screen on whatever displays it (the terminal renderer),
// and does nothing when nothing does (tests). present_pause() is a short
// wait between the frames of an animation; it too does nothing in tests.
typedef void (*present_function)(const screen_model* screen);
void set_present_hook(present_function present);
void screen_present();
typedef void (*pause_function)(int milliseconds);
void set_pause_hook(pause_function pause);
void present_pause(int milliseconds);

// For golden screens in tests: a row's characters as one byte each, and a
// row's attributes as two hex digits each.
std::string screen_text_row(const screen_model* screen, int row);
std::string screen_attr_row(const screen_model* screen, int row);
