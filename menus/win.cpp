/*
 * Turns keys into changes of misc_data and file_spec while the main menu is up. velwin loops over
 * keys and hands control to the options window or the specs form, each of which comes back to the
 * loop, until a key ends the menu. The options window works from one table, which decides both
 * what is drawn and which key flips which slot of misc_data, so a new option needs a row there and
 * a free screen line.
 */
#include "menus/win.h"

#include "driver/windows.h"
#include "menus/menu_failure.h"
#include "menus/specs_form.h"
#include "platform/screen/keys.h"
#include "platform/terminal/console.h"

namespace {

constexpr unsigned hilite = 0x30;
constexpr unsigned options_text = options_window_spec.text_attr;

struct option_row {
    int row;
    char key;
    const char* label;
    int slot;
};

// Keys must be capitals, because the typed key is folded before the lookup ('t', 0x74, becomes
// 'T', 0x54), and none may be X, which closes the window before the table is searched.
const option_row option_rows[] = {
    {3, 'D', "Delete files on diskette", delete_option},
    {4, 'E', "Erase files after copy", erase_option},
    {5, 'G', "Group files before copy", group_option},
    {6, 'L', "Label diskettes", label_option},
    {7, 'T', "Track activity to disk", track_option},
    {8, 'V', "Verify copy", verify_option},
};

// Highlights the word that names the option's state: only 1 is ON.
void draw_option_state(WINDOWPTR opts_win, const option_row& option, int16 value) {
    bool on = value == 1;
    wn_putsa(opts_win, option.row, 2, "ON", on ? hilite : options_text);
    wn_putsa(opts_win, option.row, 6, "OFF", on ? options_text : hilite);
}

void draw_options(WINDOWPTR opts_win, const int16* misc_data) {
    for (const auto& option : option_rows)
        wn_putsa(opts_win, option.row, 5, "/", options_text);
    for (const auto& option : option_rows)
        wn_putsa(opts_win, option.row, 11, option.label, options_text);
    wn_putsa(opts_win, 10, 11, "X to exit", options_text);
    // Drawn after the labels, over their first letter in column 11, so each label has to begin
    // with its own key.
    for (const auto& option : option_rows) {
        const char key[2] = {option.key, '\0'};
        wn_putsa(opts_win, option.row, 11, key, hilite);
    }
    for (const auto& option : option_rows)
        draw_option_state(opts_win, option, misc_data[option.slot]);
}

const option_row* option_for_key(int choice) {
    for (const auto& option : option_rows)
        if (option.key == choice)
            return &option;
    return nullptr;
}

}  // namespace

void options_window(int16* misc_data, WINDOWPTR main_win) {
    WINDOWPTR opts_win = open_window(options_window_spec);
    if (!opts_win)
        menu_window_failed(main_win);
    draw_options(opts_win, misc_data);
    for (;;) {
        // Clearing bit 5 folds lower case onto capitals; it also makes the
        // scan codes of some extended keys act as letters, as they always have.
        int choice = con_getch() & 0xDF;
        if (choice == 'X') {
            wn_close(opts_win);
            return;
        }
        const option_row* option = option_for_key(choice);
        if (!option)
            continue;
        int16& slot = misc_data[option->slot];
        // Any value but 1 counts as off: a slot holding 5 shows OFF, and the first press makes it
        // 1.
        slot = slot == 1 ? 0 : 1;
        draw_option_state(opts_win, *option, slot);
    }
}

char velwin(int16* misc_data, file_spec_entry* file_spec, WINDOWPTR main_win) {
    for (;;) {
        int main_choice = misc_data[menu_skipped] ? '4' : con_getch();
        if (main_choice == '1')
            options_window(misc_data, main_win);
        else if (main_choice == '2')
            file_specs_form(file_spec, main_win);
        else if (main_choice == '3')
            return '3';
        // After a window closes, main_choice is still '1' or '2', below '4', so the loop reads on.
        // Enter (13) is ignored the same way, while 'a' (97) is returned.
        if (main_choice >= '4')
            return static_cast<char>(main_choice);
    }
}
