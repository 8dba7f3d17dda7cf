#include "fitting/bin_packing.h"

#include <cstring>

#include "fitting/packing_bounds.h"
#include "fitting/packing_input.h"
#include "fitting/packing_lp.h"
#include "fitting/packing_starts.h"
#include "fitting/packing_swaps.h"

// The fewest bins for a set of files is a bin-packing problem with two
// limits, clusters and root entries, and with conflicts: files of one
// name never share a bin. In the order they usually pay: the bounds and
// the first packings (first-fit and best-fit decreasing, the tightest
// fill bin after bin); the relaxation of the set-partitioning model by
// column generation, its bound and a packing by diving into it; a tabu
// search of swaps for one bin fewer; and where the bounds still differ, a
// search over bins for a packing of one bin fewer. Each but the search
// may spend only a share of the work left, so that the next gets some.
//
// The search fills one bin at a time, always beside the largest file
// left, and tries only maximal sets that no swap of one file for a
// larger one improves (bin completion); a bin may leave no more free than
// the packing as a whole can afford, which cuts most of the sets. Files
// of equal cost and entries and no name are one kind, so the search
// never tries two orders of the same files; a file with a name is a kind
// of its own.

namespace {

// bin_of by the sorted files, 1 on; made into the caller's numbering.
int bin_sorted[table_size];

void give_out(int bins, int lower, PACKING* out) {
    out->bins = static_cast<int16>(bins);
    out->lower_bound = static_cast<int16>(lower < bins ? lower : bins);
    out->ending = bins <= lower ? pack_proven : meter.stopped ? pack_stopped : pack_out_of_work;
    out->work = meter.used;
    for (int i = 0; i < table_size; ++i)
        out->bin_of[i] = 0;
    for (int k = 0; k < pack_in.count; ++k)
        out->bin_of[pack_in.file[k]] = static_cast<int16>(bin_sorted[k]);
}

// --- the search ---------------------------------------------------------------------

struct file_kind {
    int cost;
    int entries;
    int name;
    int count;
    int first;  // its first file in the sorted order
};

file_kind kinds[table_size];
int kind_count;
int available[table_size];
// By bin: the kind of its largest file, how many files of each kind go
// beside it, and the names it holds.
int16 first_of[table_size];
int16 chosen[table_size][table_size];
bool name_in[table_size][table_size];
int16 found_first[table_size];
int16 found[table_size][table_size];
int target_bins;
int found_bins;

void make_kinds() {
    const pack_input& in = pack_in;
    kind_count = 0;
    for (int k = 0; k < in.count; ++k) {
        file_kind& last = kinds[kind_count > 0 ? kind_count - 1 : 0];
        if (kind_count > 0 && in.name[k] == 0 && last.name == 0 && last.cost == in.cost[k] &&
            last.entries == in.entries[k]) {
            last.count += 1;
            continue;
        }
        kinds[kind_count++] = {in.cost[k], in.entries[k], in.name[k], 1, k};
    }
}

struct bin_state {
    int bin;
    int first_kind;
    int files_left;  // after this bin
    long waste;      // clusters the bins from this one on may leave free
    long entry_waste;
};

bool place_bins(int bin, int files_left, long waste, long entry_waste);

bool name_free(int bin, int kind) {
    return kinds[kind].name == 0 || !name_in[bin][kinds[kind].name];
}

// No file left fits beside the set, and no file left can take the place
// of a smaller one of the set: a set that fails either is beaten by one
// the search tries anyway. A file whose name the bin holds fits nowhere
// in it, except in the place of the file of that name; and a swap sends
// the smaller file to the larger one's bin, where only a file of no name,
// or of the larger one's, is sure to be welcome.
bool worth_trying(const bin_state& s, int free, int entries_free) {
    const int16* set = chosen[s.bin];
    for (int c = s.first_kind; c < kind_count; ++c) {
        if (available[c] - set[c] <= 0)
            continue;
        if (!spend(kind_count - c))
            return false;
        const file_kind& larger = kinds[c];
        if (larger.cost <= free && larger.entries <= entries_free && name_free(s.bin, c))
            return false;
        for (int z = c + 1; z < kind_count; ++z) {
            if (set[z] == 0 || kinds[z].entries > larger.entries)
                continue;
            if (kinds[z].name != 0 && kinds[z].name != larger.name)
                continue;
            if (!name_free(s.bin, c) && kinds[z].name != larger.name)
                continue;
            if (larger.cost - kinds[z].cost <= free &&
                larger.entries - kinds[z].entries <= entries_free)
                return false;
        }
    }
    return true;
}

long cost_after[table_size + 1];
long entries_after[table_size + 1];

bool sums_after(int first_kind) {
    if (!spend(kind_count - first_kind + 1))
        return false;
    cost_after[kind_count] = 0;
    entries_after[kind_count] = 0;
    for (int c = kind_count - 1; c >= first_kind; --c) {
        cost_after[c] = cost_after[c + 1] + static_cast<long>(available[c]) * kinds[c].cost;
        entries_after[c] = entries_after[c + 1] + static_cast<long>(available[c]) * kinds[c].entries;
    }
    return true;
}

bool try_set(const bin_state& s, int free, int entries_free, int taken) {
    if (!worth_trying(s, free, entries_free) || !spend(kind_count - s.first_kind))
        return false;
    for (int c = s.first_kind; c < kind_count; ++c)
        available[c] -= chosen[s.bin][c];
    bool done = place_bins(s.bin + 1, s.files_left - taken, s.waste - free,
                           s.entry_waste - entries_free);
    for (int c = s.first_kind; c < kind_count; ++c)
        available[c] += chosen[s.bin][c];
    if (!done)
        sums_after(s.first_kind);  // the deeper bins made their own
    return done;
}

void mark_name(int bin, int kind, bool in) {
    if (kinds[kind].name != 0)
        name_in[bin][kinds[kind].name] = in;
}

// The sets beside the bin's largest file, kind by kind from the largest,
// most files of a kind first.
bool complete_bin(const bin_state& s, int c, int free, int entries_free, int taken) {
    if (!spend(1))
        return false;
    // Even all the files left would leave more free than the packing affords.
    if (free - cost_after[c] > s.waste || entries_free - entries_after[c] > s.entry_waste)
        return false;
    // Kinds of which no file fits take none.
    int skipped = c;
    while (c < kind_count && (available[c] == 0 || kinds[c].cost > free ||
                              kinds[c].entries > entries_free || !name_free(s.bin, c)))
        chosen[s.bin][c++] = 0;
    if (!spend(c - skipped))
        return false;
    if (c == kind_count)
        return try_set(s, free, entries_free, taken);
    const file_kind& fc = kinds[c];
    int most = available[c];
    if (fc.cost > 0 && free / fc.cost < most)
        most = free / fc.cost;
    if (fc.entries > 0 && entries_free / fc.entries < most)
        most = entries_free / fc.entries;
    for (int n = most; n >= 0; --n) {
        chosen[s.bin][c] = static_cast<int16>(n);
        mark_name(s.bin, c, n > 0);
        bool done = complete_bin(s, c + 1, free - n * fc.cost, entries_free - n * fc.entries,
                                 taken + n);
        mark_name(s.bin, c, false);
        if (done)
            return true;
        if (meter.spent)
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
    if (bin == target_bins || !spend(kind_count + 1))
        return false;
    int first = 0;
    while (available[first] == 0)
        ++first;
    first_of[bin] = static_cast<int16>(first);
    for (int c = 0; c < kind_count; ++c)
        chosen[bin][c] = 0;
    std::memset(name_in[bin], 0, sizeof name_in[bin]);
    mark_name(bin, first, true);
    available[first] -= 1;
    bin_state s = {bin, first, files_left - 1, waste, entry_waste};
    bool done = sums_after(first) &&
                complete_bin(s, first, pack_in.room - kinds[first].cost,
                             pack_in.entry_room - kinds[first].entries, 0);
    available[first] += 1;
    return done;
}

// Whether the files fit `bins` bins; found_bins and found say how.
bool search(int bins) {
    const pack_input& in = pack_in;
    long cost_sum = 0, entry_sum = 0;
    for (int k = 0; k < in.count; ++k) {
        cost_sum += in.cost[k];
        entry_sum += in.entries[k];
    }
    long waste = static_cast<long>(bins) * in.room - cost_sum;
    // Without a limit of entries, room that the bins' entries never use up.
    long entry_waste = in.entry_room == pack_no_limit
                           ? 1L << 60
                           : static_cast<long>(bins) * in.entry_room - entry_sum;
    if (waste < 0 || entry_waste < 0)
        return false;
    for (int c = 0; c < kind_count; ++c)
        available[c] = kinds[c].count;
    target_bins = bins;
    return place_bins(0, in.count, waste, entry_waste);
}

void take_found() {
    int next[table_size];
    for (int c = 0; c < kind_count; ++c)
        next[c] = kinds[c].first;
    for (int b = 0; b < found_bins; ++b) {
        bin_sorted[next[found_first[b]]++] = b + 1;
        for (int c = 0; c < kind_count; ++c)
            for (int n = 0; n < found[b][c]; ++n)
                bin_sorted[next[c]++] = b + 1;
    }
}

// The search looks for one bin fewer until it finds none: a search that
// ends without one proves the bins found the fewest.
int improve(int best, int* lower) {
    make_kinds();
    while (best > *lower) {
        if (search(best - 1)) {
            best = meter.best_bins = found_bins;
            take_found();
            continue;
        }
        if (!meter.spent)
            *lower = meter.best_bound = best;
        break;
    }
    return best;
}

// The swaps may spend this share of the work left on each bin fewer.
constexpr long swap_share = 4;

int trial[table_size];

// The trial packing of `bins` bins kept where it has fewer than `best`,
// its bins numbered in the order of their largest files: bin 1 holds the
// largest of all.
void keep(int bins, int* best) {
    if (bins <= 0 || bins >= *best)
        return;
    *best = bins;
    int number[table_size + 1] = {};
    int next = 0;
    for (int k = 0; k < pack_in.count; ++k) {
        if (number[trial[k]] == 0)
            number[trial[k]] = ++next;
        bin_sorted[k] = number[trial[k]];
    }
}

int best_start(int lower) {
    int best = fit_decreasing(false, bin_sorted);
    int bins = fit_decreasing(true, trial);
    auto keep = [&](int n) { ::keep(n, &best); };
    keep(bins);
    meter.best_bins = best;
    if (best > lower)
        keep(fill_chain(trial));
    meter.best_bins = best;
    return best;
}

// The swaps from the start in trial, of start_bins bins, or where there
// is none (0) from the best packing.
int by_swaps(int best, int lower, int start_bins) {
    if (best > lower && !meter.spent) {
        if (start_bins == 0) {
            std::memcpy(trial, bin_sorted, sizeof trial);
            start_bins = best;
        }
        keep(pack_by_swaps(start_bins, lower, (meter.limit - meter.used) / swap_share, trial),
             &best);
        meter.best_bins = best;
    }
    return best;
}

const PACK_BUDGET no_budget = {0, nullptr, nullptr};

}  // namespace

int packing_lower_bound(const PACK_FILES& files) {
    load_pack_input(files);
    start_meter(&no_budget);
    return lower_bound_of_input();
}

void pack_first_fit_decreasing(const PACK_FILES& files, PACKING* out) {
    load_pack_input(files);
    start_meter(&no_budget);
    int bins = fit_decreasing(false, bin_sorted);
    give_out(bins, lower_bound_of_input(), out);
}

void pack_best_fit_decreasing(const PACK_FILES& files, PACKING* out) {
    load_pack_input(files);
    start_meter(&no_budget);
    int bins = fit_decreasing(true, bin_sorted);
    give_out(bins, lower_bound_of_input(), out);
}

void pack_fewest(const PACK_FILES& files, const PACK_BUDGET& budget, PACKING* out) {
    load_pack_input(files);
    start_meter(&budget);
    if (pack_in.count == 0) {
        give_out(0, 0, out);
        return;
    }
    meter.best_bins = pack_in.count;
    int lower = meter.best_bound = lower_bound_of_input();
    int best = meter.best_bins = best_start(lower);
    int swaps_start = 0;  // bins of a start for the swaps in trial
    if (best > lower && !meter.spent) {
        std::memcpy(trial, bin_sorted, sizeof trial);
        lp_answer lp = bound_and_dive(best, trial);
        if (lp.lower_bound > lower)
            lower = meter.best_bound = lp.lower_bound < best ? lp.lower_bound : best;
        if (lp.bins == best)
            swaps_start = lp.bins;
        keep(lp.bins, &best);
        meter.best_bins = best;
    }
    best = by_swaps(best, lower, swaps_start);
    if (!meter.spent)
        best = improve(best, &lower);
    give_out(best, lower, out);
}
