// How a window over the main menu that cannot be opened ends the run; the
// options window and the file specs form share it.
#pragma once

#include "platform/screen/wn.h"

// The main menu is taken down, the kit left as it is, "Unable to open
// window." written, and the status is 0.
[[noreturn]] void menu_window_failed(WINDOWPTR main_win);
