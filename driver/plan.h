// velmora --plan: which files a run would put onto which diskette, for
// empty diskettes of the drive's format, printed without a terminal and
// without touching any drive.
#pragma once

#include <cstdio>
#include <vector>

#include "driver/resume.h"
#include "driver/state.h"

// format_kb: the --format given, 0 for the drive's own. `earlier`: what
// an earlier run copied (--resume), or null. `volume_name`: VOLUME of
// velmora.def, for the labels of "Label diskettes". Returns the status.
int plan_run(int16* misc_data, file_spec_entry* file_spec, FILE_INFO* filelist,
             FILE_ORIGIN* file_origin, int16* file_index, int16* copy_list, int16* total_files,
             int format_kb, const earlier_run* earlier, std::FILE* out,
             const char* volume_name = nullptr);
