#include "menus/specs_form.h"

#include "driver/windows.h"
#include "menus/menu_failure.h"
#include "platform/screen/wn_form.h"

namespace {

constexpr unsigned field_atrib = 0x20;
constexpr int spec_length = file_spec_size - 1;

const char* const prompts[file_spec_count_max] = {
    "File 1: ", "File 2: ", "File 3: ", "File 4: ", "File 5: ", "File 6: ", "File 7: ", "File 8: ",
};

// Frees the form however file_specs_form is left: an ending of the program
// or a failing key source may unwind through wn_frmget, and nothing else
// knows the form. Its window needs no such care; the kit forgets open
// windows itself at wn_exit.
struct form_closer {
    WIFORM form;
    ~form_closer() { wn_frmcls(form); }
};

}  // namespace

void file_specs_form(file_spec_entry* file_spec, WINDOWPTR main_win) {
    WINDOWPTR file_spec_win = open_window(specs_form_window);
    if (!file_spec_win)
        menu_window_failed(main_win);
    // One record more than there are fields: the undefined last one ends the
    // form.
    WIFORM file_spec_form = wn_frmopn(file_spec_count_max + 1);
    if (!file_spec_form) {
        wn_close(file_spec_win);
        menu_window_failed(main_win);
    }
    form_closer closer{file_spec_form};
    for (int k = 0; k < file_spec_count_max; ++k)
        wn_gtext(wn_field_define, file_spec_form, k, file_spec_win, k + 2, 4, prompts[k], field_atrib, '_',
                 spec_length, file_spec[k], "", "");
    // Accepted or abandoned, what was stored in the fields stands.
    wn_frmget(file_spec_form);
    wn_frmcls(file_spec_form);
    closer.form = nullptr;
    wn_close(file_spec_win);
    for (int k = 0; k < file_spec_count_max; ++k)
        wn_sdelspc(file_spec[k], 3);
}
