// The choice of the files that go onto the diskette in the output drive.
#pragma once

#include "driver/state.h"

// Fills copy_list with the positions of the remaining files chosen for the
// diskette whose free clusters and cluster size misc_data holds: the largest
// file that can start a list, then the tightest fill beside it, preferring
// higher positions among the lists that fill it equally. Leaves in
// free_clusters what the list leaves free; in slack_clusters the same number
// whenever not every remaining file fits (0 when all fit); in scan_position
// the last listed position less one. An empty list changes no slot.
// Changes neither file_index nor filelist. Returns 0.
//
// Works in static storage (about 1 MiB), so calls must not overlap.
int get_copy_list(int16* file_index, FILE_INFO* filelist, int16* misc_data, int16* copy_list);

// A diskette whose root directory has fewer free entries (free_entries)
// than copy_list's files take (each its root_entries) takes only as many
// as fit: the smallest of the chosen files are left for the next
// diskette, and their clusters go back to free_clusters. The rest keep their order. A list that fits the entries is
// left exactly as it is. slack_clusters and scan_position keep what the
// selection left in them. Returns the number of files left out.
int limit_to_free_entries(int16* file_index, FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                          int16* misc_data, int16* copy_list);
