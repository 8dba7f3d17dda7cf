// The bound of the linear relaxation of the set-partitioning model, by
// column generation, and a packing by diving into it: the columns of the
// largest values are fixed one by one, and the rest solved again.
#pragma once

struct lp_answer {
    int lower_bound;  // no packing uses fewer bins; 0 where none was found
    // Of the packing in bin_of: fewer than `best` where a dive found one;
    // else as many where the dive that came furthest, its files left
    // first-fit, comes to that, a start for the swaps; else 0.
    int bins;
};

// For pack_in, whose best packing so far (in bin_of) has `best` bins:
// stops where the budget ends, and dives only for a packing of fewer than
// `best` bins.
// Where the entries bind, the pricing keeps to the clusters and its
// columns are then cut to the entries: the bound still holds, but may
// stay below the relaxation's.
lp_answer bound_and_dive(int best, int* bin_of);
