// Packings of pack_in made in one pass or a few: the upper bounds that the
// search starts from. Each gives the count of bins and writes bin_of, by
// the sorted files, 1 on.
#pragma once

// The files from the largest down, each into the first bin (or the
// fullest bin) that has room and not its name. A few steps per file and
// bin; counted but never refused, since every answer starts from one.
int fit_decreasing(bool best_fit, int* bin_of);

// Bin after bin, the tightest fill beside the largest file left, by
// dynamic programming over the clusters. 0 where the budget ended first.
int fill_chain(int* bin_of);
