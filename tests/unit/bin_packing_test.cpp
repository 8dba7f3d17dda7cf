#include "fitting/bin_packing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "fitting/gflst.h"
#include "support/case_names.h"
#include "support/literal_selection.h"
#include "support/random_source.h"

namespace {

struct file_set {
    std::vector<int16> cost;
    std::vector<int16> entries;
    int room;
    int entry_room;
    std::vector<int16> name_class = {};  // empty: no file has a name class
};

int16 name_of(const file_set& s, size_t i) {
    return s.name_class.empty() ? 0 : s.name_class[i];
}

// No two files of one class above 0 among those of the mask.
bool names_apart(const file_set& s, uint32_t mask) {
    for (size_t i = 0; i < s.cost.size(); ++i)
        for (size_t j = i + 1; j < s.cost.size(); ++j)
            if ((mask >> i & 1) && (mask >> j & 1) && name_of(s, i) > 0 &&
                name_of(s, i) == name_of(s, j))
                return false;
    return true;
}

// The fewest bins by dynamic programming over the subsets: a set's bins
// are one bin holding its lowest file and the fewest for what that bin
// leaves.
int fewest_by_subsets(const file_set& s) {
    int n = static_cast<int>(s.cost.size());
    uint32_t all = (1u << n) - 1;
    std::vector<int> bins(all + 1, 1 << 20);
    std::vector<char> fits(all + 1, 0);
    for (uint32_t mask = 0; mask <= all; ++mask) {
        int c = 0, e = 0;
        for (int i = 0; i < n; ++i)
            if (mask & (1u << i)) {
                c += s.cost[i];
                e += s.entries[i];
            }
        fits[mask] = c <= s.room && e <= s.entry_room && names_apart(s, mask);
    }
    bins[0] = 0;
    for (uint32_t mask = 1; mask <= all; ++mask) {
        uint32_t low = mask & (~mask + 1);
        uint32_t others = mask & ~low;
        // Every subset of the others, with the lowest file beside it.
        for (uint32_t sub = others;; sub = (sub - 1) & others) {
            if (fits[sub | low] && bins[mask & ~(sub | low)] + 1 < bins[mask])
                bins[mask] = bins[mask & ~(sub | low)] + 1;
            if (sub == 0)
                break;
        }
    }
    return bins[all];
}

PACK_FILES files_of(const file_set& s, int count) {
    return {count, s.cost.data(), s.entries.data(),
            s.name_class.empty() ? nullptr : s.name_class.data(), s.room, s.entry_room};
}

const PACK_BUDGET full_budget = {pack_full_work, nullptr, nullptr};

// Each file in one bin from 1 to bins, no bin over either limit, no two
// files of one name in a bin.
::testing::AssertionResult valid(const file_set& s, const PACKING& p) {
    std::vector<int> clusters(p.bins + 1, 0), entries(p.bins + 1, 0);
    for (size_t i = 0; i < s.cost.size(); ++i) {
        int b = p.bin_of[i];
        if (b < 1 || b > p.bins)
            return ::testing::AssertionFailure() << "file " << i << " in bin " << b;
        clusters[b] += s.cost[i];
        entries[b] += s.entries[i];
        for (size_t j = 0; j < i; ++j)
            if (p.bin_of[j] == b && name_of(s, i) > 0 && name_of(s, i) == name_of(s, j))
                return ::testing::AssertionFailure() << "files " << j << " and " << i
                                                     << " of one name in bin " << b;
    }
    for (int b = 1; b <= p.bins; ++b) {
        if (clusters[b] > s.room || entries[b] > s.entry_room)
            return ::testing::AssertionFailure() << "bin " << b << " holds " << clusters[b]
                                                 << " clusters, " << entries[b] << " entries";
        if (entries[b] == 0)
            return ::testing::AssertionFailure() << "bin " << b << " is empty";
    }
    return ::testing::AssertionSuccess();
}

file_set random_set(random_source* r) {
    file_set s;
    s.room = r->between(20, 400);
    s.entry_room = r->chance(60) ? 224 : r->between(2, 6);
    int n = r->between(1, 12);
    int style = r->between(0, 2);
    for (int i = 0; i < n; ++i) {
        int c = 0;
        if (style == 0)
            c = r->between(1, s.room);
        else if (style == 1)
            c = r->between(s.room / 5 + 1, s.room * 3 / 5);
        else
            c = r->between(r->chance(10) ? 0 : 1, s.room / 2);
        s.cost.push_back(static_cast<int16>(c));
        s.entries.push_back(static_cast<int16>(r->chance(85) ? 1 : r->between(2, std::min(3, s.entry_room))));
    }
    // Some sets have files of a few names, one name for up to four files.
    if (r->chance(40)) {
        s.name_class.resize(s.cost.size());
        for (auto& c : s.name_class)
            c = static_cast<int16>(r->chance(50) ? 0 : r->between(1, 3));
    }
    return s;
}

// The grouping against the fewest bins that any grouping can have, on
// small sets, some with files of one name, among them sets where the
// selection's choice diskette after diskette needs more: always the
// fewest, always proven. FFD and BFD keep the names apart too.
TEST(pack_fewest, finds_and_proves_the_fewest_bins_on_small_sets) {
    random_source r{5};
    int selection_needs_more = 0;
    for (int n = 0; n < 3000; ++n) {
        file_set s = random_set(&r);
        SCOPED_TRACE(::testing::Message() << "set " << n);
        PACKING p;
        pack_fewest(files_of(s, static_cast<int>(s.cost.size())), full_budget, &p);
        int fewest = fewest_by_subsets(s);
        ASSERT_TRUE(valid(s, p));
        ASSERT_EQ(p.bins, fewest);
        ASSERT_EQ(p.lower_bound, fewest) << "a search this small ends, and proves it";
        EXPECT_EQ(p.ending, pack_proven);
        EXPECT_LE(packing_lower_bound(files_of(s, static_cast<int>(s.cost.size()))), fewest);
        PACKING fit;
        pack_first_fit_decreasing(files_of(s, static_cast<int>(s.cost.size())), &fit);
        ASSERT_TRUE(valid(s, fit));
        pack_best_fit_decreasing(files_of(s, static_cast<int>(s.cost.size())), &fit);
        ASSERT_TRUE(valid(s, fit));
        if (!s.name_class.empty())
            continue;  // the selection knows no names
        int chain = selection_diskettes(s.cost, s.entries, s.room, s.entry_room);
        ASSERT_GE(chain, fewest);
        if (chain > fewest)
            ++selection_needs_more;
    }
    EXPECT_GT(selection_needs_more, 10);
}

// Files that fit no bin are in none; the others are spread as usual.
TEST(pack_fewest, leaves_out_the_files_that_fit_no_bin) {
    file_set s = {{50, 120, 60, 30}, {1, 1, 5, 1}, 100, 4};
    PACKING p;
    pack_fewest(files_of(s, 4), full_budget, &p);
    EXPECT_EQ(p.bin_of[1], 0) << "more clusters than a bin";
    EXPECT_EQ(p.bin_of[2], 0) << "more entries than a bin";
    EXPECT_EQ(p.bins, 1);
    EXPECT_EQ(p.bin_of[0], 1);
    EXPECT_EQ(p.bin_of[3], 1);
}

// Eight files in clusters of 512 bytes on 1.44 MB: the selection diskette
// after diskette takes four, three hold them.
TEST(pack_fewest, puts_the_eight_files_on_three_diskettes) {
    file_set s = {{579, 806, 851, 948, 1116, 1138, 1145, 1399}, std::vector<int16>(8, 1), 2847,
                  224};
    PACKING p;
    pack_fewest(files_of(s, 8), full_budget, &p);
    EXPECT_TRUE(valid(s, p));
    EXPECT_EQ(p.bins, 3);
    EXPECT_EQ(p.lower_bound, 3);
    EXPECT_EQ(selection_diskettes(s.cost, s.entries, s.room, s.entry_room), 4);
}

// 214 files of 1 to 8 KB on 720 KB diskettes (713 clusters of 1024 bytes,
// 112 root entries), ten of them with names of two entries: 224 entries in
// all, so two diskettes at the least. A cut of the selection's list to the
// free entries takes three.
std::vector<int32> small_files_214() {
    std::vector<int32> sizes;
    for (int i = 0; i < 214; ++i)
        sizes.push_back(1024 * (1 + (i * 5 + 2) % 8) - (i % 3) * 100);
    return sizes;
}

TEST(get_two_limit_list, puts_214_small_files_on_two_720_kb_diskettes) {
    std::vector<int32> sizes = small_files_214();
    file_set s = {{}, std::vector<int16>(214, 1), 713, 112};
    for (int k = 0; k < 10; ++k)
        s.entries[k * 21 + 2] = 2;
    for (int32 bytes : sizes)
        s.cost.push_back(static_cast<int16>((bytes + 1023) / 1024));
    EXPECT_EQ(selection_diskettes(s.cost, s.entries, s.room, s.entry_room), 2);
    PACKING p;
    pack_fewest(files_of(s, 214), full_budget, &p);
    EXPECT_EQ(p.bins, 2);
    EXPECT_EQ(p.lower_bound, 2);
}

// --- names that may not share a bin -------------------------------------------------

struct names_case {
    const char* name;
    file_set files;
    int bins;  // the fewest, proven
};

const names_case names_cases[] = {
    // One changelog.gz in five folders: small enough for one diskette, but
    // five names alike.
    {"five files of one name take five bins",
     {{12, 9, 14, 8, 11, 300}, std::vector<int16>(6, 1), 2847, 224, {1, 1, 1, 1, 1, 0}},
     5},
    // café.zip and CAFÉ.ZIP fill a bin without a third file, but not together.
    {"case twins that would share a bin by size",
     {{1400, 1400, 40}, std::vector<int16>(3, 1), 2847, 224, {7, 7, 0}},
     2},
    // Twins of the two largest files: the bin of the largest takes the
    // small twin of the other pair, not its own.
    {"two pairs of twins cross over",
     {{1800, 900, 1700, 1000}, std::vector<int16>(4, 1), 2847, 224, {1, 1, 2, 2}},
     2},
    {"names of one file each bind nothing",
     {{1000, 1000, 800}, std::vector<int16>(3, 1), 2847, 224, {1, 2, 3}},
     1},
};

void PrintTo(const names_case& c, std::ostream* out) {
    *out << c.name;
}

struct pack_names : ::testing::TestWithParam<names_case> {};

TEST_P(pack_names, keeps_files_of_one_name_apart) {
    const names_case& c = GetParam();
    PACK_FILES files = files_of(c.files, static_cast<int>(c.files.cost.size()));
    PACKING p;
    pack_fewest(files, full_budget, &p);
    EXPECT_TRUE(valid(c.files, p));
    EXPECT_EQ(p.bins, c.bins);
    EXPECT_EQ(p.lower_bound, c.bins);
    EXPECT_LE(packing_lower_bound(files), c.bins);
    pack_first_fit_decreasing(files, &p);
    EXPECT_TRUE(valid(c.files, p));
    pack_best_fit_decreasing(files, &p);
    EXPECT_TRUE(valid(c.files, p));
}

INSTANTIATE_TEST_SUITE_P(cases, pack_names, ::testing::ValuesIn(names_cases), case_named{});

TEST(packing_lower_bound, counts_the_largest_class_of_names) {
    file_set s = {{5, 5, 5, 5, 5, 5}, std::vector<int16>(6, 1), 2847, 224, {3, 3, 3, 4, 4, 0}};
    EXPECT_EQ(packing_lower_bound(files_of(s, 6)), 3);
}

// --- the budget -----------------------------------------------------------------------

// 255 files of the sizes that cost the most work: small files of 5 to
// 300 KB and archives of 0.3 to 1.4 MB, all of distinct clusters.
file_set mixed_distinct_255() {
    random_source r{77};
    file_set s = {{}, std::vector<int16>(255, 1), 2847, 224};
    std::vector<bool> used(2848, false);
    while (s.cost.size() < 255) {
        long bytes = r.chance(50) ? r.between(5 * 1024, 300 * 1024) : r.between(300 * 1024, 1400 * 1024);
        int c = static_cast<int>((bytes + 511) / 512);
        if (!used[static_cast<size_t>(c)]) {
            used[static_cast<size_t>(c)] = true;
            s.cost.push_back(static_cast<int16>(c));
        }
    }
    return s;
}

// Triplets that fill every bin of 1000 exactly: first-fit decreasing
// needs more bins, and only a search proves the fewest.
file_set triplets_60() {
    random_source r{3};
    file_set s = {{}, std::vector<int16>(60, 1), 1000, 224};
    for (int t = 0; t < 20; ++t) {
        int first = static_cast<int>(r.between(380, 490));
        int second = static_cast<int>(r.between(250, 1000 - first - 250));
        for (int c : {first, second, 1000 - first - second})
            s.cost.push_back(static_cast<int16>(c));
    }
    return s;
}

TEST(pack_fewest, stays_within_its_budget_and_gives_the_same_packing_each_time) {
    file_set s = mixed_distinct_255();
    PACKING best_fit;
    pack_best_fit_decreasing(files_of(s, 255), &best_fit);
    for (long work : {pack_plan_work, pack_full_work}) {
        SCOPED_TRACE(::testing::Message() << "work " << work);
        PACKING first, again;
        pack_fewest(files_of(s, 255), {work, nullptr, nullptr}, &first);
        pack_fewest(files_of(s, 255), {work, nullptr, nullptr}, &again);
        EXPECT_TRUE(valid(s, first));
        EXPECT_LE(first.work, work);
        EXPECT_GT(first.work, 0);
        EXPECT_LE(first.bins, best_fit.bins);
        EXPECT_LE(first.lower_bound, first.bins);
        EXPECT_EQ(first.work, again.work);
        EXPECT_EQ(first.bins, again.bins);
        EXPECT_TRUE(std::equal(first.bin_of, first.bin_of + 255, again.bin_of));
    }
}

TEST(pack_fewest, keeps_the_best_found_when_the_work_runs_out) {
    file_set s = triplets_60();
    PACKING first_fit, p;
    pack_first_fit_decreasing(files_of(s, 60), &first_fit);
    ASSERT_GT(first_fit.bins, 20);
    pack_fewest(files_of(s, 60), {0, nullptr, nullptr}, &p);
    EXPECT_TRUE(valid(s, p));
    EXPECT_EQ(p.ending, pack_out_of_work);
    EXPECT_LE(p.bins, first_fit.bins);
    EXPECT_EQ(p.lower_bound, 20);
}

// With its work, the triplets that first-fit decreasing spreads over more
// bins fill 20 exactly, proven; and five files of two fifths of a bin,
// whose clusters would fit two, take three, proven too.
TEST(pack_fewest, proves_what_the_first_bounds_leave_open) {
    file_set triplets = triplets_60();
    PACKING p;
    pack_fewest(files_of(triplets, 60), full_budget, &p);
    EXPECT_TRUE(valid(triplets, p));
    EXPECT_EQ(p.bins, 20);
    EXPECT_EQ(p.ending, pack_proven);
    file_set fifths = {{40, 40, 40, 40, 40}, std::vector<int16>(5, 1), 100, 224};
    EXPECT_EQ(packing_lower_bound(files_of(fifths, 5)), 2);
    pack_fewest(files_of(fifths, 5), full_budget, &p);
    EXPECT_TRUE(valid(fifths, p));
    EXPECT_EQ(p.bins, 3);
    EXPECT_EQ(p.lower_bound, 3);
}

struct poll_count {
    int calls;
    int stop_at;
    bool bins_above_bound;
};

bool count_polls(void* context, int bins, int lower_bound) {
    auto* c = static_cast<poll_count*>(context);
    c->bins_above_bound &= bins >= lower_bound;
    return ++c->calls < c->stop_at;
}

// go_on is asked every pack_poll_steps steps; its no ends the work with
// a whole packing, once the first packings that every answer needs are
// done (a few thousand steps here).
TEST(pack_fewest, ends_when_go_on_says_so) {
    file_set s = mixed_distinct_255();
    poll_count polls = {0, 3, true};
    PACKING p;
    pack_fewest(files_of(s, 255), {pack_full_work, count_polls, &polls}, &p);
    EXPECT_EQ(polls.calls, 3);
    EXPECT_TRUE(polls.bins_above_bound);
    EXPECT_EQ(p.ending, pack_stopped);
    EXPECT_LE(p.work, 6 * pack_poll_steps);
    EXPECT_TRUE(valid(s, p));
    PACKING best_fit;
    pack_best_fit_decreasing(files_of(s, 255), &best_fit);
    EXPECT_LE(p.bins, best_fit.bins);
}

}  // namespace
