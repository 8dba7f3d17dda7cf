#include "fitting/gflst.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "fitting/func.h"

// The files for a diskette are those that a backtracking search over the
// positions, largest file first, finds: it settles on a first entry, then
// looks for a fill beside it within an allowance of free clusters that grows
// by one each time every set under the first entry has failed, and stops at
// the first list, in its depth-first order, that meets the allowance. Run
// step by step that search repeats an exponential walk once per cluster of
// allowance and never ends on a split archive of tens of equal volumes, so
// the same list is built directly: the first entry by the search's own rule,
// the best total beside it from a subset-sum table, then the walk that the
// search's order makes toward that total.

namespace {

typedef uint64_t word;

constexpr int word_bits = 64;
constexpr int max_total = 32767;  // free_clusters is a signed 16-bit count
constexpr int row_words_max = (max_total + 1) / word_bits;

// reach_rows row k: the totals that some subset of the first k candidates
// (ascending positions below the first entry) adds up to, up to the room
// beside the first entry. Rows are packed with the stride that room needs.
word reach_rows[table_size * row_words_max];

// cost_of[p]: the clusters of position p on this diskette, -1 once copied.
int cost_of[table_size];

// Positions below the first entry that fit beside it, ascending.
int candidates[table_size];

struct selection_inputs {
    int top;     // highest position: scans start at scan_position, total_files on entry
    int low;     // lowest remaining position (low_position), 0 when none remains
    int count;   // remaining files
    int total;   // clusters of all remaining files
};

selection_inputs load_costs(int16* file_index, FILE_INFO* filelist, int16* misc_data) {
    selection_inputs in = {misc_data[scan_position], 0, 0, 0};
    if (in.top > max_files)
        in.top = max_files;
    for (int p = 1; p <= in.top; ++p) {
        if (file_index[p] == 0) {
            cost_of[p] = -1;
            continue;
        }
        cost_of[p] = real_clusters(filelist[file_index[p]].clusters, misc_data);
        if (in.low == 0)
            in.low = p;
        in.count += 1;
        in.total += cost_of[p];
    }
    return in;
}

void append(int16* copy_list, int p) {
    copy_list[0] += 1;
    copy_list[copy_list[0]] = static_cast<int16>(p);
}

// Everything fits: the search lists the files from the largest down and
// stops once nothing is left free, so files of no clusters at the bottom
// stay for a later diskette when the others fill the room exactly.
void list_all(const selection_inputs& in, int free, int16* misc_data, int16* copy_list) {
    for (int p = in.top; p >= 1 && free > 0; --p) {
        if (cost_of[p] < 0)
            continue;
        append(copy_list, p);
        free -= cost_of[p];
    }
    misc_data[free_clusters] = static_cast<int16>(free);
    misc_data[scan_position] = static_cast<int16>(copy_list[copy_list[0]] - 1);
}

// The first entry: the highest position that fills the room exactly, or that
// leaves room for the smallest file beside it; a higher one that fits but
// does neither is tried alone and dropped by the search. When no position
// qualifies (no two files fit together, none fills the room), the largest
// file that fits goes alone. 0 when nothing fits.
int first_entry(const selection_inputs& in, int free) {
    int largest_fitting = 0;
    for (int p = in.top; p >= 1; --p) {
        int cost = cost_of[p];
        if (cost < 0 || cost > free)
            continue;
        if (largest_fitting == 0)
            largest_fitting = p;
        if (cost == free || (p > in.low && cost + cost_of[in.low] <= free))
            return p;
    }
    return largest_fitting;
}

word* reach_row(int k, int stride) {
    return reach_rows + k * stride;
}

bool reaches(const word* row, int total) {
    return (row[total / word_bits] >> (total % word_bits)) & 1;
}

// to = from with every total also raised by shift; totals above room dropped.
void add_item(const word* from, word* to, int stride, int shift, int room) {
    int word_shift = shift / word_bits;
    int bit_shift = shift % word_bits;
    for (int w = 0; w < stride; ++w) {
        word v = from[w];
        if (w >= word_shift) {
            v |= from[w - word_shift] << bit_shift;
            if (bit_shift != 0 && w > word_shift)
                v |= from[w - word_shift - 1] >> (word_bits - bit_shift);
        }
        to[w] = v;
    }
    int top_bits = room % word_bits + 1;
    if (top_bits < word_bits)
        to[stride - 1] &= (word{1} << top_bits) - 1;
}

int highest_total(const word* row, int stride) {
    for (int w = stride - 1; w >= 0; --w)
        if (row[w] != 0)
            return w * word_bits + (word_bits - 1 - std::countl_zero(row[w]));
    return 0;
}

// The largest total of lower positions that fits in room; fills candidates
// and their reach rows on the way.
int best_total(int first, int room, int stride, int* candidate_count) {
    int m = 0;
    for (int p = 1; p < first; ++p)
        if (cost_of[p] >= 0 && cost_of[p] <= room)
            candidates[m++] = p;
    word* row0 = reach_row(0, stride);
    std::memset(row0, 0, sizeof(word) * stride);
    row0[0] = 1;
    for (int k = 1; k <= m; ++k) {
        int cost = cost_of[candidates[k - 1]];
        add_item(reach_row(k - 1, stride), reach_row(k, stride), stride, cost, room);
    }
    *candidate_count = m;
    return highest_total(reach_row(m, stride), stride);
}

// The search visits lists with higher positions first and a list before the
// lists that extend it, and stops at the first list that reaches the best
// total. So each next entry is the highest remaining candidate from which
// the rest of the total can still be made exactly by lower candidates.
void list_toward(int best, int candidate_count, int stride, int16* copy_list) {
    int rest = best;
    for (int k = candidate_count; k >= 1 && rest > 0; --k) {
        int cost = cost_of[candidates[k - 1]];
        if (cost <= rest && reaches(reach_row(k - 1, stride), rest - cost)) {
            append(copy_list, candidates[k - 1]);
            rest -= cost;
        }
    }
}

}  // namespace

int get_copy_list(int16* file_index, FILE_INFO* filelist, int16* misc_data, int16* copy_list) {
    copy_list[0] = 0;
    int free = misc_data[free_clusters];
    if (free <= 0)
        return 0;
    selection_inputs in = load_costs(file_index, filelist, misc_data);
    if (in.count == 0)
        return 0;
    if (in.total <= free) {
        list_all(in, free, misc_data, copy_list);
        return 0;
    }
    int first = first_entry(in, free);
    if (first == 0)
        return 0;
    // A first entry that the search would not keep (no two files fit
    // together) has no candidate beside it, so it goes alone.
    append(copy_list, first);
    int room = free - cost_of[first];
    int stride = room / word_bits + 1;
    int candidate_count = 0;
    int best = best_total(first, room, stride, &candidate_count);
    list_toward(best, candidate_count, stride, copy_list);
    // The search ends in the pass whose allowance equals what the best list
    // leaves free, so the allowance and the free clusters end equal.
    misc_data[free_clusters] = static_cast<int16>(room - best);
    misc_data[slack_clusters] = static_cast<int16>(room - best);
    misc_data[scan_position] = static_cast<int16>(copy_list[copy_list[0]] - 1);
    return 0;
}

// --- the fill that fits the root directory too ---------------------------------------

namespace {

// Files of one cost and one entry count: only how many of them a fill
// takes matters, and which, the later ones, follows from that.
struct file_class {
    int cost;
    int entries;
    int count;
};

file_class classes[table_size];
int class_of[table_size];

// A class of n files split into pieces of 1, 2, 4, ... files and the rest:
// every count from 0 to n is a sum of distinct pieces, so a fill over the
// pieces, each taken whole or not at all, is a fill over the files.
struct piece {
    int file_class;
    int files;
    int cost;
    int entries;
};

piece pieces[table_size];

// least_entries[t]: the fewest entries of a set of the pieces seen so far
// whose clusters add up to t exactly; no_set where no set does.
constexpr uint16_t no_set = 0xFFFF;
uint16_t least_entries[max_total + 1];

int sort_into_classes(const int16* cost, const int16* entries, int count, int room,
                      int entry_room, bool by_cost_only) {
    int class_count = 0;
    for (int i = 0; i < count; ++i) {
        class_of[i] = -1;
        int e = by_cost_only ? 0 : entries[i];
        if (cost[i] <= 0 || cost[i] > room || e > entry_room)
            continue;
        int c = 0;
        while (c < class_count && (classes[c].cost != cost[i] || classes[c].entries != e))
            ++c;
        if (c == class_count)
            classes[class_count++] = {cost[i], e, 0};
        classes[c].count += 1;
        class_of[i] = c;
    }
    // Cheaper classes first: the walk back from the best total takes the
    // last pieces first, so equal fills go to the larger files.
    for (int a = 1; a < class_count; ++a)
        for (int b = a; b > 0 && (classes[b - 1].cost > classes[b].cost ||
                                  (classes[b - 1].cost == classes[b].cost &&
                                   classes[b - 1].entries < classes[b].entries));
             --b) {
            file_class kept = classes[b - 1];
            classes[b - 1] = classes[b];
            classes[b] = kept;
        }
    for (int i = 0; i < count; ++i) {
        if (class_of[i] < 0)
            continue;
        int e = by_cost_only ? 0 : entries[i];
        int c = 0;
        while (classes[c].cost != cost[i] || classes[c].entries != e)
            ++c;
        class_of[i] = c;
    }
    return class_count;
}

int split_into_pieces(int class_count) {
    int piece_count = 0;
    for (int c = 0; c < class_count; ++c) {
        int left = classes[c].count;
        for (int files = 1; left > 0; files *= 2) {
            int n = files < left ? files : left;
            pieces[piece_count++] = {c, n, n * classes[c].cost, n * classes[c].entries};
            left -= n;
        }
    }
    return piece_count;
}

void set_bit(word* row, int total) {
    row[total / word_bits] |= word{1} << (total % word_bits);
}

// The entries cannot bind: the subset-sum rows of the pieces, and the walk
// back from the best total, the last piece first.
int fill_by_clusters(int piece_count, int room, int* taken) {
    int stride = room / word_bits + 1;
    word* row0 = reach_row(0, stride);
    std::memset(row0, 0, sizeof(word) * stride);
    row0[0] = 1;
    for (int k = 1; k <= piece_count; ++k)
        add_item(reach_row(k - 1, stride), reach_row(k, stride), stride, pieces[k - 1].cost, room);
    int best = highest_total(reach_row(piece_count, stride), stride);
    int rest = best;
    for (int k = piece_count; k >= 1 && rest > 0; --k) {
        const piece& p = pieces[k - 1];
        if (p.cost <= rest && reaches(reach_row(k - 1, stride), rest - p.cost)) {
            taken[p.file_class] += p.files;
            rest -= p.cost;
        }
    }
    return best;
}

// Both limits: the fewest entries for every total of clusters, piece by
// piece, with one row of bits per piece that says where it was taken; a
// piece is taken wherever it needs no more entries than leaving it out.
int fill_by_both(int piece_count, int room, int entry_room, int* taken) {
    int stride = room / word_bits + 1;
    least_entries[0] = 0;
    for (int t = 1; t <= room; ++t)
        least_entries[t] = no_set;
    for (int k = 0; k < piece_count; ++k) {
        const piece& p = pieces[k];
        word* row = reach_row(k, stride);
        std::memset(row, 0, sizeof(word) * stride);
        for (int t = room; t >= p.cost; --t) {
            uint16_t before = least_entries[t - p.cost];
            if (before == no_set || before + p.entries > entry_room)
                continue;
            uint16_t with = static_cast<uint16_t>(before + p.entries);
            if (with <= least_entries[t]) {
                least_entries[t] = with;
                set_bit(row, t);
            }
        }
    }
    int best = room;
    while (best > 0 && least_entries[best] == no_set)
        --best;
    int rest = best;
    for (int k = piece_count - 1; k >= 0 && rest > 0; --k)
        if (reaches(reach_row(k, stride), rest)) {
            taken[pieces[k].file_class] += pieces[k].files;
            rest -= pieces[k].cost;
        }
    return best;
}

int by_cost[table_size];

// Every file takes one entry and the entry_room largest fit the room
// together: no other set of as many files fills more, and fewer fill less.
bool largest_files_fit(const int16* cost, const int16* entries, int count, int room,
                       int entry_room, bool* chosen) {
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (cost[i] <= 0 || cost[i] > room)
            continue;
        if (entries[i] != 1)
            return false;
        by_cost[n++] = i;
    }
    // Only which files are the entry_room largest matters, not their order:
    // among equal costs the later files.
    int take = n < entry_room ? n : entry_room;
    if (take < n)
        std::nth_element(by_cost, by_cost + take, by_cost + n, [cost](int a, int b) {
            return cost[a] != cost[b] ? cost[a] > cost[b] : a > b;
        });
    long sum = 0;
    for (int k = 0; k < take; ++k)
        sum += cost[by_cost[k]];
    if (sum > room)
        return false;
    for (int k = 0; k < take; ++k)
        chosen[by_cost[k]] = true;
    return true;
}

}  // namespace

int tightest_fill(const int16* cost, const int16* entries, int count, int room, int entry_room,
                  bool* chosen) {
    for (int i = 0; i < count; ++i)
        chosen[i] = false;
    if (room <= 0 || entry_room <= 0 || count <= 0)
        return 0;
    if (room > max_total)
        room = max_total;
    long all_entries = 0;
    for (int i = 0; i < count; ++i)
        if (cost[i] > 0 && cost[i] <= room)
            all_entries += entries[i];
    bool by_cost_only = all_entries <= entry_room;
    if (!by_cost_only && largest_files_fit(cost, entries, count, room, entry_room, chosen)) {
        int filled = 0;
        for (int i = 0; i < count; ++i)
            filled += chosen[i] ? cost[i] : 0;
        return filled;
    }
    int class_count = sort_into_classes(cost, entries, count, room, entry_room, by_cost_only);
    int piece_count = split_into_pieces(class_count);
    int taken[table_size] = {};
    int best = by_cost_only ? fill_by_clusters(piece_count, room, taken)
                            : fill_by_both(piece_count, room, entry_room, taken);
    for (int i = count - 1; i >= 0; --i)
        if (class_of[i] >= 0 && taken[class_of[i]] > 0) {
            chosen[i] = true;
            taken[class_of[i]] -= 1;
        }
    return best;
}

namespace {

int entries_of_list(const int16* file_index, const FILE_ORIGIN* file_origin,
                    const int16* copy_list) {
    int sum = 0;
    for (int k = 1; k <= copy_list[0]; ++k)
        sum += file_origin[file_index[copy_list[k]]].root_entries;
    return sum;
}

remaining_files fill;
bool fill_chosen[table_size];

}  // namespace

int load_remaining_files(const int16* file_index, const FILE_INFO* filelist,
                         const FILE_ORIGIN* file_origin, int16* misc_data, int top,
                         remaining_files* files) {
    int count = 0;
    top = top > max_files ? max_files : top;
    for (int p = 1; p <= top; ++p) {
        if (file_index[p] == 0)
            continue;
        files->position[count] = static_cast<int16>(p);
        files->cost[count] = static_cast<int16>(real_clusters(filelist[file_index[p]].clusters, misc_data));
        files->entries[count] = file_origin[file_index[p]].root_entries;
        ++count;
    }
    return count;
}

void list_chosen_files(const remaining_files& files, const bool* chosen, int count,
                       int16* misc_data, int16* copy_list) {
    copy_list[0] = 0;
    int used = 0;
    for (int i = count - 1; i >= 0; --i)
        if (chosen[i]) {
            append(copy_list, files.position[i]);
            used += files.cost[i];
        }
    if (copy_list[0] == 0)
        return;
    int left = misc_data[free_clusters] - used;
    misc_data[free_clusters] = static_cast<int16>(left);
    misc_data[slack_clusters] = static_cast<int16>(left);
    misc_data[scan_position] = static_cast<int16>(copy_list[copy_list[0]] - 1);
}

int get_two_limit_list(int16* file_index, FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                       int16* misc_data, int16* copy_list) {
    int16 slots[misc_slot_count];
    std::memcpy(slots, misc_data, sizeof slots);
    get_copy_list(file_index, filelist, misc_data, copy_list);
    if (entries_of_list(file_index, file_origin, copy_list) <= misc_data[free_entries])
        return 0;
    // The files go in ascending positions, so that among equal fills the
    // higher positions, the larger files, are the ones taken.
    std::memcpy(misc_data, slots, sizeof slots);
    int count = load_remaining_files(file_index, filelist, file_origin, misc_data,
                                     slots[scan_position], &fill);
    tightest_fill(fill.cost, fill.entries, count, slots[free_clusters], slots[free_entries],
                  fill_chosen);
    list_chosen_files(fill, fill_chosen, count, misc_data, copy_list);
    return 0;
}
