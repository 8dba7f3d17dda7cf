// The copy-list search run as its steps stand, one iteration at a time: the
// reference that get_copy_list is checked against. It takes time exponential
// in the number of files, so it gives up after a given number of iterations.
// Also the file-list ordering that the selection's inputs come from, for
// tests and benchmarks that build their own file lists.
#pragma once

#include <cstdio>
#include <cstring>
#include <vector>

#include "driver/state.h"
#include "fitting/func.h"
#include "fitting/gflst.h"

enum class literal_end {
    finished,   // the loop test ended the search
    uncovered,  // no position chosen and no rule for dropping an entry
    gave_up,    // the iteration bound was reached
};

struct literal_outcome {
    literal_end end;
    long iterations;
};

inline int literal_cost(int16* file_index, FILE_INFO* filelist, int16* misc_data, int p) {
    return real_clusters(filelist[file_index[p]].clusters, misc_data);
}

inline int literal_scan(int16* file_index, FILE_INFO* filelist, int16* misc_data) {
    for (int i = misc_data[scan_position]; i >= 1; --i) {
        if (file_index[i] == 0)
            continue;
        if (literal_cost(file_index, filelist, misc_data, i) <= misc_data[free_clusters])
            return i;
    }
    return 0;
}

// Changes copy_list, free_clusters, slack_clusters and scan_position as the
// steps do. On literal_end::uncovered they stand as the steps left them when
// they met the situation: the list holds low_position alone, or nothing.
inline literal_outcome literal_selection(int16* file_index, FILE_INFO* filelist, int16* misc_data,
                                         int16* copy_list, long max_iterations) {
    int16* md = misc_data;
    auto cost = [&](int p) { return literal_cost(file_index, filelist, misc_data, p); };
    long iterations = 0;
    for (;;) {
        if (md[free_clusters] <= md[slack_clusters] || copy_list[0] == md[files_left])
            return {literal_end::finished, iterations};
        if (iterations == max_iterations)
            return {literal_end::gave_up, iterations};
        iterations += 1;

        int count = copy_list[0];
        int chosen = literal_scan(file_index, filelist, misc_data);
        if (chosen != 0) {
            copy_list[count + 1] = static_cast<int16>(chosen);
            copy_list[0] = static_cast<int16>(count + 1);
            md[free_clusters] = static_cast<int16>(md[free_clusters] - cost(chosen));
            md[scan_position] = static_cast<int16>(chosen - 1);
        } else if (count == 2 && copy_list[2] == md[low_position]) {
            md[slack_clusters] += 1;
            md[free_clusters] = static_cast<int16>(md[free_clusters] + cost(copy_list[2]));
            md[scan_position] = static_cast<int16>(copy_list[1] - 1);
            copy_list[0] = 1;
        } else if (count >= 3 && copy_list[count] == md[low_position]) {
            md[scan_position] = static_cast<int16>(copy_list[count - 1] - 1);
            md[free_clusters] = static_cast<int16>(md[free_clusters] + cost(copy_list[count]) +
                                                   cost(copy_list[count - 1]));
            copy_list[0] = static_cast<int16>(count - 2);
        } else if (count >= 1 && copy_list[count] != md[low_position]) {
            md[scan_position] = static_cast<int16>(copy_list[count] - 1);
            md[free_clusters] = static_cast<int16>(md[free_clusters] + cost(copy_list[count]));
            copy_list[0] = static_cast<int16>(count - 1);
        } else {
            return {literal_end::uncovered, iterations};
        }
    }
}

// Positions by ascending size in bytes, as the file list orders them: an
// exchange sort that never swaps equal sizes but can carry a file past an
// equal one, so ties end in an order of their own.
inline void order_by_size(int16* file_index, FILE_INFO* filelist, int total) {
    for (int p = 0; p <= total; ++p)
        file_index[p] = static_cast<int16>(p);
    for (int i = 1; i < total; ++i)
        for (int j = i + 1; j <= total; ++j)
            if (filelist[file_index[i]].filesize > filelist[file_index[j]].filesize) {
                file_index[0] = file_index[i];
                file_index[i] = file_index[j];
                file_index[j] = file_index[0];
            }
    file_index[0] = static_cast<int16>(total);
}

// Size in 512-byte units, rounded up, as the file list records it.
inline int16 units_of(int32 bytes) {
    return static_cast<int16>(bytes / 512 + (bytes % 512 != 0 ? 1 : 0));
}

// The tables a selection works on, for tests and benchmarks.
struct selection_tables {
    FILE_INFO filelist[table_size];
    FILE_ORIGIN file_origin[table_size];
    int16 file_index[table_size];
    int16 misc_data[misc_slot_count];
    int16 copy_list[table_size];
};

// Files found in the order of `sizes`, named VOL001.ZIP on, recorded and
// ordered as the file list does it; every other slot and entry is 0.
inline void record_found_files(selection_tables* t, const std::vector<int32>& sizes) {
    std::memset(t, 0, sizeof *t);
    int total = static_cast<int>(sizes.size());
    for (int e = 1; e <= total; ++e) {
        std::snprintf(t->filelist[e].filename, sizeof t->filelist[e].filename, "VOL%03d.ZIP",
                      e % 1000);  // at most 255 files: three digits
        t->filelist[e].filesize = sizes[e - 1];
        t->filelist[e].clusters = units_of(sizes[e - 1]);
        t->file_origin[e].root_entries = 1;
    }
    order_by_size(t->file_index, t->filelist, total);
}

// The selection's own choice diskette after diskette, within both limits,
// on empty diskettes of `room` clusters of 512 bytes and `entry_room` root
// entries: how many it takes, or -1 when a file fits none.
inline int selection_diskettes(const std::vector<int16>& cost, const std::vector<int16>& entries,
                               int room, int entry_room) {
    static selection_tables t;
    std::vector<int32> sizes;
    for (int16 c : cost)
        sizes.push_back(c * 512);
    record_found_files(&t, sizes);
    for (size_t e = 0; e < entries.size(); ++e)
        t.file_origin[e + 1].root_entries = entries[e];
    int total = static_cast<int>(sizes.size());
    int left = total;
    int diskettes = 0;
    while (left > 0) {
        int16* md = t.misc_data;
        md[unit_bytes] = 512;
        md[cluster_bytes] = 512;
        md[disk_clusters] = md[free_clusters] = static_cast<int16>(room);
        md[free_entries] = static_cast<int16>(entry_room);
        md[slack_clusters] = 0;
        md[scan_position] = static_cast<int16>(total);
        md[files_left] = static_cast<int16>(left);
        int low = 1;
        while (low < total && t.file_index[low] == 0)
            ++low;
        md[low_position] = static_cast<int16>(low);
        t.copy_list[0] = 0;
        get_two_limit_list(t.file_index, t.filelist, t.file_origin, md, t.copy_list);
        if (t.copy_list[0] == 0)
            return -1;
        ++diskettes;
        for (int k = 1; k <= t.copy_list[0]; ++k)
            t.file_index[t.copy_list[k]] = 0;
        left -= t.copy_list[0];
    }
    return diskettes;
}
