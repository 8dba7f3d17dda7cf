// What the parts of the solver share: the files of one packing, sorted
// from the largest down, and the meter of the work done on them. The
// solver works on one packing at a time, in static storage.
#pragma once

#include "fitting/bin_packing.h"

constexpr int pack_no_limit = 1 << 30;

struct pack_input {
    int count;           // files that fit an empty bin
    int room;
    int entry_room;      // pack_no_limit where no bin can run out of entries
    int file[table_size];     // the caller's file numbers, largest first
    int cost[table_size];
    int entries[table_size];  // 0 for all where the entries never bind
    // 1 to name_count by the caller's classes above 0, 0 for none.
    int name[table_size];
    int name_count;
};

extern pack_input pack_in;

// Sorts the files that fit an empty bin into pack_in.
void load_pack_input(const PACK_FILES& files);

// The work of the current packing, counted in the solver's innermost
// steps, and what the caller's go_on said.
struct pack_meter {
    long used;
    long limit;
    long next_poll;
    const PACK_BUDGET* budget;
    int best_bins;    // for go_on
    int best_bound;
    bool spent;       // the work ran out, or go_on said stop
    bool stopped;     // go_on said stop
};

extern pack_meter meter;

void start_meter(const PACK_BUDGET* budget);
bool take_steps(long steps);
void poll_go_on();

// Steps of work that are done whatever the budget (the bounds, the
// packings that every answer starts from): counted, and go_on asked as
// often as anywhere else.
inline void count_steps(long steps) {
    meter.used += steps;
    if (meter.used >= meter.next_poll)
        poll_go_on();
}

// Asked before `steps` steps of work: false, and from then on always
// false, once they would pass the budget or go_on says stop; the caller
// then leaves them undone.
inline bool spend(long steps) {
    if (meter.used + steps >= meter.next_poll || meter.used + steps > meter.limit || meter.spent)
        return take_steps(steps);
    meter.used += steps;
    return true;
}
