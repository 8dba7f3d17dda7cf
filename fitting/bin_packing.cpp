#include "fitting/bin_packing.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fitting/func.h"
#include "fitting/gflst.h"

// The fewest bins for a set of files is a bin-packing problem with two
// limits, clusters and root entries. Start packings give an upper bound
// and the bounds of the clusters, the entries and Martello and Toth a
// lower one; where they differ, a search over bins looks for a packing of
// one bin fewer. It fills one bin at a time, always beside the largest
// file left, and tries only maximal sets that no swap of one file for a
// larger one improves (bin completion); a bin may leave no more free than
// the packing as a whole can afford, which cuts most of the sets. Files
// of equal cost and entries are one class, so the search never tries two
// orders of the same files.

namespace {

constexpr int no_limit = 1 << 30;

// --- the files of one packing, from the largest down --------------------------------

struct pack_input {
    int count;           // files that fit a bin
    int room;
    int entry_room;
    bool by_cost_only;   // the entries of all files fit one bin: they never bind
    int file[table_size];  // the caller's file numbers, largest first
    int cost[table_size];
    int entries[table_size];
};

pack_input in;

bool larger(const int16* cost, const int16* entries, int a, int b) {
    if (cost[a] != cost[b])
        return cost[a] > cost[b];
    if (entries[a] != entries[b])
        return entries[a] > entries[b];
    return a > b;  // the later file first: the higher position
}

void load_input(const PACK_FILES& files) {
    const int16* cost = files.cost;
    const int16* entries = files.entries;
    int count = files.count;
    int room = files.room;
    int entry_room = files.entry_room;
    in.count = 0;
    in.room = room;
    in.entry_room = entry_room;
    long all_entries = 0;
    for (int i = 0; i < count && i < max_files; ++i) {
        if (cost[i] > room || entries[i] > entry_room)
            continue;
        int k = in.count++;
        while (k > 0 && larger(cost, entries, i, in.file[k - 1])) {
            in.file[k] = in.file[k - 1];
            --k;
        }
        in.file[k] = i;
        all_entries += entries[i];
    }
    in.by_cost_only = all_entries <= entry_room;
    for (int k = 0; k < in.count; ++k) {
        in.cost[k] = cost[in.file[k]];
        in.entries[k] = in.by_cost_only ? 0 : entries[in.file[k]];
    }
    if (in.by_cost_only)
        in.entry_room = no_limit;
}

// bin_of by the sorted files, 1 on; made into the caller's numbering.
int bin_sorted[table_size];

void give_out(int bins, int lower, PACKING* out) {
    out->bins = static_cast<int16>(bins);
    out->lower_bound = static_cast<int16>(lower);
    out->ending = bins == lower ? pack_proven : pack_out_of_work;
    for (int i = 0; i < table_size; ++i)
        out->bin_of[i] = 0;
    for (int k = 0; k < in.count; ++k)
        out->bin_of[in.file[k]] = static_cast<int16>(bin_sorted[k]);
}

// --- the lower bounds -------------------------------------------------------------

long ceil_div(long a, long b) {
    return a <= 0 ? 0 : (a + b - 1) / b;
}

// Martello and Toth's L2: for a size K, the files above room - K share a
// bin with no file of K or more, the files above half a bin share none
// with each other, and the files from K to half a bin must fit beside
// them or take bins of their own.
long bound_of_halves() {
    long best = 0;
    int room = in.room;
    for (int j = -1; j < in.count; ++j) {
        int k = j < 0 ? 0 : in.cost[j];
        if (2 * k > room)
            continue;
        long big = 0, medium = 0, medium_sum = 0, small_sum = 0;
        for (int i = 0; i < in.count; ++i) {
            int w = in.cost[i];
            if (w > room - k)
                ++big;
            else if (2 * w > room) {
                ++medium;
                medium_sum += w;
            } else if (w >= k) {
                small_sum += w;
            }
        }
        long bound = big + medium + ceil_div(small_sum - (medium * room - medium_sum), room);
        if (bound > best)
            best = bound;
    }
    return best;
}

long current_lower_bound() {
    long entry_sum = 0;
    for (int k = 0; k < in.count; ++k)
        entry_sum += in.entries[k];
    long bound = bound_of_halves();
    long by_entries = ceil_div(entry_sum, in.entry_room);
    return by_entries > bound ? by_entries : bound;
}

// --- the start packings -------------------------------------------------------------

int bin_free[table_size];
int bin_entries_free[table_size];

int fit_decreasing(bool best_fit, int* bin_of) {
    int bins = 0;
    for (int k = 0; k < in.count; ++k) {
        int chosen = -1;
        for (int b = 0; b < bins; ++b) {
            if (bin_free[b] < in.cost[k] || bin_entries_free[b] < in.entries[k])
                continue;
            if (chosen < 0 || (best_fit && bin_free[b] < bin_free[chosen]))
                chosen = b;
            if (!best_fit)
                break;
        }
        if (chosen < 0) {
            chosen = bins++;
            bin_free[chosen] = in.room;
            bin_entries_free[chosen] = in.entry_room;
        }
        bin_free[chosen] -= in.cost[k];
        bin_entries_free[chosen] -= in.entries[k];
        bin_of[k] = chosen + 1;
    }
    return bins;
}

// The tightest fill beside the largest file left, bin after bin; files of
// no clusters, which a fill never takes, go where their entries fit.
int16 fill_cost[table_size];
int16 fill_entries[table_size];
bool fill_chosen[table_size];
int fill_file[table_size];

int fill_chain(int* bin_of) {
    for (int k = 0; k < in.count; ++k)
        bin_of[k] = 0;
    int bins = 0;
    for (int first = 0; first < in.count; ++first) {
        if (bin_of[first] != 0 || in.cost[first] == 0)
            continue;
        bin_of[first] = ++bins;
        int n = 0;
        for (int k = in.count - 1; k > first; --k)
            if (bin_of[k] == 0) {
                fill_file[n] = k;
                fill_cost[n] = static_cast<int16>(in.cost[k]);
                fill_entries[n] = static_cast<int16>(in.entries[k] > 0 ? in.entries[k] : 1);
                ++n;
            }
        int entry_room = in.entry_room == no_limit ? max_files : in.entry_room - in.entries[first];
        tightest_fill(fill_cost, fill_entries, n, in.room - in.cost[first], entry_room,
                      fill_chosen);
        bin_free[bins - 1] = in.room - in.cost[first];
        bin_entries_free[bins - 1] = in.entry_room - in.entries[first];
        for (int i = 0; i < n; ++i)
            if (fill_chosen[i]) {
                bin_of[fill_file[i]] = bins;
                bin_free[bins - 1] -= in.cost[fill_file[i]];
                bin_entries_free[bins - 1] -= in.entries[fill_file[i]];
            }
    }
    for (int k = 0; k < in.count; ++k) {
        if (bin_of[k] != 0)
            continue;
        int b = 0;
        while (b < bins && bin_entries_free[b] < in.entries[k])
            ++b;
        if (b == bins) {
            bin_free[bins] = in.room;
            bin_entries_free[bins++] = in.entry_room;
        }
        bin_entries_free[b] -= in.entries[k];
        bin_of[k] = b + 1;
    }
    return bins;
}

// The selection's own choice, diskette after diskette, on tables of these
// files: costs in 512-byte clusters, positions by ascending cost.
struct chain_tables {
    FILE_INFO filelist[table_size];
    FILE_ORIGIN file_origin[table_size];
    int16 file_index[table_size];
    int16 misc_data[misc_slot_count];
    int16 copy_list[table_size];
};

chain_tables chain;

void set_chain_diskette(int total, int left) {
    int16* md = chain.misc_data;
    md[disk_clusters] = static_cast<int16>(in.room);
    md[free_clusters] = static_cast<int16>(in.room);
    md[free_entries] = static_cast<int16>(in.entry_room == no_limit ? unlimited_entries
                                                                    : in.entry_room);
    md[slack_clusters] = 0;
    md[scan_position] = static_cast<int16>(total);
    md[files_left] = static_cast<int16>(left);
    int low = 1;
    while (low < total && chain.file_index[low] == 0)
        ++low;
    md[low_position] = static_cast<int16>(low);
    chain.copy_list[0] = 0;
}

int selection_chain(int* bin_of) {
    std::memset(&chain, 0, sizeof chain);
    chain.misc_data[unit_bytes] = 512;
    chain.misc_data[cluster_bytes] = 512;
    int total = in.count;
    for (int p = 1; p <= total; ++p) {
        int k = total - p;  // ascending positions: the smallest file first
        chain.filelist[p].clusters = static_cast<int16>(in.cost[k]);
        chain.filelist[p].filesize = in.cost[k] * 512;
        chain.file_origin[p].root_entries = static_cast<int16>(in.entries[k] > 0 ? in.entries[k] : 1);
        chain.file_index[p] = static_cast<int16>(p);
    }
    chain.file_index[0] = static_cast<int16>(total);
    int bins = 0;
    for (int left = total; left > 0;) {
        set_chain_diskette(total, left);
        get_two_limit_list(chain.file_index, chain.filelist, chain.file_origin, chain.misc_data,
                           chain.copy_list);
        if (chain.copy_list[0] == 0)
            return no_limit;  // cannot happen: every file fits an empty bin
        ++bins;
        for (int j = 1; j <= chain.copy_list[0]; ++j) {
            int p = chain.copy_list[j];
            bin_of[total - p] = bins;
            chain.file_index[p] = 0;
        }
        left -= chain.copy_list[0];
    }
    return bins;
}

// --- the search ---------------------------------------------------------------------

struct file_class {
    int cost;
    int entries;
    int count;
    int first;  // its first file in the sorted order
};

file_class classes[table_size];
int class_count;
int available[table_size];
// By bin: the class of its largest file, and how many files of each class
// go beside it.
int16 first_of[table_size];
int16 chosen[table_size][table_size];
int16 found_first[table_size];
int16 found[table_size][table_size];
int target_bins;
int found_bins;
long work;
long work_limit;
long next_poll;
const PACK_BUDGET* budget;
int best_so_far;
int bound_so_far;
bool out_of_work;
bool stopped;

void make_classes() {
    class_count = 0;
    for (int k = 0; k < in.count; ++k) {
        if (class_count > 0 && classes[class_count - 1].cost == in.cost[k] &&
            classes[class_count - 1].entries == in.entries[k]) {
            classes[class_count - 1].count += 1;
            continue;
        }
        classes[class_count++] = {in.cost[k], in.entries[k], 1, k};
    }
}

struct bin_state {
    int bin;
    int first_class;
    int files_left;  // after this bin
    long waste;      // clusters the bins from this one on may leave free
    long entry_waste;
};

bool place_bins(int bin, int files_left, long waste, long entry_waste);

// No file left fits beside the set, and no file left can take the place
// of a smaller one of the set: a set that fails either is beaten by one
// the search tries anyway.
bool worth_trying(const bin_state& s, int free, int entries_free) {
    const int16* set = chosen[s.bin];
    for (int c = s.first_class; c < class_count; ++c) {
        if (available[c] - set[c] <= 0)
            continue;
        if (classes[c].cost <= free && classes[c].entries <= entries_free)
            return false;
        for (int z = c + 1; z < class_count; ++z) {
            if (set[z] == 0 || classes[z].entries > classes[c].entries)
                continue;
            if (classes[c].cost - classes[z].cost <= free &&
                classes[c].entries - classes[z].entries <= entries_free)
                return false;
        }
    }
    work += class_count;
    return true;
}

long cost_after[table_size + 1];
long entries_after[table_size + 1];

void sums_after(int first_class) {
    work += class_count - first_class;
    cost_after[class_count] = 0;
    entries_after[class_count] = 0;
    for (int c = class_count - 1; c >= first_class; --c) {
        cost_after[c] = cost_after[c + 1] + static_cast<long>(available[c]) * classes[c].cost;
        entries_after[c] = entries_after[c + 1] + static_cast<long>(available[c]) * classes[c].entries;
    }
}

bool try_set(const bin_state& s, int free, int entries_free, int taken) {
    if (!worth_trying(s, free, entries_free))
        return false;
    for (int c = s.first_class; c < class_count; ++c)
        available[c] -= chosen[s.bin][c];
    bool done = place_bins(s.bin + 1, s.files_left - taken, s.waste - free,
                           s.entry_waste - entries_free);
    for (int c = s.first_class; c < class_count; ++c)
        available[c] += chosen[s.bin][c];
    if (!done)
        sums_after(s.first_class);  // the deeper bins made their own
    return done;
}

// The sets beside the bin's largest file, class by class from the
// largest, most files of a class first.
bool complete_bin(const bin_state& s, int c, int free, int entries_free, int taken) {
    if (++work > work_limit) {
        out_of_work = true;
        return false;
    }
    if (work >= next_poll) {
        next_poll = work + pack_poll_steps;
        if (budget->go_on && !budget->go_on(budget->context, best_so_far, bound_so_far)) {
            out_of_work = stopped = true;
            return false;
        }
    }
    // Even all the files left would leave more free than the packing affords.
    if (free - cost_after[c] > s.waste || entries_free - entries_after[c] > s.entry_waste)
        return false;
    // Classes of which no file fits take none, without a step of their own.
    while (c < class_count && (available[c] == 0 || classes[c].cost > free ||
                               classes[c].entries > entries_free))
        chosen[s.bin][c++] = 0;
    if (c == class_count)
        return try_set(s, free, entries_free, taken);
    const file_class& fc = classes[c];
    int most = available[c];
    if (fc.cost > 0 && free / fc.cost < most)
        most = free / fc.cost;
    if (fc.entries > 0 && entries_free / fc.entries < most)
        most = entries_free / fc.entries;
    for (int n = most; n >= 0; --n) {
        chosen[s.bin][c] = static_cast<int16>(n);
        if (complete_bin(s, c + 1, free - n * fc.cost, entries_free - n * fc.entries, taken + n))
            return true;
        if (out_of_work)
            break;
    }
    chosen[s.bin][c] = 0;
    return false;
}

bool place_bins(int bin, int files_left, long waste, long entry_waste) {
    if (files_left == 0) {
        found_bins = bin;
        std::memcpy(found_first, first_of, sizeof(first_of[0]) * bin);
        std::memcpy(found, chosen, sizeof(chosen[0]) * bin);
        return true;
    }
    if (bin == target_bins)
        return false;
    int first = 0;
    while (available[first] == 0)
        ++first;
    first_of[bin] = static_cast<int16>(first);
    for (int c = 0; c < class_count; ++c)
        chosen[bin][c] = 0;
    available[first] -= 1;
    bin_state s = {bin, first, files_left - 1, waste, entry_waste};
    sums_after(first);
    bool done = complete_bin(s, first, in.room - classes[first].cost,
                             in.entry_room - classes[first].entries, 0);
    available[first] += 1;
    return done;
}

// Whether the files fit `bins` bins; found_bins and found say how.
bool search(int bins) {
    long cost_sum = 0, entry_sum = 0;
    for (int k = 0; k < in.count; ++k) {
        cost_sum += in.cost[k];
        entry_sum += in.entries[k];
    }
    long waste = static_cast<long>(bins) * in.room - cost_sum;
    // Without a limit of entries, room that the bins' entries never use up.
    long entry_waste = in.entry_room == no_limit ? 1L << 60
                                                 : static_cast<long>(bins) * in.entry_room - entry_sum;
    if (waste < 0 || entry_waste < 0)
        return false;
    for (int c = 0; c < class_count; ++c)
        available[c] = classes[c].count;
    target_bins = bins;
    return place_bins(0, in.count, waste, entry_waste);
}

void take_found() {
    int next[table_size];
    for (int c = 0; c < class_count; ++c)
        next[c] = classes[c].first;
    for (int b = 0; b < found_bins; ++b) {
        bin_sorted[next[found_first[b]]++] = b + 1;
        for (int c = 0; c < class_count; ++c)
            for (int n = 0; n < found[b][c]; ++n)
                bin_sorted[next[c]++] = b + 1;
    }
}

int best_start(int* lower) {
    static int trial[table_size];
    int best = fit_decreasing(false, bin_sorted);
    int bins = fit_decreasing(true, trial);
    auto keep = [&](int n) {
        if (n < best) {
            best = n;
            std::memcpy(bin_sorted, trial, sizeof trial);
        }
    };
    keep(bins);
    if (best > *lower)
        keep(selection_chain(trial));
    if (best > *lower)
        keep(fill_chain(trial));
    return best;
}

// The search looks for one bin fewer until it finds none: a search that
// ends without one proves the bins found the fewest.
int improve(int best, int* lower, const PACK_BUDGET& limits) {
    work = 0;
    work_limit = limits.work;
    next_poll = pack_poll_steps;
    budget = &limits;
    best_so_far = best;
    bound_so_far = *lower;
    out_of_work = false;
    stopped = false;
    make_classes();
    while (best > *lower) {
        if (search(best - 1)) {
            best = best_so_far = found_bins;
            take_found();
            continue;
        }
        if (!out_of_work)
            *lower = best;
        break;
    }
    return best;
}

}  // namespace

int packing_lower_bound(const PACK_FILES& files) {
    load_input(files);
    return static_cast<int>(current_lower_bound());
}

void pack_first_fit_decreasing(const PACK_FILES& files, PACKING* out) {
    load_input(files);
    int bins = fit_decreasing(false, bin_sorted);
    give_out(bins, static_cast<int>(current_lower_bound()), out);
}

void pack_best_fit_decreasing(const PACK_FILES& files, PACKING* out) {
    load_input(files);
    int bins = fit_decreasing(true, bin_sorted);
    give_out(bins, static_cast<int>(current_lower_bound()), out);
}

void pack_fewest(const PACK_FILES& files, const PACK_BUDGET& budget, PACKING* out) {
    load_input(files);
    if (in.count == 0) {
        give_out(0, 0, out);
        return;
    }
    int lower = static_cast<int>(current_lower_bound());
    int best = best_start(&lower);
    best = improve(best, &lower, budget);
    give_out(best, lower, out);
    if (stopped)
        out->ending = pack_stopped;
}
