/*
 * Prepares the shared input of one packing and meters the work done on it. load_pack_input drops
 * files that no empty bin holds, sorts the rest, removes an entry limit that cannot matter and
 * renumbers the name classes. start_meter must run before any steps are counted; from then on the
 * meter decides when go_on is asked and when work is refused.
 */
#include "fitting/packing_input.h"

#include <algorithm>

pack_input pack_in;
pack_meter meter;

namespace {

bool larger(const PACK_FILES& files, int a, int b) {
    if (files.cost[a] != files.cost[b])
        return files.cost[a] > files.cost[b];
    if (files.entries[a] != files.entries[b])
        return files.entries[a] > files.entries[b];
    return a > b;  // the later file first: the higher position
}

// The entries of a bin bind only where the most files that fit its
// clusters together could have more entries than it holds.
bool entries_can_bind() {
    // Sorted apart, the lowest costs give the most files a bin can hold and the highest entries
    // the most those could need. Room 10, costs 4, 4, 5 and entries 3, 1, 1: two files, at most 4
    // entries, so an entry room of 4 never binds.
    int by_cost[table_size];
    int by_entries[table_size];
    for (int k = 0; k < pack_in.count; ++k) {
        by_cost[k] = pack_in.cost[k];
        by_entries[k] = pack_in.entries[k];
    }
    std::sort(by_cost, by_cost + pack_in.count);
    std::sort(by_entries, by_entries + pack_in.count, [](int a, int b) { return a > b; });
    long clusters = 0;
    int most_files = 0;
    while (most_files < pack_in.count && clusters + by_cost[most_files] <= pack_in.room)
        clusters += by_cost[most_files++];
    long entries = 0;
    for (int k = 0; k < most_files; ++k)
        entries += by_entries[k];
    return entries > pack_in.entry_room;
}

// The caller's classes, numbered 1 on in the order of their largest file.
void number_names(const PACK_FILES& files) {
    // Only the classes in use are reset, which spares clearing the whole table for each packing.
    // Classes 7, 0, 3, 7 become 1, 0, 2, 1.
    static int16 number_of[32768];
    pack_in.name_count = 0;
    for (int k = 0; k < pack_in.count; ++k) {
        int c = files.name_class ? files.name_class[pack_in.file[k]] : 0;
        if (c > 0)
            number_of[c] = 0;
    }
    for (int k = 0; k < pack_in.count; ++k) {
        int c = files.name_class ? files.name_class[pack_in.file[k]] : 0;
        if (c > 0 && number_of[c] == 0)
            number_of[c] = static_cast<int16>(++pack_in.name_count);
        pack_in.name[k] = c > 0 ? number_of[c] : 0;
    }
}

}  // namespace

void load_pack_input(const PACK_FILES& files) {
    pack_in.count = 0;
    pack_in.room = files.room;
    pack_in.entry_room = files.entry_room;
    for (int i = 0; i < files.count && i < max_files; ++i) {
        if (files.cost[i] > files.room || files.entries[i] > files.entry_room)
            continue;
        int k = pack_in.count++;
        // Insertion sort: smaller files move down one place until file i fits in.
        while (k > 0 && larger(files, i, pack_in.file[k - 1])) {
            pack_in.file[k] = pack_in.file[k - 1];
            --k;
        }
        pack_in.file[k] = i;
    }
    for (int k = 0; k < pack_in.count; ++k) {
        pack_in.cost[k] = files.cost[pack_in.file[k]];
        pack_in.entries[k] = files.entries[pack_in.file[k]];
    }
    if (!entries_can_bind()) {
        // With all entries 0, files of equal cost and no name also become one kind in the linear
        // program.
        pack_in.entry_room = pack_no_limit;
        for (int k = 0; k < pack_in.count; ++k)
            pack_in.entries[k] = 0;
    }
    number_names(files);
}

void start_meter(const PACK_BUDGET* budget) {
    meter = {0, budget->work, pack_poll_steps, budget, 0, 0, false, false};
}

bool take_steps(long steps) {
    if (meter.spent)
        return false;
    // Refused steps are not added to used, but spent stays set, so later and smaller requests fail
    // too.
    if (meter.used + steps > meter.limit) {
        meter.spent = true;
        return false;
    }
    meter.used += steps;
    if (meter.used >= meter.next_poll)
        poll_go_on();
    // The poll may just have set spent; the steps then stay counted although the caller leaves
    // them undone.
    return !meter.spent;
}

void poll_go_on() {
    meter.next_poll = meter.used + pack_poll_steps;
    const PACK_BUDGET* b = meter.budget;
    // Without a go_on only the work limit ends the packing.
    if (!meter.spent && b->go_on && !b->go_on(b->context, meter.best_bins, meter.best_bound))
        meter.spent = meter.stopped = true;
}
