#include "fitting/packing_lp.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "fitting/fixed_random.h"
#include "fitting/lp_master.h"
#include "fitting/packing_input.h"

// The rows are the kinds of files (equal clusters and entries, no name; a
// file with a name is a kind of its own), each to be covered as often as
// it has files. A column is a set of files that one bin holds; the
// pricing finds the column of the highest sum of duals by dynamic
// programming over the clusters, with at most one file of each name. Any
// duals of no row below 0, divided by the best column's sum where that is
// above 1, are a feasible answer of the dual program, so that every
// pricing gives a bound, the last one the relaxation's own.

namespace {

constexpr double tolerance = 1e-6;
constexpr int most_room = 32767;

struct lp_kind {
    int cost;
    int entries;
    int name;
    int count;
    int files[table_size];
};

lp_kind kinds[table_size];
int kind_count;
int demand[table_size];  // by kind: files not yet in a bin fixed by the dive

// Where the entries can bind, a column must keep to them too; elsewhere
// files of no clusters go wherever their names allow, and stay out of the
// program.
bool entries_bind() {
    return pack_in.entry_room != pack_no_limit;
}

bool in_program(int k) {
    return pack_in.cost[k] > 0 || entries_bind();
}

void make_kinds() {
    kind_count = 0;
    for (int k = 0; k < pack_in.count; ++k) {
        if (!in_program(k))
            continue;
        int c = kind_count - 1;
        while (c >= 0 && (kinds[c].cost != pack_in.cost[k] || kinds[c].entries != pack_in.entries[k] ||
                          kinds[c].name != 0 || pack_in.name[k] != 0))
            c = kinds[c].cost == pack_in.cost[k] ? c - 1 : -1;
        if (c < 0) {
            c = kind_count++;
            kinds[c].cost = pack_in.cost[k];
            kinds[c].entries = pack_in.entries[k];
            kinds[c].name = pack_in.name[k];
            kinds[c].count = 0;
        }
        kinds[c].files[kinds[c].count++] = k;
    }
}

// --- the pricing ----------------------------------------------------------------------

struct piece {
    int kind;
    int files;
    int cost;
    double value;
};

piece pieces[2 * table_size];
int group_end[2 * table_size];  // by piece: one past the last of its name
double best_at[most_room + 1];
double before[most_room + 1];
uint64_t taken_at[2 * table_size][most_room / 64 + 1];
double dual[table_size];

// The kinds of positive dual and demand left, in pieces of 1, 2, 4, ...
// files, those of one name side by side.
int make_pieces(int room) {
    int n = 0;
    static bool grouped[table_size];
    std::memset(grouped, 0, sizeof grouped);
    for (int c = 0; c < kind_count; ++c) {
        if (dual[c] <= 0 || demand[c] == 0 || grouped[c])
            continue;
        int start = n;
        if (kinds[c].name != 0) {
            for (int d = c; d < kind_count; ++d)
                if (kinds[d].name == kinds[c].name && dual[d] > 0 && demand[d] > 0) {
                    grouped[d] = true;
                    pieces[n++] = {d, 1, kinds[d].cost, dual[d]};
                }
        } else {
            int most = demand[c];
            if (kinds[c].cost > 0 && room / kinds[c].cost < most)
                most = room / kinds[c].cost;
            if (entries_bind() && kinds[c].entries > 0 && pack_in.entry_room / kinds[c].entries < most)
                most = pack_in.entry_room / kinds[c].entries;
            for (int files = 1; most > 0; files *= 2) {
                int take = files < most ? files : most;
                pieces[n] = {c, take, take * kinds[c].cost, take * dual[c]};
                group_end[n] = n + 1;
                ++n;
                most -= take;
            }
            continue;
        }
        for (int p = start; p < n; ++p)
            group_end[p] = n;
    }
    return n;
}

// Beside the best column, the best of a few lower totals: columns of a
// sum above 1 too, added in the same round.
constexpr int extra_columns = 8;
int extra[extra_columns][table_size];
int extra_count;

void read_column(int n, int t, int* column);

bool taken(int p, int t) {
    return (taken_at[p][t / 64] >> (t % 64)) & 1;
}

// A column within the clusters made to keep to the entries: files of the
// least dual for each entry left out until the rest fit.
void fit_entries(int* column) {
    if (!entries_bind())
        return;
    long entries = 0;
    for (int c = 0; c < kind_count; ++c)
        entries += static_cast<long>(column[c]) * kinds[c].entries;
    while (entries > pack_in.entry_room) {
        count_steps(kind_count);
        int worst = -1;
        for (int c = 0; c < kind_count; ++c)
            if (column[c] > 0 && kinds[c].entries > 0 &&
                (worst < 0 || dual[c] * kinds[worst].entries < dual[worst] * kinds[c].entries))
                worst = c;
        column[worst] -= 1;
        entries -= kinds[worst].entries;
    }
}

// The column of the highest sum of duals within the clusters, as files by
// kind, and its sum, or -1 where the budget ended first. Where the entries
// bind, the column is made to keep to them, and the sum, of a column that
// may not, is only a bound of the best column's.
double price(int* column) {
    int room = pack_in.room;
    int n = make_pieces(room);
    for (int t = 0; t <= room; ++t)
        best_at[t] = 0;
    for (int g = 0; g < n; g = group_end[g]) {
        int end = group_end[g];
        if (!spend(static_cast<long>(end - g + (end - g > 1 ? 1 : 0)) * (room + 1)))
            return -1;
        const double* from = best_at;
        if (end - g > 1) {
            std::memcpy(before, best_at, sizeof(best_at[0]) * (room + 1));
            from = before;
        }
        for (int p = g; p < end; ++p) {
            const piece& q = pieces[p];
            std::memset(taken_at[p], 0, sizeof(uint64_t) * (room / 64 + 1));
            for (int t = room; t >= q.cost; --t)
                if (from[t - q.cost] + q.value > best_at[t] + 1e-12) {
                    best_at[t] = from[t - q.cost] + q.value;
                    taken_at[p][t / 64] |= uint64_t{1} << (t % 64);
                }
        }
    }
    int last_total = room + 1;
    extra_count = 0;
    for (int e = 0; e < extra_columns; ++e) {
        // The next total below the last where a set of its own ends.
        int t = last_total - 1;
        while (t > 0 && best_at[t] <= best_at[t - 1] + 1e-12)
            --t;
        if (t <= 0 || best_at[t] <= 1 + tolerance)
            break;
        last_total = t;
        spend(n + kind_count);
        read_column(n, t, e == 0 ? column : extra[extra_count++]);
    }
    if (last_total == room + 1)
        read_column(n, room, column);
    fit_entries(column);
    for (int e = 0; e < extra_count; ++e)
        fit_entries(extra[e]);
    return best_at[room];
}

// The set of the pieces that makes total t, back from the last piece.
void read_column(int n, int t, int* column) {
    for (int c = 0; c < kind_count; ++c)
        column[c] = 0;
    int rest = t;
    for (int g_end = n; g_end > 0;) {
        int g = g_end - 1;
        while (g > 0 && group_end[g - 1] == g_end)
            --g;
        for (int p = g_end - 1; p >= g; --p)
            if (taken(p, rest)) {
                column[pieces[p].kind] += pieces[p].files;
                rest -= pieces[p].cost;
                break;
            }
        g_end = g;
    }
}

// --- the master program ---------------------------------------------------------------

constexpr int most_columns = 4000;
int16 columns[most_columns][table_size];  // by column: files of each kind
int column_count;

void add_column(const int* column) {
    int rows[table_size];
    double values[table_size];
    int n = 0;
    for (int c = 0; c < kind_count; ++c) {
        columns[column_count][c] = static_cast<int16>(column[c]);
        if (column[c] > 0) {
            rows[n] = c;
            values[n++] = column[c];
        }
    }
    ++column_count;
    lp_add_column(n, rows, values);
}

// A solve in slices of some millisecond's work each, go_on asked between
// them: as many iterations as that allows, and at least one.
constexpr long slice_steps = 1000000;
constexpr long most_slice_iterations = 100;

long slice_iterations() {
    long per_iteration = lp_steps(1) - lp_steps(0);
    long n = (slice_steps - lp_steps(0)) / (per_iteration > 0 ? per_iteration : 1);
    return n < 1 ? 1 : n > most_slice_iterations ? most_slice_iterations : n;
}

bool solve(lp_result* result) {
    long iterations = 0;
    for (;;) {
        long slice = slice_iterations();
        if (!spend(lp_steps(slice)))
            return false;
        *result = lp_solve(static_cast<int>(slice));
        meter.used -= lp_steps(slice) - lp_steps(result->iterations);
        iterations += result->iterations;
        if (result->optimal || result->iterations < slice)
            break;
    }
    result->iterations = iterations;
    return result->optimal;
}

// Where the program's work stops, for the generation and then the dive:
// shares of the work left, so that the swaps and the search get theirs.
long work_until;
constexpr long generation_share = 2;  // half the work left
constexpr long dive_quarters = 3;     // three quarters of what the bound left

struct generation {
    bool optimal;    // the relaxation's round-up is known
    double value;    // the program's, where optimal: of that round-up
    int bound;       // the best bound of any round
};

// The duals priced: between the program's own and those of the best
// bound so far (Wentges's smoothing), which keeps them from swinging from
// round to round and saves most rounds.
double program_dual[table_size];
double center[table_size];
constexpr double smoothing = 0.7;

double column_sum(const int* column, const double* duals) {
    double sum = 0;
    for (int c = 0; c < kind_count; ++c)
        sum += column[c] * duals[c];
    return sum;
}

void add_priced_columns(const int* column) {
    add_column(column);
    for (int e = 0; e < extra_count && column_count < most_columns; ++e)
        if (column_sum(extra[e], program_dual) > 1 + tolerance)
            add_column(extra[e]);
}

// Columns until none is worth adding, or the budget ends; or, where only
// the round-up matters, until the bound and the program's value round up
// alike.
generation generate(bool round_up_only) {
    generation g = {false, 0, 0};
    static int column[table_size];
    double center_bound = -1;
    for (;;) {
        lp_result r;
        if (meter.used > work_until || !solve(&r) || column_count >= most_columns)
            return g;
        for (int c = 0; c < kind_count; ++c)
            program_dual[c] = lp_dual(c) > 0 ? lp_dual(c) : 0;
        // Priced at the smoothed duals first; where that finds no column
        // the program wants, at its own.
        for (double weight = center_bound < 0 ? 0 : smoothing;; weight = 0) {
            double covered = 0;
            for (int c = 0; c < kind_count; ++c) {
                dual[c] = weight * center[c] + (1 - weight) * program_dual[c];
                covered += dual[c] * demand[c];
            }
            double best = price(column);
            if (best < 0)
                return g;
            double bound = covered / (best > 1 ? best : 1);
            if (bound > center_bound) {
                center_bound = bound;
                std::memcpy(center, dual, sizeof(dual[0]) * kind_count);
            }
            if (std::ceil(center_bound - tolerance) > g.bound)
                g.bound = static_cast<int>(std::ceil(center_bound - tolerance));
            // Done where no column is worth adding, or where the bound and
            // the program's value round up alike: the relaxation's round-up,
            // all a count of bins needs of it, is then known. A column that
            // the entries cut may leave none to add before either.
            bool wanted = column_sum(column, program_dual) > 1 + tolerance;
            bool stuck = weight == 0 && !wanted;
            bool rounds_alike =
                std::ceil(center_bound - tolerance) >= std::ceil(r.objective - tolerance);
            if ((weight == 0 && best <= 1 + tolerance) || ((round_up_only || stuck) && rounds_alike)) {
                g.optimal = true;
                g.value = r.objective;
                return g;
            }
            if (stuck)
                return g;
            if (wanted) {
                add_priced_columns(column);
                break;
            }
        }
    }
}

// --- the dive -----------------------------------------------------------------------

int fixed[table_size][table_size];  // by bin fixed: files of each kind
int fixed_count;
// The bins of the dive that came furthest, of those that failed.
int deepest[table_size][table_size];
int deepest_count;

// A bin of the column's files that are still without one, if any are.
bool fix(int column) {
    int files = 0;
    for (int c = 0; c < kind_count; ++c) {
        int n = columns[column][c] < demand[c] ? columns[column][c] : demand[c];
        fixed[fixed_count][c] = n;
        files += n;
    }
    if (files == 0)
        return false;
    for (int c = 0; c < kind_count; ++c)
        if (fixed[fixed_count][c] > 0) {
            demand[c] -= fixed[fixed_count][c];
            lp_set_demand(c, demand[c]);
        }
    ++fixed_count;
    return true;
}

void unfix_to(int count) {
    for (; fixed_count > count; --fixed_count)
        for (int c = 0; c < kind_count; ++c)
            if (fixed[fixed_count - 1][c] > 0) {
                demand[c] += fixed[fixed_count - 1][c];
                lp_set_demand(c, demand[c]);
            }
}

bool demand_left() {
    for (int c = 0; c < kind_count; ++c)
        if (demand[c] > 0)
            return true;
    return false;
}

// Whether the bins fixed and the relaxation of the rest could still come
// to fewer than `best`; *g the relaxation of the rest.
bool still_promising(int best, generation* g) {
    *g = generate(false);
    if (!demand_left())
        return true;
    return g->optimal && fixed_count + std::ceil(g->value - tolerance) < best;
}

double value[most_columns];
uint64_t dive_seed;

double next_unit() {
    return fixed_random_unit(&dive_seed);
}

// The column to fix: the one of the largest value, or on a later try one
// at random, each as likely as its value.
int choose_column(bool at_random) {
    double sum = 0;
    int largest = -1;
    for (int j = 0; j < column_count; ++j) {
        value[j] = lp_value(j);
        if (value[j] <= tolerance)
            continue;
        sum += value[j];
        if (largest < 0 || value[j] > value[largest])
            largest = j;
    }
    if (!at_random || largest < 0)
        return largest;
    double pick = next_unit() * sum;
    for (int j = 0; j < column_count; ++j)
        if (value[j] > tolerance && (pick -= value[j]) <= 0)
            return j;
    return largest;
}

// One dive: columns fixed, round after round, for as long as the bins
// fixed and the relaxation of the rest promise fewer than `best`. With
// wholes_first, a round fixes every column of value near 1 at once, and
// one column only where none is.
bool dive_once(int best, bool at_random, bool wholes_first) {
    generation g;
    if (!still_promising(best, &g))
        return false;
    while (demand_left()) {
        if (meter.used > work_until || !spend(2L * column_count))
            return false;
        bool moved = false;
        if (wholes_first)
            for (int j = 0; j < column_count; ++j)
                for (double x = lp_value(j); x > 1 - tolerance && fixed_count < best; x -= 1)
                    moved |= fix(j);
        if (!moved) {
            int j = choose_column(at_random);
            if (j < 0 || !fix(j))
                return false;
        }
        if (!still_promising(best, &g))
            return false;
    }
    return true;
}

// Dives, the first by the largest values and the others at random, every
// other one fixing the whole columns first, until one ends with every
// file in a bin or the dive's share of work is spent. The whole columns
// serve the uniform sizes best, one column at a time the triplets.
bool dive(int best) {
    dive_seed = 0xD17Eull + static_cast<uint64_t>(kind_count);
    deepest_count = 0;
    for (int attempt = 0; meter.used <= work_until && !meter.spent; ++attempt) {
        unfix_to(0);
        if (dive_once(best, attempt > 0, attempt % 2 == 0))
            return true;
        if (fixed_count > deepest_count) {
            deepest_count = fixed_count;
            std::memcpy(deepest, fixed, sizeof(fixed[0]) * fixed_count);
        }
    }
    return false;
}

// The bins fixed as bin_of, and the files they leave first-fit into the
// first bin of room for them and without their name, or a new one.
int give_packing(const int (*bins)[table_size], int count, int* bin_of) {
    static long load[table_size + 1];
    static long entries[table_size + 1];
    static bool name_in[table_size + 1][table_size];
    std::memset(name_in, 0, sizeof name_in);
    for (int k = 0; k < pack_in.count; ++k)
        bin_of[k] = 0;
    int next[table_size] = {};
    for (int b = 0; b < count; ++b) {
        load[b + 1] = entries[b + 1] = 0;
        for (int c = 0; c < kind_count; ++c)
            for (int n = 0; n < bins[b][c]; ++n) {
                int k = kinds[c].files[next[c]++];
                bin_of[k] = b + 1;
                load[b + 1] += pack_in.cost[k];
                entries[b + 1] += pack_in.entries[k];
                name_in[b + 1][pack_in.name[k]] = pack_in.name[k] != 0;
            }
    }
    int used = count;
    for (int k = 0; k < pack_in.count; ++k) {
        if (bin_of[k] != 0)
            continue;
        count_steps(used + 1);
        int chosen = 1;
        while (chosen <= used && (load[chosen] + pack_in.cost[k] > pack_in.room ||
                                  entries[chosen] + pack_in.entries[k] > pack_in.entry_room ||
                                  name_in[chosen][pack_in.name[k]]))
            ++chosen;
        if (chosen > used) {
            chosen = ++used;
            load[chosen] = entries[chosen] = 0;
        }
        bin_of[k] = chosen;
        load[chosen] += pack_in.cost[k];
        entries[chosen] += pack_in.entries[k];
        name_in[chosen][pack_in.name[k]] = pack_in.name[k] != 0;
    }
    return used;
}

// The bins of the packing so far as the first columns.
void first_columns(const int* bin_of, int bins) {
    static int column[table_size];
    static int kind_of[table_size];
    for (int c = 0; c < kind_count; ++c)
        for (int n = 0; n < kinds[c].count; ++n)
            kind_of[kinds[c].files[n]] = c;
    for (int b = 1; b <= bins; ++b) {
        for (int c = 0; c < kind_count; ++c)
            column[c] = 0;
        bool any = false;
        for (int k = 0; k < pack_in.count; ++k)
            if (bin_of[k] == b && in_program(k)) {
                column[kind_of[k]] += 1;
                any = true;
            }
        if (any)
            add_column(column);
    }
}

}  // namespace

lp_answer bound_and_dive(int best, int* bin_of) {
    make_kinds();
    if (kind_count == 0)
        return {0, 0};
    double demands[table_size];
    for (int c = 0; c < kind_count; ++c) {
        demand[c] = kinds[c].count;
        demands[c] = demand[c];
    }
    lp_start(kind_count, demands);
    column_count = 0;
    first_columns(bin_of, best);
    work_until = meter.used + (meter.limit - meter.used) / generation_share;
    generation g = generate(true);
    lp_answer answer = {g.bound, 0};
    if (!g.optimal || answer.lower_bound >= best)
        return answer;
    static int dived[table_size];
    fixed_count = 0;
    work_until = meter.used + (meter.limit - meter.used) / 4 * dive_quarters;
    bool found = dive(best);
    int bins = found ? give_packing(fixed, fixed_count, dived)
                     : give_packing(deepest, deepest_count, dived);
    if (bins <= best && deepest_count + fixed_count > 0) {
        std::memcpy(bin_of, dived, sizeof(dived[0]) * pack_in.count);
        answer.bins = bins;
    }
    return answer;
}
