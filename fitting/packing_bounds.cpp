#include "fitting/packing_bounds.h"

#include "fitting/packing_input.h"

namespace {

long ceil_div(long a, long b) {
    return a <= 0 ? 0 : (a + b - 1) / b;
}

// Martello and Toth's L2: for a size K, the files above room - K share a
// bin with no file of K or more, the files above half a bin share none
// with each other, and the files from K to half a bin must fit beside
// them or take bins of their own. Only the distinct sizes up to half a
// bin are worth trying as K; each K gives a bound of its own, so go_on
// may end the loop early.
long bound_of_halves() {
    const pack_input& in = pack_in;
    long best = 0;
    for (int j = -1; j < in.count && !meter.stopped; ++j) {
        int k = j < 0 ? 0 : in.cost[j];
        if (2 * k > in.room || (j > 0 && in.cost[j - 1] == k))
            continue;
        count_steps(in.count);
        long big = 0, medium = 0, medium_sum = 0, small_sum = 0;
        for (int i = 0; i < in.count; ++i) {
            int w = in.cost[i];
            if (w > in.room - k)
                ++big;
            else if (2 * w > in.room) {
                ++medium;
                medium_sum += w;
            } else if (w >= k) {
                small_sum += w;
            }
        }
        long bound = big + medium + ceil_div(small_sum - (medium * in.room - medium_sum), in.room);
        if (bound > best)
            best = bound;
    }
    return best;
}

// Files of one name take a bin each.
long bound_of_names() {
    int files_of[table_size] = {};
    long most = 0;
    for (int k = 0; k < pack_in.count; ++k)
        if (pack_in.name[k] > 0 && ++files_of[pack_in.name[k]] > most)
            most = files_of[pack_in.name[k]];
    return most;
}

}  // namespace

int lower_bound_of_input() {
    long entry_sum = 0;
    for (int k = 0; k < pack_in.count; ++k)
        entry_sum += pack_in.entries[k];
    long bound = bound_of_halves();
    if (pack_in.entry_room != pack_no_limit && ceil_div(entry_sum, pack_in.entry_room) > bound)
        bound = ceil_div(entry_sum, pack_in.entry_room);
    if (bound_of_names() > bound)
        bound = bound_of_names();
    return static_cast<int>(bound);
}
