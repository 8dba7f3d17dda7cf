// The second half of a run: the copy window, the output drive, the file
// list, and the diskette loop until every file is placed or the user quits.
#pragma once

#include <vector>

#include "driver/resume.h"
#include "driver/state.h"

// Never returns: the run ends here, normally with status 0.
// `earlier`: what an earlier run copied (--resume), which counts as
// copied; null for a run of its own. `volume_name`: VOLUME of velmora.def,
// the name "Label diskettes" gives the diskettes (null or empty: the
// current directory's).
[[noreturn]] void copy_run(int16* misc_data, file_spec_entry* file_spec, FILE_INFO* filelist,
                           FILE_ORIGIN* file_origin, int16* file_index, int16* copy_list,
                           int16* total_files, const earlier_run* earlier = nullptr,
                           const char* volume_name = nullptr);
