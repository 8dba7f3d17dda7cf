// The key loop behind the main menu, and the windows it opens.
#pragma once

#include "driver/state.h"
#include "platform/screen/wn.h"

// Reads menu keys until one ends the menu and returns it: "3", "4", or any
// key with a higher code. "1" runs the options window; keys below "4" that
// are not "1", "2" or "3" are ignored. With menu_skipped set no key is read
// and "4" is returned.
char velwin(int16* misc_data, file_spec_entry* file_spec, WINDOWPTR main_win);

// The options window: six on/off options switched by their letter until "X".
void options_window(int16* misc_data, WINDOWPTR main_win);
