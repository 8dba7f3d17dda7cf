/*
 * Closes the caller's menu window before the message is written and the run ends.
 */
#include "menus/menu_failure.h"

#include "platform/terminal/console.h"

void menu_window_failed(WINDOWPTR main_win) {
    wn_close(main_win);
    con_message("Unable to open window.");
    end_program(0);
}
