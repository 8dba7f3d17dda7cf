#include "fitting/packing_starts.h"

#include <bitset>
#include <cstdint>
#include <cstring>

#include "fitting/packing_input.h"

namespace {

int bin_free[table_size];
int bin_entries_free[table_size];
std::bitset<table_size> bin_names[table_size];

void open_bin(int b) {
    bin_free[b] = pack_in.room;
    bin_entries_free[b] = pack_in.entry_room;
    bin_names[b].reset();
}

bool fits(int b, int k) {
    return bin_free[b] >= pack_in.cost[k] && bin_entries_free[b] >= pack_in.entries[k] &&
           (pack_in.name[k] == 0 || !bin_names[b][pack_in.name[k]]);
}

void put(int b, int k, int* bin_of) {
    bin_free[b] -= pack_in.cost[k];
    bin_entries_free[b] -= pack_in.entries[k];
    if (pack_in.name[k] > 0)
        bin_names[b][pack_in.name[k]] = true;
    bin_of[k] = b + 1;
}

// --- the tightest fill ----------------------------------------------------------------

constexpr int most_room = 32767;
constexpr uint16_t unreached = 0xFFFF;

// The fewest entries that reach each total of clusters, before and after
// a name's files; a file's row has a bit where taking it made the total.
uint16_t least[most_room + 1];
uint16_t before[most_room + 1];
uint64_t taken_at[table_size][most_room / 64 + 1];

bool taken(int row, int t) {
    return (taken_at[row][t / 64] >> (t % 64)) & 1;
}

// The files that may join the bin, listed with the files of one name side
// by side: of each name the fill takes one at most.
int fill_file[table_size];
int fill_group_end[table_size];  // by listed file: one past the last of its name

int list_candidates(const int* bin_of, int first) {
    static bool name_listed[table_size];
    std::memset(name_listed, 0, sizeof name_listed);
    int n = 0;
    name_listed[pack_in.name[first]] = pack_in.name[first] != 0;
    for (int k = first + 1; k < pack_in.count; ++k) {
        if (bin_of[k] != 0 || pack_in.cost[k] == 0)
            continue;
        int name = pack_in.name[k];
        if (name_listed[name])
            continue;
        name_listed[name] = name != 0;
        int group_start = n;
        fill_file[n++] = k;
        if (name != 0) {
            count_steps(pack_in.count - k);
            for (int j = k + 1; j < pack_in.count; ++j)
                if (bin_of[j] == 0 && pack_in.name[j] == name && pack_in.cost[j] > 0)
                    fill_file[n++] = j;
        }
        for (int j = group_start; j < n; ++j)
            fill_group_end[j] = n;
    }
    return n;
}

// The fullest set of the listed files within `room` clusters and
// `entry_room` entries, marked in bin_of as `bin`; false where the budget
// ended first.
bool tightest_fill(int n, int room, int entry_room, int bin, int* bin_of) {
    for (int t = 0; t <= room; ++t)
        least[t] = unreached;
    least[0] = 0;
    int reach = 0;  // the highest total any set of the files so far makes
    for (int g = 0; g < n; g = fill_group_end[g]) {
        int end = fill_group_end[g];
        if (!spend(static_cast<long>(end - g) * (reach + 1) + (end - g > 1 ? reach + 1 : 0)))
            return false;
        int top = reach;
        if (end - g > 1)
            std::memcpy(before, least, sizeof(least[0]) * (reach + 1));
        const uint16_t* from = end - g > 1 ? before : least;
        for (int j = g; j < end; ++j) {
            int k = fill_file[j];
            int c = pack_in.cost[k];
            int e = pack_in.entries[k];
            std::memset(taken_at[j], 0, sizeof(uint64_t) * (room / 64 + 1));
            int high = reach + c < room ? reach + c : room;
            for (int t = high; t >= c; --t) {
                uint16_t was = from[t - c];
                if (was == unreached || was + e > entry_room || was + e >= least[t])
                    continue;
                least[t] = static_cast<uint16_t>(was + e);
                taken_at[j][t / 64] |= uint64_t{1} << (t % 64);
            }
            if (high > top)
                top = high;
        }
        reach = top;
    }
    int best = reach;
    while (best > 0 && least[best] == unreached)
        --best;
    // Back from the best total: a name's last file to improve a total is
    // the one that made it.
    int rest = best;
    int g_end = n;
    while (g_end > 0 && rest > 0) {
        int g = g_end - 1;
        while (g > 0 && fill_group_end[g - 1] == g_end)
            --g;
        for (int j = g_end - 1; j >= g; --j)
            if (taken(j, rest)) {
                bin_of[fill_file[j]] = bin;
                rest -= pack_in.cost[fill_file[j]];
                break;
            }
        g_end = g;
    }
    return true;
}

}  // namespace

int fit_decreasing(bool best_fit, int* bin_of) {
    int bins = 0;
    for (int k = 0; k < pack_in.count; ++k) {
        count_steps(bins + 1);
        int chosen = -1;
        for (int b = 0; b < bins; ++b) {
            if (!fits(b, k))
                continue;
            if (chosen < 0 || (best_fit && bin_free[b] < bin_free[chosen]))
                chosen = b;
            if (!best_fit)
                break;
        }
        if (chosen < 0)
            open_bin(chosen = bins++);
        put(chosen, k, bin_of);
    }
    return bins;
}

int fill_chain(int* bin_of) {
    for (int k = 0; k < pack_in.count; ++k)
        bin_of[k] = 0;
    int bins = 0;
    for (int first = 0; first < pack_in.count; ++first) {
        if (bin_of[first] != 0 || pack_in.cost[first] == 0)
            continue;
        open_bin(bins);
        put(bins, first, bin_of);
        ++bins;
        int n = list_candidates(bin_of, first);
        if (!spend(pack_in.count) ||
            !tightest_fill(n, bin_free[bins - 1], bin_entries_free[bins - 1], bins, bin_of))
            return 0;
        for (int k = first + 1; k < pack_in.count; ++k)
            if (bin_of[k] == bins && pack_in.cost[k] > 0)
                put(bins - 1, k, bin_of);
    }
    // Files of no clusters, which a fill never takes, go where their
    // entries and name fit.
    for (int k = 0; k < pack_in.count; ++k) {
        if (bin_of[k] != 0)
            continue;
        count_steps(bins + 1);
        int b = 0;
        while (b < bins && !fits(b, k))
            ++b;
        if (b == bins)
            open_bin(bins++);
        put(b, k, bin_of);
    }
    return bins;
}
