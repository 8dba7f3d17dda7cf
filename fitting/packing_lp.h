// The bound of the linear relaxation of the set-partitioning model, by
// column generation, and a packing by diving into it: the columns of the
// largest values are fixed one by one, and the rest solved again.
#pragma once

struct lp_answer {
    int lower_bound;  // no packing uses fewer bins; 0 where none was found
    int bins;         // of the packing in bin_of; 0 where the dive found none better
};

// For pack_in, whose best packing so far has `best` bins: stops where the
// budget ends, and dives only for a packing of fewer than `best` bins.
// Costs no work, and gives {0, 0}, where the entries bind or no file has
// clusters.
lp_answer bound_and_dive(int best, int* bin_of);
