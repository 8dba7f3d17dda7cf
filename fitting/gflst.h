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

// The choice for one diskette when its root directory limits the files as
// well as its clusters do (free_entries; each file takes the entries of
// its name, file_origin's root_entries): get_copy_list's list whenever
// its files fit the free entries, and otherwise the tightest fill of
// free_clusters among the sets of remaining files that fit both, with the
// fewest entries and then the larger files among equal fills. The slots
// are left as get_copy_list leaves them: free_clusters and slack_clusters
// what the list leaves free, scan_position its last position less one; an
// empty list changes no slot. Returns 0.
int get_two_limit_list(int16* file_index, FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                       int16* misc_data, int16* copy_list);

// The remaining files (file_index entries not 0) up to position `top`, by
// ascending position: their costs on the diskette misc_data describes and
// the root entries of their names.
struct remaining_files {
    int16 position[table_size];
    int16 cost[table_size];
    int16 entries[table_size];
};
int load_remaining_files(const int16* file_index, const FILE_INFO* filelist,
                         const FILE_ORIGIN* file_origin, int16* misc_data, int top,
                         remaining_files* files);

// copy_list from the files marked in `chosen`, the highest position
// first, and the slots as get_copy_list leaves them; an empty list
// changes no slot.
void list_chosen_files(const remaining_files& files, const bool* chosen, int count,
                       int16* misc_data, int16* copy_list);

// The tightest fill of `room` clusters by files of the given costs (0 to
// 32767) and root entries (1 or more) that also fits `entry_room`
// entries. Marks the files chosen in `chosen`, returns the clusters they
// fill. Among equal fills it takes the files of the higher costs, and
// within equal costs and entries the later files; where the entries bind,
// the fewest entries come first. Files of no clusters are never chosen.
// At most max_files files. Shares get_copy_list's static storage.
int tightest_fill(const int16* cost, const int16* entries, int count, int room, int entry_room,
                  bool* chosen);
