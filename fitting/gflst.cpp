#include "fitting/gflst.h"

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

// The list holds positions in decreasing order, and a lower position never
// holds a larger file, so its smallest files are its last entries: cutting
// the list short leaves them out and keeps the largest in their order.
// Each file takes the root entries its name needs.
int limit_to_free_entries(int16* file_index, FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                          int16* misc_data, int16* copy_list) {
    int room = misc_data[free_entries] < 0 ? 0 : misc_data[free_entries];
    int taken = 0;
    for (int k = 1; k <= copy_list[0]; ++k)
        taken += file_origin[file_index[copy_list[k]]].root_entries;
    int left_out = 0;
    while (copy_list[0] > 0 && taken > room) {
        int p = copy_list[copy_list[0]];
        int cost = real_clusters(filelist[file_index[p]].clusters, misc_data);
        misc_data[free_clusters] = static_cast<int16>(misc_data[free_clusters] + cost);
        taken -= file_origin[file_index[p]].root_entries;
        copy_list[0] -= 1;
        left_out += 1;
    }
    return left_out;
}
