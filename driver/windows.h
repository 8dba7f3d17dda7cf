// Every window of the program in one table: where it stands, how large its
// interior is, its colours and its title. The code that fills a window
// takes its shape from here.
#pragma once

#include "platform/screen/wn.h"

struct window_spec {
    int page;  // 800: the growing box; 0: at once
    int row;   // the border's upper-left corner on the 80x25 screen
    int col;
    int width;  // of the interior
    int height;
    unsigned text_attr;
    unsigned border_attr;
    const char* title;
};

constexpr window_spec main_menu_window = {800, 0, 0, 78, 23, 0x17, 0x34, " VELMORA Main Menu"};
constexpr window_spec options_window_spec = {800, 3, 10, 60, 13, 0x70, 0x60,
                                             "VELMORA Options Menu"};
constexpr window_spec specs_form_window = {800, 5, 25, 28, 12, 0x40, 0x30, "File Specs"};
constexpr window_spec copy_window_spec = {800, 3, 8, 60, 17, 0x17, 0x4F, "Copy Menu"};
constexpr window_spec drive_spec_window = {800, 19, 25, 24, 3, 0x40, 0x30, "Drive Spec"};
constexpr window_spec floppy_request_window = {0, 18, 15, 47, 4, 0x40, 0x30, "Floppy Request"};

// Opens the window and writes its title; null when it cannot be opened.
WINDOWPTR open_window(const window_spec& spec);
