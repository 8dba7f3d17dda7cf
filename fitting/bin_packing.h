// Bin packing with two limits, clusters and root entries, and names that
// may not share a bin: the solver behind the grouping, on plain arrays, so
// that the grouping of a run, the plan, the bench and the tests call the
// same thing. Works in static storage: calls must not overlap.
#pragma once

#include "driver/state.h"

// The files to pack and the bins they go into.
struct PACK_FILES {
    int count;                // at most max_files
    const int16* cost;        // clusters, 0 to 32767
    const int16* entries;     // root entries, 1 or more
    // Files of one class above 0 may not share a bin (one name in two
    // folders, case twins); 0 is no class. Null: no file has a class.
    const int16* name_class;
    int room;                 // clusters of an empty bin
    int entry_room;           // root entries of an empty bin
};

// How long the solver may work. Work is counted in its innermost steps
// (every turn of every loop that can run long), so one budget gives one
// packing on every machine; the caller's go_on is the guard that no count
// can be: a clock, a signal, a key.
struct PACK_BUDGET {
    long work;
    // Asked every pack_poll_steps steps of work, in every part of the
    // solver, with the best count of bins so far and the best bound; false
    // ends the solver at once with the best packing and bound found. Null:
    // never asked.
    bool (*go_on)(void* context, int bins, int lower_bound);
    void* context;
};

// The work of a grouping: the worst set of up to 255 files found (of the
// bench's mixed family) takes under half a second on this kind of
// machine, and so, the work of every part being counted, does any other.
constexpr long pack_full_work = 500000000;
// A small slice of that, for the plan to tell whether grouping would need
// fewer diskettes: some 40 ms on the worst set.
constexpr long pack_plan_work = 40000000;
// Some 10 to 30 µs of work between two calls of go_on.
constexpr long pack_poll_steps = 1 << 14;

enum pack_ending : int16 {
    pack_proven,       // bins is the fewest possible
    pack_out_of_work,  // the budget's work was spent first
    pack_stopped,      // go_on ended it
};

struct PACKING {
    int16 bins;
    // No packing of the same files uses fewer bins; equal to bins when bins
    // is proven the fewest possible.
    int16 lower_bound;
    pack_ending ending;
    // The steps of work done: within the budget's, but for the few steps
    // of the bounds and the first packings, which every answer needs.
    long work;
    // By file: its bin, 1 to bins, or 0 for a file that fits no bin.
    int16 bin_of[table_size];
};

// The fewest bins the budget finds, and the best bound it proves; never
// more bins than best-fit decreasing. Bin 1 holds the largest file. A
// file that fits no empty bin is in no bin. The same files and budget
// (with a go_on that never says stop) always give the same packing.
void pack_fewest(const PACK_FILES& files, const PACK_BUDGET& budget, PACKING* out);

// Two classic packings on their own, for comparisons: the files from the
// largest down, each into the first bin (or the fullest bin) that has
// room for it and no file of its name.
void pack_first_fit_decreasing(const PACK_FILES& files, PACKING* out);
void pack_best_fit_decreasing(const PACK_FILES& files, PACKING* out);

// The bound pack_fewest starts from, before any search.
int packing_lower_bound(const PACK_FILES& files);
