// VELMORA's own files in the current directory: velmora.def, which it
// reads, and velmora.out, velmora.cat and velmora.bb, which it writes while
// the run goes on. A spec may match them like any other file and they are
// copied, but none of them is the file that was listed for long (the log
// grows, velmora.bb is made anew after each copy): each is taken as it
// stands when its copy starts, and none is ever erased after its copy,
// since the run still reads or writes it.
#pragma once

#include "driver/state.h"

// Marks the listed files that are one of the four (by device and inode,
// whatever name a spec found them by) in file_origin[1..total_files].
void mark_own_files(FILE_ORIGIN* file_origin, int16 total_files);

// Why E keeps an own file, for the report.
extern const char own_file_kept[];
