// The grouping of a run ("Group files before copy") under its watch: its
// progress on the copy window's notice rows, Q or Esc to end it early with
// the best groups found, a signal to end the run at once.
#pragma once

#include "driver/copy_notice.h"
#include "driver/grouping_watch.h"
#include "driver/state.h"
#include "platform/screen/wn.h"

struct run_grouping {
    grouping_watch watch;
    WINDOWPTR copy_win;
    bool no_screen;  // a run without a screen: the progress goes to standard error
};

// With G on, groups the remaining files for the empty diskette of the run
// in `drive` and returns the notice that tells how; otherwise, or where
// the drive's format is not known, forgets any groups and returns none.
// misc_data is left as it was found. `grouping` must live as long as the
// groups: a later grouping, after a failed copy, is watched by it too.
copy_notice group_for_the_run(run_grouping* grouping, WINDOWPTR copy_win, int drive,
                              int16* file_index, FILE_INFO* filelist,
                              const FILE_ORIGIN* file_origin, int16* misc_data);

// The watch's clock started again before a diskette's choice, which may
// group the files left again.
void watch_the_next_choice(run_grouping* grouping, int16 files_left);
