// The second half of a run: the copy window, the output drive, the file
// list, and the diskette loop until every file is placed or the user quits.
#pragma once

#include <string>
#include <vector>

#include "driver/resume.h"
#include "driver/state.h"

// How the run meets its user. With the screen, the Floppy Request waits
// for a key before each diskette. Without (--batch) nothing waits and no
// key is read: the diskettes must change themselves (an image set, or one
// image for a single diskette), the progress is a line on standard error,
// and a run that cannot go on alone ends with the report.
struct run_mode {
    bool no_screen;
    // "Delete files on diskette" was asked for on the command line: its
    // warnings, which nobody would read, count as answered.
    bool delete_given;
    bool erase_given;  // the same for "Erase files after copy"
};

// Never returns: the run ends here, normally with status 0.
// `earlier`: what an earlier run copied (--resume), which counts as
// copied; null for a run of its own. `volume_name`: VOLUME of velmora.def,
// the name "Label diskettes" gives the diskettes (null or empty: the
// current directory's).
[[noreturn]] void copy_run(int16* misc_data, file_spec_entry* file_spec, FILE_INFO* filelist,
                           FILE_ORIGIN* file_origin, int16* file_index, int16* copy_list,
                           int16* total_files, const earlier_run* earlier = nullptr,
                           const char* volume_name = nullptr, run_mode mode = {});

// Why a run without a screen cannot be made with these settings: no
// drive given (the Drive Spec prompt would ask), a drive that a run
// refuses or whose diskettes a person changes, "Delete files on diskette"
// or "Erase files after copy" on without --delete or --erase, or a
// catalogue the run could not add to (the first Floppy Request would
// warn of each). Empty when it can.
std::string no_screen_refusal(const int16* misc_data, const run_mode& mode);
