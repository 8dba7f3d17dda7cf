#include "fitting/grouping.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fitting/bin_packing.h"
#include "fitting/diskette_names.h"
#include "fitting/func.h"
#include "fitting/gflst.h"

// --- the groups of a run ------------------------------------------------------------

namespace {

// The groups as made for the diskette they assume, by position.
struct run_groups {
    bool made;
    int16 assumed[misc_slot_count];  // misc_data as the groups were made for it
    int16 group_of[table_size];      // 0: in no group
    bool handed_out[table_size];     // by group
    group_figures figures;
    PACK_BUDGET budget;
};

run_groups groups;

remaining_files items;

// The tables hold file_index[0] positions, never more than max_files.
int last_position(const int16* file_index) {
    return file_index[0] > max_files ? max_files : file_index[0];
}
int16 item_class[table_size];
int16 class_of_position[table_size];
PACKING packing;

// The remaining files by ascending position, their costs on the diskette
// that misc_data describes.
int load_remaining(const int16* file_index, const FILE_INFO* filelist,
                   const FILE_ORIGIN* file_origin, int16* misc_data) {
    return load_remaining_files(file_index, filelist, file_origin, misc_data, file_index[0],
                                &items);
}

bool fits_assumed(int cost, int entries) {
    return cost <= groups.assumed[free_clusters] && entries <= groups.assumed[free_entries];
}

// Every remaining file that an assumed diskette can take is in a group not
// handed out yet: a copy that failed on its diskette breaks that.
bool groups_hold(const int16* file_index, const FILE_INFO* filelist,
                 const FILE_ORIGIN* file_origin) {
    int total = last_position(file_index);
    for (int p = 1; p <= total; ++p) {
        if (file_index[p] == 0)
            continue;
        int g = groups.group_of[p];
        if (g != 0 && !groups.handed_out[g])
            continue;
        int cost = real_clusters(filelist[file_index[p]].clusters, groups.assumed);
        if (g != 0 || fits_assumed(cost, file_origin[file_index[p]].root_entries))
            return false;
    }
    return true;
}

bool hand_out_next_group(int16* file_index, FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                         int16* misc_data, int16* copy_list) {
    int count = load_remaining(file_index, filelist, file_origin, misc_data);
    int next = 0;
    for (int i = 0; i < count; ++i) {
        int g = groups.group_of[items.position[i]];
        if (g != 0 && !groups.handed_out[g] && (next == 0 || g < next))
            next = g;
    }
    if (next == 0)
        return false;
    static bool in_group[table_size];
    for (int i = 0; i < count; ++i)
        in_group[i] = groups.group_of[items.position[i]] == next;
    groups.handed_out[next] = true;
    list_chosen_files(items, in_group, count, misc_data, copy_list);
    return true;
}

// --- a diskette of other room -----------------------------------------------------

// The diskettes to come have rooms no one knows, and a large file waits
// for one that holds it while a small one fits almost any. So a diskette of
// other room gets the set that weighs most, each file weighing its
// clusters to the power of 1.5: a file is worth more than two of half its
// size, so the largest files are placed whenever they fit, yet two that
// fill the room together win over one that leaves much of it free. Rows of
// bits say where each file raised the best weight of a total.
constexpr int max_room = 32767;
constexpr int row_words = max_room / 64 + 1;

uint64_t raised_rows[table_size * row_words];
double weight_of_total[max_room + 1];
bool candidate[table_size];

double weight(int cost) {
    return cost * std::sqrt(static_cast<double>(cost));
}

void weigh_files(int count, int room, int stride) {
    weight_of_total[0] = 0;
    for (int t = 1; t <= room; ++t)
        weight_of_total[t] = -1;  // no set adds up to t
    for (int i = 0; i < count; ++i) {
        uint64_t* row = raised_rows + i * stride;
        std::memset(row, 0, sizeof(uint64_t) * stride);
        int cost = items.cost[i];
        if (cost <= 0 || cost > room)
            continue;
        double w = weight(cost);
        for (int t = room; t >= cost; --t) {
            double with = weight_of_total[t - cost] + w;
            if (weight_of_total[t - cost] >= 0 && with > weight_of_total[t]) {
                weight_of_total[t] = with;
                row[t / 64] |= uint64_t{1} << (t % 64);
            }
        }
    }
}

// Marks the heaviest set in candidate; false when its files need more
// root entries than are free.
bool heaviest_set(int count, int room, int entries_free) {
    int stride = room / 64 + 1;
    weigh_files(count, room, stride);
    int best = 0;
    for (int t = 1; t <= room; ++t)
        if (weight_of_total[t] > weight_of_total[best])
            best = t;
    int rest = best, entries = 0;
    for (int i = count - 1; i >= 0; --i) {
        const uint64_t* row = raised_rows + i * stride;
        candidate[i] = rest > 0 && ((row[rest / 64] >> (rest % 64)) & 1) != 0;
        if (candidate[i]) {
            rest -= items.cost[i];
            entries += items.entries[i];
        }
    }
    return entries <= entries_free;
}

// Files of no clusters cost the diskette nothing but entries.
void add_empty_files(bool* taken, int count, int entries_free) {
    for (int i = 0; i < count; ++i)
        if (taken[i])
            entries_free -= items.entries[i];
    for (int i = count - 1; i >= 0; --i)
        if (!taken[i] && items.cost[i] == 0 && items.entries[i] <= entries_free) {
            taken[i] = true;
            entries_free -= items.entries[i];
        }
}

// Where the heaviest set's names do not fit the root directory, the
// tightest fill of both limits.
void choose_heaviest(int16* file_index, FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                     int16* misc_data, int16* copy_list) {
    int count = load_remaining(file_index, filelist, file_origin, misc_data);
    int room = misc_data[free_clusters], entries_free = misc_data[free_entries];
    if (room <= 0 || entries_free <= 0 || count == 0)
        return;
    if (!heaviest_set(count, room, entries_free))
        tightest_fill(items.cost, items.entries, count, room, entries_free, candidate);
    add_empty_files(candidate, count, entries_free);
    list_chosen_files(items, candidate, count, misc_data, copy_list);
}

// Names that may not share a diskette are offered one at a time, as
// without groups.
void choose_for_other_room(int16* file_index, FILE_INFO* filelist,
                           const FILE_ORIGIN* file_origin, int16* misc_data, int16* copy_list,
                           bool grouped) {
    static hidden_twins hidden;
    hide_name_twins(file_index, filelist, file_origin, last_position(file_index), &hidden);
    if (grouped)
        choose_heaviest(file_index, filelist, file_origin, misc_data, copy_list);
    else
        get_two_limit_list(file_index, filelist, file_origin, misc_data, copy_list);
    put_back_twins(file_index, hidden);
}

bool assumed_room(const int16* misc_data) {
    return misc_data[free_clusters] == groups.assumed[free_clusters] &&
           misc_data[free_entries] == groups.assumed[free_entries] &&
           misc_data[cluster_bytes] == groups.assumed[cluster_bytes];
}

}  // namespace

group_figures group_files(int16* file_index, FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                          int16* misc_data, const PACK_BUDGET& budget) {
    std::memset(&groups, 0, sizeof groups);
    std::memcpy(groups.assumed, misc_data, sizeof groups.assumed);
    groups.budget = budget;
    int count = load_remaining(file_index, filelist, file_origin, misc_data);
    name_classes(file_index, filelist, file_origin, last_position(file_index), class_of_position);
    for (int i = 0; i < count; ++i)
        item_class[i] = class_of_position[items.position[i]];
    PACK_FILES files = {count,      items.cost,              items.entries,
                        item_class, misc_data[free_clusters], misc_data[free_entries]};
    pack_fewest(files, budget, &packing);
    for (int i = 0; i < count; ++i)
        groups.group_of[items.position[i]] = packing.bin_of[i];
    groups.figures = {packing.bins, packing.lower_bound, packing.ending};
    groups.made = true;
    return groups.figures;
}

void get_grouped_list(int16* file_index, FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                      int16* misc_data, int16* copy_list) {
    copy_list[0] = 0;
    if (!groups.made) {
        choose_for_other_room(file_index, filelist, file_origin, misc_data, copy_list, false);
        return;
    }
    if (assumed_room(misc_data)) {
        if (!groups_hold(file_index, filelist, file_origin)) {
            int16 assumed[misc_slot_count];
            std::memcpy(assumed, groups.assumed, sizeof assumed);
            PACK_BUDGET budget = groups.budget;
            group_files(file_index, filelist, file_origin, assumed, budget);
        }
        if (hand_out_next_group(file_index, filelist, file_origin, misc_data, copy_list))
            return;
    }
    choose_for_other_room(file_index, filelist, file_origin, misc_data, copy_list, true);
    // What is left is grouped again when a diskette of the assumed room comes.
    for (int g = 1; g < table_size; ++g)
        groups.handed_out[g] = true;
}

int groups_left(const int16* file_index, const FILE_INFO* filelist,
                const FILE_ORIGIN* file_origin) {
    if (!groups.made || !groups_hold(file_index, filelist, file_origin))
        return -1;
    static bool counted[table_size];
    std::memset(counted, 0, sizeof counted);
    int left = 0;
    int total = last_position(file_index);
    for (int p = 1; p <= total; ++p) {
        int g = groups.group_of[p];
        if (file_index[p] != 0 && g != 0 && !groups.handed_out[g] && !counted[g]) {
            counted[g] = true;
            ++left;
        }
    }
    return left;
}

void forget_groups() {
    groups.made = false;
}
