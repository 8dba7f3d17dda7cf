/*
 * Prepares a run's tables and takes the user through the main menu. set_start_values fills the
 * caller's record and tables in place; main_menu then reads menu_skipped from that record, so the
 * slot must be set between the two calls to have effect.
 */
#include "driver/startup.h"

#include <cstring>

#include "driver/windows.h"
#include "menus/win.h"
#include "platform/screen/wn.h"
#include "platform/terminal/console.h"

namespace {

struct menu_text {
    int row;
    const char* text;
};

const menu_text main_menu_texts[] = {
    {4, "1. Change Options"},
    {6, "2. Change File Specs to Copy"},
    {8, "3. Begin Copy"},
    {10, "4. Exit."},
    {13, "Please enter your choice."},
};

constexpr int main_menu_column = 24;

WINDOWPTR open_main_menu() {
    WINDOWPTR main_win = open_window(main_menu_window);
    // Without its window the menu cannot be shown, so the run ends with status 1.
    if (!main_win)
        end_program(1);
    for (const auto& line : main_menu_texts)
        wn_puts(main_win, line.row, main_menu_column, line.text);
    return main_win;
}

}  // namespace

void set_start_values(int16* misc_data, file_spec_entry* file_spec, FILE_INFO* filelist,
                      int16* file_index, int16* copy_list) {
    // The parameters are bare pointers, so the sizes come from the constants of state.h. Clearing
    // precedes the values set below, which it would otherwise wipe.
    std::memset(file_spec, 0, sizeof(file_spec_entry) * file_spec_count_max);
    std::strcpy(file_spec[0], "*.zip");
    std::memset(misc_data, 0, sizeof(int16) * misc_slot_count);
    misc_data[unit_bytes] = 512;
    misc_data[drive_letter] = 'A';
    std::memset(filelist, 0, sizeof(FILE_INFO) * table_size);
    std::memset(file_index, 0, sizeof(int16) * table_size);
    std::memset(copy_list, 0, sizeof(int16) * table_size);
}

void main_menu(int16* misc_data, file_spec_entry* file_spec) {
    clrscr();
    wn_init();
    WINDOWPTR main_win = open_main_menu();
    // velwin is not called here, so no key is awaited.
    if (misc_data[menu_skipped])
        return;  // the main menu stays under the copy's windows to the end
    int16 win_return = static_cast<signed char>(velwin(misc_data, file_spec, main_win));
    // Closed before the choice is looked at, so both going on and leaving find it gone.
    wn_close(main_win);
    if (win_return == '4') {
        wn_exit();
        end_program(0);
    }
}
