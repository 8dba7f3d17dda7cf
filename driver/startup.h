// The first stage of a run: the start values, and the main menu.
#pragma once

#include "driver/state.h"

// The start values of a run: the single spec "*.zip", every slot 0 but
// unit_bytes (512) and drive_letter ("A"), and zero-filled tables.
void set_start_values(int16* misc_data, file_spec_entry* file_spec, FILE_INFO* filelist,
                      int16* file_index, int16* copy_list);

// Clears the screen, starts the window kit, draws the main menu and runs its
// keys. Returns when the copy is to begin, with the main menu closed (or
// still shown when menu_skipped is set); "4" and a main menu that cannot be
// opened end the run here.
void main_menu(int16* misc_data, file_spec_entry* file_spec);
