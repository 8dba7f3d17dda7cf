// The files grouped onto the fewest diskettes before the copy ("Group files
// before copy"), and the choice of each diskette's files that follows the
// groups.
#pragma once

#include "driver/state.h"

// Files spread over bins of `room` clusters and `entry_room` root entries.
struct PACKING {
    int16 bins;
    // No spread of the same files uses fewer bins; equal to bins when bins
    // is proven the fewest possible.
    int16 lower_bound;
    // By file: its bin, 1 to bins, or 0 for a file that fits no bin.
    int16 bin_of[table_size];
};

// The fewest bins for `count` files of the given costs in clusters and root
// entries: the best of first-fit decreasing, best-fit decreasing, the
// selection's own choice bin after bin and the tightest fill beside the
// largest file bin after bin, then a search over bins, each filled with
// undominated sets beside its largest file, that stops at the lower bound
// or once its work bound (about 2 s for 255 files) is spent. Bin 1 holds
// the largest file. At most max_files files. Works in static storage.
void pack_fewest(const int16* cost, const int16* entries, int count, int room, int entry_room,
                 PACKING* out);

// The two start packings on their own, for comparisons: the files from the
// largest down, each into the first bin (or the fullest bin) it fits.
void pack_first_fit_decreasing(const int16* cost, const int16* entries, int count, int room,
                               int entry_room, PACKING* out);
void pack_best_fit_decreasing(const int16* cost, const int16* entries, int count, int room,
                              int entry_room, PACKING* out);

// The largest of the bounds that the search starts from: the clusters and
// the entries over a bin's, and the bound of Martello and Toth that counts
// the files of more than half a bin apart.
int packing_lower_bound(const int16* cost, const int16* entries, int count, int room,
                        int entry_room);

struct group_figures {
    int16 diskettes;
    int16 lower_bound;  // equal to diskettes: the fewest possible
};

// Groups the remaining files (file_index entries not 0) for empty
// diskettes of the figures misc_data holds (free_clusters, cluster_bytes,
// free_entries) and keeps the groups for get_grouped_list. A file that
// fits no such diskette is in no group.
group_figures group_files(int16* file_index, FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                          int16* misc_data);

// The files for the diskette whose figures misc_data holds, with the slots
// set as get_copy_list sets them. A diskette of the room the groups assume
// gets the next group. Any other gets the set of files that weighs most
// within its room, each file weighing its clusters to the power of 1.5, so
// that large files are placed whenever they fit, or the tightest fill of
// both limits where that set's names do not fit the free entries; the rest
// is grouped again once a diskette of the assumed room comes. Without
// groups it is the choice of get_two_limit_list.
void get_grouped_list(int16* file_index, FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                      int16* misc_data, int16* copy_list);

// Forgets the groups, so that get_grouped_list chooses without them.
void forget_groups();
