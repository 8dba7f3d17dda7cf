// The files grouped onto the fewest diskettes before the copy ("Group files
// before copy"), and the choice of each diskette's files that follows the
// groups.
#pragma once

#include "driver/state.h"
#include "fitting/bin_packing.h"

struct group_figures {
    int16 diskettes;
    int16 lower_bound;  // equal to diskettes: the fewest possible
    pack_ending ending;
};

// Groups the remaining files (file_index entries not 0) for empty
// diskettes of the figures misc_data holds (free_clusters, cluster_bytes,
// free_entries) and keeps the groups for get_grouped_list. A file that
// fits no such diskette is in no group. The budget holds for this
// grouping and for any later one that a failed copy makes needed, so its
// context must live as long as the groups.
group_figures group_files(int16* file_index, FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                          int16* misc_data, const PACK_BUDGET& budget);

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

// How many groups are still to be handed out, each to a diskette of the
// room they assume; -1 when the groups no longer say how the files left
// are placed (none were made, a diskette of other room took files, or a
// failed copy left a file out of them), until they are made again.
int groups_left(const int16* file_index, const FILE_INFO* filelist,
                const FILE_ORIGIN* file_origin);

// Forgets the groups, so that get_grouped_list chooses without them.
void forget_groups();
