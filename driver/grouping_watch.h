// A grouping watched while it works. Its budget counts work, so that the
// same files give the same groups on any machine; the watch adds what no
// count can: a clock that ends it after grouping_guard_ms whatever the
// budget, its progress shown once it takes longer than
// grouping_shown_after_ms, and the user's stop where keys are read.
#pragma once

#include <string>

#include "fitting/bin_packing.h"

constexpr long long grouping_guard_ms = 2000;
constexpr long long grouping_shown_after_ms = 200;
constexpr long long grouping_shown_every_ms = 100;

struct grouping_watch {
    int files;
    long long started_ms;
    long long next_show_ms;
    // The tests' stand-in for a slow machine: a pause at every look
    // (VELMORA_TEST_GROUPING_PAUSE_MS), 0 otherwise.
    int test_pause_ms;
    bool timed_out;  // the clock ended it
    bool stopped;    // the user ended it
    // Shows how far it is; null where nothing is shown.
    void (*show)(void* context, int files, int bins, int lower_bound);
    // Whether the user asks it to stop now; null where no keys are read.
    // May end the program itself (a signal).
    bool (*stop_asked)(void* context);
    void* context;
};

// A fresh watch for a grouping of `files` files, its clock started now.
void watch_grouping(grouping_watch* watch, int files);
// The budget of `work` steps under the watch, which must outlive it.
PACK_BUDGET watched_budget(grouping_watch* watch, long work);

// What the progress says: "Grouping 255 files" and the best so far ("best
// so far 12 diskettes (at least 11)", "" before there is one).
std::string grouping_progress_head(int files);
std::string grouping_progress_best(int files, int bins, int lower_bound);
// The progress where no screen shows it (the plan, a run without a
// screen): a line on standard error when it is a terminal, made with the
// two above; con_progress("") takes it away.
void show_grouping_on_stderr(void* context, int files, int bins, int lower_bound);
// How a grouping that ended early ended, for the notice and the plan:
// "stopped after 2 s", "stopped by a key", or "" when it was not ended.
std::string grouping_stop_words(const grouping_watch& watch);
