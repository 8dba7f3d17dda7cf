#include "fitting/packing_swaps.h"

#include <cstdint>
#include <cstring>

#include "fitting/fixed_random.h"
#include "fitting/packing_input.h"

namespace {

struct swap_state {
    int bins;
    int16 file[table_size][table_size];  // by bin, its files
    int16 size[table_size];
    long load[table_size];
    long entries[table_size];
    uint8_t names[table_size][table_size];  // by bin and name: files
    long tabu_until[table_size];             // by file: not moved before this turn
};

swap_state st;
uint64_t seed_state;

uint64_t next_random() {
    return fixed_random_next(&seed_state);
}

// How far a bin is from holding its files: clusters and entries over its
// room, and a room's worth for each file of a name it holds twice.
long overflow(long load, long entries, long clashes) {
    long over = load > pack_in.room ? load - pack_in.room : 0;
    if (pack_in.entry_room != pack_no_limit && entries > pack_in.entry_room)
        over += (entries - pack_in.entry_room) * (pack_in.room / 8 + 1);
    return over + clashes * pack_in.room;
}

long clashes_of(int b) {
    long clashes = 0;
    for (int s = 0; s < st.size[b]; ++s) {
        int name = pack_in.name[st.file[b][s]];
        clashes += name != 0 && st.names[b][name] > 1;
    }
    return clashes;
}

long bin_overflow(int b) {
    return overflow(st.load[b], st.entries[b], pack_in.name_count ? clashes_of(b) : 0);
}

void add(int b, int k) {
    st.file[b][st.size[b]++] = static_cast<int16>(k);
    st.load[b] += pack_in.cost[k];
    st.entries[b] += pack_in.entries[k];
    st.names[b][pack_in.name[k]] += 1;
}

void remove_at(int b, int slot) {
    int k = st.file[b][slot];
    st.file[b][slot] = st.file[b][--st.size[b]];
    st.load[b] -= pack_in.cost[k];
    st.entries[b] -= pack_in.entries[k];
    st.names[b][pack_in.name[k]] -= 1;
}

// The choices of none, one or two of n slots, as pairs of slots, -1 for
// no file.
int slot_pairs(int n, int (*pairs)[2]) {
    int count = 0;
    pairs[count][0] = pairs[count][1] = -1;
    ++count;
    for (int a = 0; a < n; ++a) {
        pairs[count][0] = a;
        pairs[count][1] = -1;
        ++count;
        for (int b = a + 1; b < n; ++b) {
            pairs[count][0] = a;
            pairs[count][1] = b;
            ++count;
        }
    }
    return count;
}

constexpr int most_pairs = table_size * (table_size + 1) / 2 + 1;
int pairs_of_a[most_pairs][2];
int pairs_of_b[most_pairs][2];

struct swap_move {
    int from, to;   // the bin that runs over, the other
    int out[2];     // slots of `from` that go to `to`
    int back[2];    // slots of `to` that go to `from`
    long change;    // of the overflow of the two bins
    uint64_t tie;
};

int file_at(int b, int slot) {
    return slot < 0 ? -1 : st.file[b][slot];
}

bool tabu(int b, int slot, long turn) {
    return slot >= 0 && st.tabu_until[st.file[b][slot]] > turn;
}

// The clashes of names in bin b once the files `leaving` have left and
// `coming` have come: what it holds twice, counted by file.
long clashes_after(int b, const int* leaving, const int* coming) {
    if (pack_in.name_count == 0)
        return 0;
    // The bin's counts of names changed for the look, and put back after.
    for (int i = 0; i < 2; ++i) {
        if (leaving[i] >= 0)
            st.names[b][pack_in.name[leaving[i]]] -= 1;
        if (coming[i] >= 0)
            st.names[b][pack_in.name[coming[i]]] += 1;
    }
    long clashes = 0;
    for (int s = 0; s < st.size[b]; ++s) {
        int k = st.file[b][s];
        if (k == leaving[0] || k == leaving[1])
            continue;
        clashes += pack_in.name[k] != 0 && st.names[b][pack_in.name[k]] > 1;
    }
    for (int i = 0; i < 2; ++i)
        if (coming[i] >= 0)
            clashes += pack_in.name[coming[i]] != 0 && st.names[b][pack_in.name[coming[i]]] > 1;
    for (int i = 0; i < 2; ++i) {
        if (leaving[i] >= 0)
            st.names[b][pack_in.name[leaving[i]]] += 1;
        if (coming[i] >= 0)
            st.names[b][pack_in.name[coming[i]]] -= 1;
    }
    return clashes;
}

long overflow_after(int b, const int* leaving, const int* coming) {
    long load = st.load[b], entries = st.entries[b];
    for (int i = 0; i < 2; ++i) {
        if (leaving[i] >= 0) {
            load -= pack_in.cost[leaving[i]];
            entries -= pack_in.entries[leaving[i]];
        }
        if (coming[i] >= 0) {
            load += pack_in.cost[coming[i]];
            entries += pack_in.entries[coming[i]];
        }
    }
    return overflow(load, entries, clashes_after(b, leaving, coming));
}

long overflow_now[table_size];

// The best swap out of bin `from` that no tabu forbids, the one that
// lowers the overflow most (or raises it least), ties at random; false
// where the budget, or the swaps' share of it (`until`), ends first.
bool best_swap_from(int from, long turn, long until, swap_move* best, bool* any) {
    int a_count = slot_pairs(st.size[from], pairs_of_a);
    for (int to = 0; to < st.bins; ++to) {
        if (to == from)
            continue;
        int b_count = slot_pairs(st.size[to], pairs_of_b);
        // Each swap weighed looks at both bins' figures, and at all their
        // files where names may clash.
        long per_swap = pack_in.name_count ? 8 + st.size[from] + st.size[to] : 8;
        for (int i = 1; i < a_count; ++i) {
            if (meter.used > until || !spend(b_count * per_swap))
                return false;
            int out[2] = {file_at(from, pairs_of_a[i][0]), file_at(from, pairs_of_a[i][1])};
            if (tabu(from, pairs_of_a[i][0], turn) || tabu(from, pairs_of_a[i][1], turn))
                continue;
            for (int j = 0; j < b_count; ++j) {
                int back[2] = {file_at(to, pairs_of_b[j][0]), file_at(to, pairs_of_b[j][1])};
                if (tabu(to, pairs_of_b[j][0], turn) || tabu(to, pairs_of_b[j][1], turn))
                    continue;
                long change = overflow_after(from, out, back) + overflow_after(to, back, out) -
                              overflow_now[from] - overflow_now[to];
                if (*any && change > best->change)
                    continue;
                uint64_t tie = next_random();
                if (*any && change == best->change && tie >= best->tie)
                    continue;
                *best = {from, to, {pairs_of_a[i][0], pairs_of_a[i][1]},
                         {pairs_of_b[j][0], pairs_of_b[j][1]}, change, tie};
                *any = true;
            }
        }
    }
    return true;
}

void remove_slots(int b, const int* slots) {
    int hi = slots[0] > slots[1] ? slots[0] : slots[1];
    int lo = slots[0] > slots[1] ? slots[1] : slots[0];
    if (hi >= 0)
        remove_at(b, hi);
    if (lo >= 0)
        remove_at(b, lo);
}

void make_swap(const swap_move& m, long until) {
    int out[2] = {file_at(m.from, m.out[0]), file_at(m.from, m.out[1])};
    int back[2] = {file_at(m.to, m.back[0]), file_at(m.to, m.back[1])};
    remove_slots(m.from, m.out);
    remove_slots(m.to, m.back);
    for (int i = 0; i < 2; ++i) {
        if (out[i] >= 0) {
            add(m.to, out[i]);
            st.tabu_until[out[i]] = until;
        }
        if (back[i] >= 0) {
            add(m.from, back[i]);
            st.tabu_until[back[i]] = until;
        }
    }
    overflow_now[m.from] = bin_overflow(m.from);
    overflow_now[m.to] = bin_overflow(m.to);
}

// The files of bin `emptied` spread over the others, each where it adds
// the least overflow.
void spread_bin(int bins, const int* bin_of, int emptied) {
    std::memset(&st, 0, sizeof st);
    st.bins = bins - 1;
    for (int k = 0; k < pack_in.count; ++k) {
        int b = bin_of[k] - 1;
        if (b != emptied)
            add(b < emptied ? b : b - 1, k);
    }
    for (int b = 0; b < st.bins; ++b)
        overflow_now[b] = bin_overflow(b);
    for (int k = 0; k < pack_in.count; ++k) {
        if (bin_of[k] - 1 != emptied)
            continue;
        count_steps(st.bins);
        int chosen = 0;
        long least = -1;
        for (int b = 0; b < st.bins; ++b) {
            int coming[2] = {k, -1}, none[2] = {-1, -1};
            long added = overflow_after(b, none, coming) - overflow_now[b];
            if (least < 0 || added < least) {
                least = added;
                chosen = b;
            }
        }
        add(chosen, k);
        overflow_now[chosen] = bin_overflow(chosen);
    }
}

// One try at bins - 1 bins: true with bin_of made the packing found.
bool one_bin_fewer(int bins, int emptied, long work, int* bin_of) {
    spread_bin(bins, bin_of, emptied);
    long start = meter.used;
    long tenure = 4 + pack_in.count / 20;
    for (long turn = 1; meter.used - start < work; ++turn) {
        long total = 0;
        int worst = -1;
        for (int b = 0; b < st.bins; ++b) {
            total += overflow_now[b];
            if (overflow_now[b] > 0 && (worst < 0 || next_random() % 2 == 0))
                worst = b;
        }
        if (total == 0) {
            for (int b = 0; b < st.bins; ++b)
                for (int s = 0; s < st.size[b]; ++s)
                    bin_of[st.file[b][s]] = b + 1;
            return true;
        }
        swap_move m = {0, 0, {-1, -1}, {-1, -1}, 0, 0};
        bool any = false;
        if (!best_swap_from(worst, turn, start + work, &m, &any))
            return false;
        if (any)
            make_swap(m, turn + tenure + static_cast<long>(next_random() % 4));
    }
    return false;
}

// The bin of the fewest clusters, whose files are the easiest to spread.
int lightest_bin(int bins, const int* bin_of) {
    static long load[table_size];
    for (int b = 0; b < bins; ++b)
        load[b] = 0;
    for (int k = 0; k < pack_in.count; ++k)
        load[bin_of[k] - 1] += pack_in.cost[k];
    int lightest = 0;
    for (int b = 1; b < bins; ++b)
        if (load[b] < load[lightest])
            lightest = b;
    return lightest;
}

}  // namespace

int pack_by_swaps(int bins, int lower, long work, int* bin_of) {
    seed_state = 0x5EEDull + static_cast<uint64_t>(pack_in.count);
    while (bins > lower && bins >= 2 && !meter.spent) {
        if (!one_bin_fewer(bins, lightest_bin(bins, bin_of), work, bin_of))
            break;
        meter.best_bins = --bins;
    }
    return bins;
}
