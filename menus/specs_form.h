// The file specs form, run from the main menu on the key "2".
#pragma once

#include "driver/state.h"
#include "platform/screen/wn.h"

// Edits the eight specs of file_spec in place in a form over the main menu,
// then strips every spec of its outer blanks, whether the form was accepted
// or abandoned. A form window that cannot be opened, or a form that cannot
// be created, closes main_win and ends the run with status 0.
void file_specs_form(file_spec_entry* file_spec, WINDOWPTR main_win);
