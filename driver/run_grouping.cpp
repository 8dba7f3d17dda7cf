/*
 * Lends the grouping of files a display and a stop question through the callbacks of a watch, and
 * hands back the notice that sums up the result. The watch holds the run_grouping itself as its
 * context, which is how show_grouping finds the copy window. group_for_the_run sets these
 * callbacks, so it comes before watch_the_next_choice, which just starts the watch again with a
 * new count of files.
 */
#include "driver/run_grouping.h"

#include <cstring>

#include "driver/copy_window.h"
#include "driver/plan.h"
#include "fitting/grouping.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/terminal/terminal.h"

namespace {

constexpr int escape_key = 27;

void show_grouping(void* context, int files, int bins, int lower_bound) {
    auto* grouping = static_cast<run_grouping*>(context);
    copy_notice notice = notice_grouping(files, bins, lower_bound);
    copy_window_notice(grouping->copy_win, notice.line1, notice.line2);
    screen_present();
}

// Keys typed while the files are grouped are read here: Q or Esc ends the
// grouping, any other is dropped. A signal ends the run as it would at a
// prompt.
bool grouping_stop_asked(void*) {
    if (termination_signal_pending())
        end_on_signal();
    int key = con_key_typed();
    return key == 'q' || key == 'Q' || key == escape_key;
}

}  // namespace

copy_notice group_for_the_run(run_grouping* grouping, WINDOWPTR copy_win, int drive,
                              int16* file_index, FILE_INFO* filelist,
                              const FILE_ORIGIN* file_origin, int16* misc_data) {
    grouping->copy_win = copy_win;
    grouping->watch.show = grouping->no_screen ? show_grouping_on_stderr : show_grouping;
    grouping->watch.stop_asked = grouping_stop_asked;
    grouping->watch.context = grouping;
    if (misc_data[group_option] != 1)
        return {};
    // The planning and the grouping below are given misc_data itself, so that the files are
    // grouped against an empty diskette's figures. This copy of all 19 slots brings the caller's
    // figures back after either branch; without it the copy could go on with the empty diskette's.
    int16 slots[misc_slot_count];
    std::memcpy(slots, misc_data, sizeof slots);
    copy_notice notice;
    if (plan_empty_diskette(drive, misc_data)) {
        watch_grouping(&grouping->watch, misc_data[files_left]);
        group_figures figures = group_files(file_index, filelist, file_origin, misc_data,
                                            watched_budget(&grouping->watch, pack_full_work));
        notice = notice_grouped(figures.diskettes, figures.lower_bound,
                                grouping_stop_words(grouping->watch));
    } else {
        forget_groups();
    }
    std::memcpy(misc_data, slots, sizeof slots);
    return notice;
}

void watch_the_next_choice(run_grouping* grouping, int16 files_left) {
    watch_grouping(&grouping->watch, files_left);
}
