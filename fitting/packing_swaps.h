// A packing of fewer bins by swaps: the files of one bin are spread over
// the others, which may then run over, and swaps of up to two files
// between a bin that runs over and another take the overflow down until
// none is left. A tabu search of a fixed seed: the same files always
// take the same swaps.
#pragma once

// Starts from the packing in bin_of (by the sorted files of pack_in, 1
// to bins) and gives the fewest bins it reaches, not below `lower`, with
// bin_of holding that packing; gives up on a count of bins after `work`
// steps without reaching it.
int pack_by_swaps(int bins, int lower, long work, int* bin_of);
