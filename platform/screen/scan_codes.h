// PC scan codes of the keys without a character: after the byte 0, the
// console gives one of these. The key decoder makes them, the form and
// the menus read them.
#pragma once

constexpr unsigned char scan_ctrl_at = 0x03;  // Ctrl-@ gives 0 and then 3 on the PC
constexpr unsigned char scan_back_tab = 0x0F;
constexpr unsigned char scan_f1 = 0x3B;
constexpr unsigned char scan_f6 = 0x40;
constexpr unsigned char scan_home = 0x47;
constexpr unsigned char scan_up = 0x48;
constexpr unsigned char scan_page_up = 0x49;
constexpr unsigned char scan_left = 0x4B;
constexpr unsigned char scan_right = 0x4D;
constexpr unsigned char scan_end = 0x4F;
constexpr unsigned char scan_down = 0x50;
constexpr unsigned char scan_page_down = 0x51;
constexpr unsigned char scan_insert = 0x52;
constexpr unsigned char scan_delete = 0x53;
constexpr unsigned char scan_ctrl_left = 0x73;
constexpr unsigned char scan_ctrl_right = 0x74;
constexpr unsigned char scan_alt_1 = 0x78;    // Alt+1 to Alt+9 run on from here
constexpr unsigned char scan_alt_0 = 0x81;
constexpr unsigned char scan_f11 = 0x85;
constexpr unsigned char scan_f12 = 0x86;
