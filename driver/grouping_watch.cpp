#include "driver/grouping_watch.h"

#include <cstdlib>

#include "platform/dos/elapsed_time.h"
#include "platform/dos/visible_text.h"
#include "platform/terminal/console.h"

namespace {

bool watch_goes_on(void* context, int bins, int lower_bound) {
    auto* watch = static_cast<grouping_watch*>(context);
    if (watch->test_pause_ms > 0)
        sleep_ms(watch->test_pause_ms);
    if (watch->stop_asked && watch->stop_asked(watch->context)) {
        watch->stopped = true;
        return false;
    }
    long long now = monotonic_ms();
    if (now - watch->started_ms >= grouping_guard_ms) {
        watch->timed_out = true;
        return false;
    }
    if (watch->show && now >= watch->next_show_ms) {
        watch->show(watch->context, watch->files, bins, lower_bound);
        watch->next_show_ms = now + grouping_shown_every_ms;
    }
    return true;
}

}  // namespace

void watch_grouping(grouping_watch* watch, int files) {
    watch->files = files;
    watch->started_ms = monotonic_ms();
    watch->next_show_ms = watch->started_ms + grouping_shown_after_ms;
    watch->timed_out = false;
    const char* pause = std::getenv("VELMORA_TEST_GROUPING_PAUSE_MS");
    watch->test_pause_ms = pause ? std::atoi(pause) : 0;
    watch->stopped = false;
}

PACK_BUDGET watched_budget(grouping_watch* watch, long work) {
    return {work, watch_goes_on, watch};
}

std::string grouping_progress_head(int files) {
    return "Grouping " + std::to_string(files) + (files == 1 ? " file" : " files");
}

std::string grouping_progress_best(int files, int bins, int lower_bound) {
    // Before a first packing, the solver's best is a diskette a file.
    if (bins >= files)
        return "";
    std::string best =
        "best so far " + std::to_string(bins) + (bins == 1 ? " diskette" : " diskettes");
    return lower_bound < bins ? best + " (at least " + std::to_string(lower_bound) + ")" : best;
}

std::string grouping_stop_words(const grouping_watch& watch) {
    if (watch.timed_out)
        return "stopped after " + std::to_string(grouping_guard_ms / 1000) + " s";
    if (watch.stopped)
        return "stopped by a key";
    return "";
}

void show_grouping_on_stderr(void*, int files, int bins, int lower_bound) {
    std::string best = grouping_progress_best(files, bins, lower_bound);
    con_progress(visible_text("velmora: grouping " + std::to_string(files) +
                              (files == 1 ? " file…" : " files…") +
                              (best.empty() ? "" : " " + best)));
}
