/*
 * Checks how files are chosen for a diskette, first by free clusters alone and then by free
 * clusters and root entries together. Each case passes through set_up, which builds one set of
 * tables; every selection then runs on its own copy, because a selection overwrites free clusters,
 * slack and scan position in place. result_of turns the outcome into a comparable value, which is
 * held against hand-worked lists, literal_selection, mended_result or a count over every subset.
 * The untouched original also serves expect_inputs_kept. Random cases use fixed seeds, and
 * counters at the end fail a test whose cases missed a branch.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ostream>
#include <vector>

#include "fitting/gflst.h"
#include "support/literal_selection.h"
#include "support/random_source.h"

namespace {

// Bytes of n 512-byte units: with 512-byte clusters, a file of n clusters.
constexpr int32 units(int n) {
    return n * 512;
}

constexpr int32 kib(int n) {
    return n * 1024;
}

typedef selection_tables tables;

// Files found in the order of sizes, ordered as the file list orders them,
// the given positions already copied, and a diskette with the given free
// clusters, as the diskette loop hands them to the selection.
void set_up(tables* t, const std::vector<int32>& sizes, const std::vector<int>& copied, int free,
            int cluster_size) {
    // Must come first: the loops below clear and read file_index, which has to hold the found
    // files by then. Position 1 is the smallest file and position total the largest.
    record_found_files(t, sizes);
    int total = static_cast<int>(sizes.size());
    // A zero in file_index is the mark of a copied position. The entry stays in place, so the
    // other positions keep their numbers.
    for (int p : copied)
        t->file_index[p] = 0;
    int low = total + 1;
    int left = 0;
    // Walking down means the last remaining position seen is the lowest, so low ends at the
    // smallest file still to copy. With sizes 10 to 60 and positions 1 and 4 copied, low is 2 and
    // left is 4.
    for (int p = total; p >= 1; --p)
        if (t->file_index[p] != 0) {
            low = p;
            left += 1;
        }
    int16* md = t->misc_data;
    md[disk_clusters] = static_cast<int16>(free);
    md[free_clusters] = static_cast<int16>(free);
    md[cluster_bytes] = static_cast<int16>(cluster_size);
    md[unit_bytes] = 512;
    md[slack_clusters] = 0;
    md[scan_position] = static_cast<int16>(total);
    // When every position is copied, low is never lowered and stays at total + 1, one above
    // scan_position. Two files, both copied, give low 3 against scan 2, an empty range.
    md[low_position] = static_cast<int16>(total == 0 ? 1 : low);
    md[files_left] = static_cast<int16>(left);
    md[drive_letter] = 'A';
    // Entries above the count keep what earlier diskettes left there.
    for (int k = 1; k < table_size; ++k)
        t->copy_list[k] = 99;
    // Element 0 is the count of the list and the positions start at element 1, so this makes the
    // list empty while the stale 99s stay behind it.
    t->copy_list[0] = 0;
}

// What a selection produced, detached from the tables so that two runs can be compared as one
// value and printed when they differ.
struct selection {
    std::vector<int> list;
    int free;
    int slack;
    int scan;
};

bool operator==(const selection& a, const selection& b) {
    return a.list == b.list && a.free == b.free && a.slack == b.slack && a.scan == b.scan;
}

// GoogleTest uses this operator to print both sides of a failed comparison; without it a mismatch
// would show as raw bytes.
std::ostream& operator<<(std::ostream& os, const selection& s) {
    os << "list {";
    for (size_t k = 0; k < s.list.size(); ++k)
        os << (k ? ", " : "") << s.list[k];
    return os << "}, free " << s.free << ", slack " << s.slack << ", scan " << s.scan;
}

selection result_of(const tables& t) {
    selection s{{}, t.misc_data[free_clusters], t.misc_data[slack_clusters], t.misc_data[scan_position]};
    // Reads no further than the count in element 0. A selection that set the count too high would
    // bring a 99 from set_up into the list and fail the comparison.
    for (int k = 1; k <= t.copy_list[0]; ++k)
        s.list.push_back(t.copy_list[k]);
    return s;
}

// The selection must leave the file tables and every slot but its own alone.
void expect_inputs_kept(const tables& before, const tables& after) {
    EXPECT_EQ(0, std::memcmp(before.filelist, after.filelist, sizeof before.filelist));
    EXPECT_EQ(0, std::memcmp(before.file_index, after.file_index, sizeof before.file_index));
    // The three slots skipped here are the ones a selection writes and result_of reads. Any other
    // slot that changes is reported by its number, and the loop goes on to show the rest.
    for (int slot = 0; slot < misc_slot_count; ++slot) {
        if (slot != free_clusters && slot != slack_clusters && slot != scan_position) {
            EXPECT_EQ(before.misc_data[slot], after.misc_data[slot]) << "slot " << slot;
        }
    }
}

// What the selection gives where the search's steps have no rule: the
// largest remaining file that fits goes alone, leaving free what it leaves;
// when none fits, the list is empty and no slot changes.
selection mended_result(tables t) {
    int16* md = t.misc_data;
    // Positions rise with size, so the first one that fits on the way down is the largest that
    // fits. With 284 clusters free and files of 240, 220 and 200, position 3 is taken, 44 clusters
    // stay free, slack is 44 too, and scan becomes 2.
    for (int p = md[scan_position]; p >= 1; --p) {
        if (t.file_index[p] == 0)
            continue;
        int cost = literal_cost(t.file_index, t.filelist, md, p);
        if (cost <= md[free_clusters]) {
            int left = md[free_clusters] - cost;
            return {{p}, left, left, p - 1};
        }
    }
    return {{}, md[free_clusters], md[slack_clusters], md[scan_position]};
}

// Decides how edge_cases uses the search's steps: they finish and must give the same result, they
// end without a rule and mended_result stands in, or they are not run and only the expected values
// in the table count.
enum class literal { agrees, uncovered, too_long };

struct selection_case {
    const char* name;
    int free;
    int cluster_size;
    std::vector<int32> sizes;  // bytes, in the order found
    std::vector<int> copied;   // positions already copied
    std::vector<int> list;     // positions expected, in the order listed
    int free_after;
    // In this table slack is 0 when the list is empty or takes every remaining file, even with
    // clusters to spare; otherwise it equals free_after. Three files of 10, 30 and 20 on 100
    // clusters leave 40 free and slack 0.
    int slack_after;
    literal steps;  // what the search's own steps make of the case
};

std::vector<int32> equal_sizes(int count, int32 bytes) {
    return std::vector<int32>(count, bytes);
}

// The count highest positions of total, highest first.
std::vector<int> descending(int total, int count) {
    std::vector<int> positions;
    for (int p = total; p > total - count; --p)
        positions.push_back(p);
    return positions;
}

// Sizes stand in the order found, but copied and list hold positions by size: 10, 30 and 20 units
// are positions 1, 3 and 2. The highest position that can share the diskette with another file
// stays in the list even if a tighter fill exists without it. With 60, 34, 33, 33 and 20 on 100
// clusters, 60 + 34 leaves 6 and wins over 34 + 33 + 33, which leaves none. A 200000-byte file
// takes 391 clusters of 512 bytes, so seven take 2737 of 2847 and leave 110.
const selection_case cases[] = {
    {"no free clusters", 0, 512, {units(10), units(20)}, {}, {}, 0, 0, literal::agrees},
    {"no file left", 100, 512, {units(10), units(20)}, {1, 2}, {}, 100, 0, literal::agrees},
    {"no file found", 100, 512, {}, {}, {}, 100, 0, literal::agrees},
    {"all fit: largest first", 100, 512, {units(10), units(30), units(20)}, {}, {3, 2, 1}, 40, 0,
     literal::agrees},
    {"all fit with room to spare: empty files go too", 120, 512, {units(60), units(40), 0, 0}, {},
     {4, 3, 2, 1}, 20, 0, literal::agrees},
    {"all fit exactly: empty files wait", 100, 512, {units(60), units(40), 0, 0}, {}, {4, 3}, 0, 0,
     literal::agrees},
    {"the single remaining file", 100, 512, {units(10), units(50), units(70)}, {1, 3}, {2}, 50, 0,
     literal::agrees},
    {"the largest fills the diskette", 300, 512, {units(300), units(100), units(50)}, {}, {3}, 0, 0,
     literal::agrees},
    {"ten equal files: the allowance grows to 44", 284, 512, equal_sizes(10, units(60)), {},
     {10, 9, 8, 7}, 44, 44, literal::agrees},
    {"clusters of 1024 bytes", 354, 1024,
     {kib(100), kib(90), kib(80), kib(70), kib(60), kib(50), kib(40), kib(30), kib(20), kib(10)},
     {}, {10, 9, 8, 7, 1}, 4, 4, literal::agrees},
    {"the first entry wins over an exact fill without it", 100, 512,
     {units(60), units(34), units(33), units(33), units(20)}, {}, {5, 4}, 6, 6, literal::agrees},
    {"a first entry with no room for the smallest is dropped", 100, 512,
     {units(90), units(60), units(40)}, {}, {2, 1}, 0, 0, literal::agrees},
    {"the allowance grows to the tightest fill", 100, 512, {units(70), units(40), units(20)}, {},
     {3, 1}, 10, 10, literal::agrees},
    {"an empty file does not end the search", 284, 512,
     {0, units(200), units(200), units(200)}, {}, {4}, 84, 84, literal::agrees},
    {"a higher candidate that cannot complete the total is passed", 100, 512,
     {units(72), units(26), units(14), units(14)}, {}, {4, 2, 1}, 0, 0, literal::agrees},
    {"equal totals: higher positions first", 100, 512,
     {units(50), units(30), units(20), units(25), units(25)}, {}, {5, 4, 1}, 0, 0,
     literal::agrees},
    {"a later diskette: copied positions are skipped", 100, 512,
     {units(10), units(20), units(30), units(40), units(50), units(60)}, {1, 4}, {6, 3}, 10, 10,
     literal::agrees},
    {"clusters of 2048 bytes round each file up", 10, 2048,
     {units(9), units(12), units(16), units(5)}, {}, {4, 3, 2}, 0, 0, literal::agrees},
    {"no two files fit: the largest that fits goes alone", 284, 512,
     {units(240), units(220), units(200)}, {}, {3}, 44, 44, literal::uncovered},
    {"only the smallest fits: it goes alone", 284, 512, {units(300), units(100)}, {}, {1}, 184, 184,
     literal::uncovered},
    {"a file larger than the diskette", 284, 512, {units(300)}, {}, {}, 284, 0, literal::uncovered},
    {"a split archive on a 1.44 MB diskette", 2847, 512, equal_sizes(60, 200000), {},
     {60, 59, 58, 57, 56, 55, 54}, 110, 110, literal::too_long},
    {"a split archive on a 720 KB diskette", 713, 1024, equal_sizes(60, 200000), {}, {60, 59, 58},
     125, 125, literal::too_long},
    {"a full table of equal files", 2847, 512, equal_sizes(max_files, units(40)), {},
     descending(max_files, 71), 7, 7, literal::too_long},
};

TEST(get_copy_list, edge_cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tables before;
        set_up(&before, c.sizes, c.copied, c.free, c.cluster_size);
        // Runs on a copy, so that before can still start the second run below and show whether the
        // inputs were changed.
        tables fast = before;
        get_copy_list(fast.file_index, fast.filelist, fast.misc_data, fast.copy_list);
        selection got = result_of(fast);
        EXPECT_EQ(got.list, c.list);
        EXPECT_EQ(got.free, c.free_after);
        EXPECT_EQ(got.slack, c.slack_after);
        expect_inputs_kept(before, fast);

        // The comparison with the steps is skipped here, but the checks against the table above
        // have already run for this case.
        if (c.steps == literal::too_long)
            continue;
        tables slow = before;
        literal_outcome outcome =
            literal_selection(slow.file_index, slow.filelist, slow.misc_data, slow.copy_list, 1000000);
        if (c.steps == literal::agrees) {
            ASSERT_EQ(outcome.end, literal_end::finished);
            EXPECT_EQ(result_of(slow), got);
        } else {
            EXPECT_EQ(outcome.end, literal_end::uncovered);
            EXPECT_EQ(mended_result(before), got);
        }
    }
}

struct random_case {
    std::vector<int32> sizes;
    std::vector<int> copied;
    int free;
    int cluster_size;
};

// Sizes drawn from a few values so that ties are common, with empty files
// and one-byte-over sizes among them; some positions already copied; free
// clusters anywhere from none to more than all files need, often exactly
// what some of them need.
random_case make_case(random_source* r, int max_files_in_case, int max_units, int tie_percent) {
    random_case c;
    const int cluster_sizes[] = {512, 1024, 2048};
    c.cluster_size = cluster_sizes[r->below(3)];
    int quotient = c.cluster_size / 512;
    int total = r->between(r->chance(5) ? 0 : 2, max_files_in_case);
    int32 palette[4];
    int palette_size = r->between(1, 4);
    // Taking off up to 511 bytes leaves the number of 512-byte units as it was. Three units are
    // 1536 bytes; less 511 that is 1025, one byte over two units and still three. Since the draw
    // starts at one unit, a palette size is at least 1 byte.
    for (int k = 0; k < palette_size; ++k)
        palette[k] = units(r->between(1, max_units)) - (r->chance(50) ? r->below(512) : 0);
    for (int e = 0; e < total; ++e) {
        if (r->chance(10))
            c.sizes.push_back(0);
        else if (r->chance(tie_percent))
            c.sizes.push_back(palette[r->below(palette_size)]);
        else
            c.sizes.push_back(r->between(1, units(max_units)));
    }
    for (int p = 1; p <= total; ++p)
        if (r->chance(20))
            c.copied.push_back(p);

    int all = 0;
    int some = 0;
    for (int32 bytes : c.sizes) {
        // Rounds units up to whole clusters. With 2048-byte clusters the quotient is 4, so 9 units
        // give (9 + 3) / 4 = 3 clusters.
        int cost = (units_of(bytes) + quotient - 1) / quotient;
        all += cost;
        // Each file joins this sum on an even chance, so some is a number of clusters that a
        // subset of the files found fills exactly. Both sums include positions already copied, so
        // all can be more than the remaining files need.
        if (r->chance(50))
            some += cost;
    }
    switch (r->below(10)) {
    case 0: c.free = r->chance(20) ? 0 : r->between(1, 3); break;
    case 1: case 2: c.free = some; break;
    case 3: c.free = all + r->between(-2, 2); break;
    case 4: c.free = r->between(1, max_units / quotient * 3); break;
    default: c.free = r->between(1, all > 1 ? all : 1); break;
    }
    // Needed for case 3 above: when all is 0 or 1, taking off up to 2 goes below zero.
    if (c.free < 0)
        c.free = 0;
    return c;
}

enum path { empty_list, all_listed, exact_fill, slack_left, mended_alone, mended_empty, path_count };

// The order of the tests matters. An uncovered end is sorted out first, whatever its list looks
// like, and an exact fill that takes every remaining file counts as all_listed, not as exact_fill.
// t must hold files_left as it was when the selection started.
path path_of(const selection& s, const tables& t, literal_end end) {
    if (end == literal_end::uncovered)
        return s.list.empty() ? mended_empty : mended_alone;
    if (s.list.empty())
        return empty_list;
    if (static_cast<int>(s.list.size()) == t.misc_data[files_left] && s.slack == 0)
        return all_listed;
    return s.free == 0 ? exact_fill : slack_left;
}

// Against the search's steps on random small inputs: the same list, free
// clusters, allowance and scan position wherever the steps have a rule, the
// mended result where they have none.
TEST(get_copy_list, agrees_with_the_search_steps) {
    struct batch {
        uint64_t seed;
        int cases;
        int max_files_in_case;
        int max_units;
        int tie_percent;
    };
    // Fixed seeds make a failure repeatable from the seed and case number in its message. The file
    // counts stay small because every case is also run through the search's steps.
    const batch batches[] = {
        {1, 12000, 8, 40, 60},
        {2, 12000, 12, 20, 60},
        {3, 8000, 14, 10, 60},
        {4, 8000, 11, 80, 90},
        {5, 2000, 16, 60, 80},
    };
    int seen[path_count] = {};
    for (const auto& b : batches) {
        random_source r{b.seed};
        for (int n = 0; n < b.cases; ++n) {
            random_case c = make_case(&r, b.max_files_in_case, b.max_units, b.tie_percent);
            tables before;
            set_up(&before, c.sizes, c.copied, c.free, c.cluster_size);
            tables slow = before;
            literal_outcome outcome =
                literal_selection(slow.file_index, slow.filelist, slow.misc_data, slow.copy_list, 2000000);
            // A search that gave up has no finished result, so comparing with it would prove
            // nothing.
            ASSERT_NE(outcome.end, literal_end::gave_up) << "seed " << b.seed << ", case " << n;
            tables fast = before;
            get_copy_list(fast.file_index, fast.filelist, fast.misc_data, fast.copy_list);
            SCOPED_TRACE(::testing::Message() << "seed " << b.seed << ", case " << n);
            selection expected = result_of(slow);
            // The steps' own ending is checked first and only then replaced, so a change in how
            // they get stuck would show up here and not be hidden by mended_result.
            if (outcome.end == literal_end::uncovered) {
                // The steps stop with the smallest file alone or with nothing.
                std::vector<int> stuck = {before.misc_data[low_position]};
                ASSERT_TRUE(expected.list.empty() || expected.list == stuck) << expected;
                expected = mended_result(before);
            }
            ASSERT_EQ(result_of(fast), expected);
            expect_inputs_kept(before, fast);
            seen[path_of(expected, before, outcome.end)] += 1;
            // expect_inputs_kept reports failures without stopping the test, so this ends the run
            // at the first bad case instead of repeating the message thousands of times.
            if (::testing::Test::HasFailure())
                return;
        }
    }
    // The generator must reach every way a selection can end, or the
    // agreement above says little.
    for (int k = 0; k < path_count; ++k)
        EXPECT_GT(seen[k], 200) << "path " << k;
}

// --- the root directory's free entries --------------------------------------------

std::vector<int32> ascending_units(int count) {
    std::vector<int32> sizes;
    for (int n = 1; n <= count; ++n)
        sizes.push_back(units(n));
    return sizes;
}

std::vector<int32> one_cluster_files(int count) {
    std::vector<int32> sizes;
    // Stays within one 512-byte cluster only up to n = 413; a larger count would give files of two
    // clusters and upset the free clusters expected below.
    for (int n = 1; n <= count; ++n)
        sizes.push_back(99 + n);  // one cluster each, sizes distinct
    return sizes;
}

struct entry_case {
    const char* name;
    int free;
    int cluster_size;
    std::vector<int32> sizes;  // bytes, in the order found
    int entries;               // free_entries
    std::vector<int> list;     // positions chosen
    int free_after;
    std::vector<int16> names;  // root entries of each file found; 1 each when empty
};

// Traces use positions by size, as above. With one to ten units and four entries, all ten files
// would fit 100 clusters, but only 10 + 9 + 8 + 7 = 34 go, leaving 66. With 60, 30 and 10 units
// taking 1, 3 and 1 entries and four entries free, 60 + 30 uses all four and the 10 waits. With
// 70, 40, 20, 5 and 4 and two entries, 70 + 20 is the tightest pair and leaves 10.
const entry_case entry_cases[] = {
    {"the list fits the entries", 100, 512, {units(10), units(30), units(20)}, 3, {3, 2, 1}, 40, {}},
    {"fewer files than entries", 100, 512, {units(10), units(30), units(20)}, 224, {3, 2, 1}, 40, {}},
    {"one over: the smallest waits", 100, 512, {units(10), units(30), units(20), units(5)}, 3,
     {4, 3, 2}, 40, {}},
    {"many over: the four largest stay", 100, 512, ascending_units(10), 4, {10, 9, 8, 7}, 66, {}},
    {"a selection that leaves slack, cut short", 100, 512,
     {units(70), units(40), units(20), units(5), units(4)}, 2, {5, 3}, 10, {}},
    {"no entry free: nothing goes", 100, 512, {units(10), units(30)}, 0, {}, 100, {}},
    {"an empty root of 224 entries and 230 files", 2847, 512, one_cluster_files(230), 224,
     descending(230, 224), 2623, {}},
    {"equal sizes: the lowest positions wait", 100, 512, equal_sizes(5, units(10)), 3, {5, 4, 3},
     70, {}},
    {"clusters of 1024 bytes are given back whole", 100, 1024, {units(3), units(3), units(3)}, 1,
     {3}, 98, {}},
    {"empty files take an entry too", 120, 512, {units(60), units(40), 0, 0}, 2, {4, 3}, 20, {}},
    {"no limit", 2847, 512, one_cluster_files(max_files), unlimited_entries,
     descending(max_files, max_files), 2847 - max_files, {}},
    // The cut of the three-file fill 60 + 30 + 10 keeps 90; the two files
    // 50 and 45 fill 95.
    {"the tightest pair, not the cut of a tighter list", 100, 512,
     {units(60), units(30), units(10), units(50), units(45)}, 2, {4, 3}, 5, {}},
    {"a long name takes three entries", 100, 512, {units(60), units(30), units(10)}, 4, {3, 2},
     10, {1, 3, 1}},
    {"a name too long for the free entries waits", 100, 512, {units(90), units(10)}, 2, {1}, 90,
     {3, 1}},
    // 60 + 40 takes five entries; 60 + 30 + 10 four, 60 + 20 + 20 three.
    {"among equal fills the fewest entries", 100, 512,
     {units(60), units(40), units(30), units(10), units(20), units(20)}, 4, {6, 3, 2}, 0,
     {1, 4, 2, 1, 1, 1}},
};

// Names follow the order found, and file_origin counts from 1, hence e + 1. A shorter or empty
// list leaves the remaining files with the entries set_up gave them.
void set_names(tables* t, const std::vector<int16>& names) {
    for (size_t e = 0; e < names.size(); ++e)
        t->file_origin[e + 1].root_entries = names[e];
}

// Goes from listed position to file_index to file_origin, because root entries are kept by order
// found and the list holds positions by size. Using the position directly would charge a file with
// another file's entries.
int list_entries(const tables& t) {
    int sum = 0;
    for (int k = 1; k <= t.copy_list[0]; ++k)
        sum += t.file_origin[t.file_index[t.copy_list[k]]].root_entries;
    return sum;
}

TEST(get_two_limit_list, fills_within_the_free_entries_too) {
    for (const auto& c : entry_cases) {
        SCOPED_TRACE(c.name);
        tables before;
        set_up(&before, c.sizes, {}, c.free, c.cluster_size);
        before.misc_data[free_entries] = static_cast<int16>(c.entries);
        set_names(&before, c.names);
        tables literal = before;
        // get_copy_list is not handed file_origin, so its list shows what clusters alone would
        // choose. Whether that list fits the free entries decides which of the checks below
        // applies.
        get_copy_list(literal.file_index, literal.filelist, literal.misc_data, literal.copy_list);
        tables t = before;
        get_two_limit_list(t.file_index, t.filelist, t.file_origin, t.misc_data, t.copy_list);
        selection got = result_of(t);
        EXPECT_EQ(got.list, c.list);
        EXPECT_EQ(got.free, c.free_after);
        EXPECT_LE(list_entries(t), c.entries);
        expect_inputs_kept(before, t);
        if (list_entries(literal) <= c.entries) {
            // Compares the whole array, stale elements above the count included, so the two calls
            // must leave identical memory and not just the same list.
            EXPECT_EQ(0, std::memcmp(literal.copy_list, t.copy_list, sizeof t.copy_list))
                << "a list that fits the entries is the selection's own";
            EXPECT_EQ(result_of(literal), got);
        } else if (!got.list.empty()) {
            // A list cut by the entries records all its free clusters as slack and sets the scan
            // just below its last position. The pair {4, 3} that leaves 5 gives slack 5 and scan
            // 2.
            EXPECT_EQ(got.slack, got.free);
            EXPECT_EQ(got.scan, got.list.back() - 1);
        }
    }
}

// --- the fill of both limits against every subset --------------------------------

struct best_subset {
    int clusters;
    int entries;  // the fewest among the subsets of those clusters
};

// Tries each subset as a bit mask, so the work doubles with each file: 12 files mean 4096 subsets.
// The shift needs n below 32. The empty subset always fits limits of zero or more, which is why
// best can start at zero clusters and zero entries.
best_subset brute_force_fill(const std::vector<int16>& cost, const std::vector<int16>& entries,
                             int room, int entry_room) {
    best_subset best = {0, 0};
    int n = static_cast<int>(cost.size());
    for (uint32_t mask = 0; mask < (1u << n); ++mask) {
        int c = 0, e = 0;
        for (int i = 0; i < n; ++i)
            if (mask & (1u << i)) {
                c += cost[i];
                e += entries[i];
            }
        if (c > room || e > entry_room)
            continue;
        // More clusters win first, and fewer entries only break a tie. A file of no clusters adds
        // entries without adding clusters, so it never improves a subset.
        if (c > best.clusters || (c == best.clusters && e < best.entries))
            best = {c, e};
    }
    return best;
}

TEST(tightest_fill, is_the_tightest_fill_of_both_limits_on_small_cases) {
    random_source r{7};
    int entries_bound = 0;
    for (int n = 0; n < 6000; ++n) {
        int count = r.between(0, 12);
        bool short_names = r.chance(40);  // one entry each
        std::vector<int16> cost, entries;
        for (int i = 0; i < count; ++i) {
            cost.push_back(static_cast<int16>(r.chance(8) ? 0 : r.between(1, r.chance(50) ? 12 : 300)));
            entries.push_back(static_cast<int16>(short_names || r.chance(70) ? 1 : r.between(1, 4)));
        }
        int room = r.between(0, 600);
        int entry_room = r.between(0, 14);
        SCOPED_TRACE(::testing::Message() << "case " << n);
        // Left unset on purpose of the check: tightest_fill has to write each of the first count
        // elements, since the loop below reads them all.
        bool chosen[table_size];
        int filled = tightest_fill(cost.data(), entries.data(), count, room, entry_room, chosen);
        best_subset best = brute_force_fill(cost, entries, room, entry_room);
        int c = 0, e = 0, all_entries = 0;
        for (int i = 0; i < count; ++i) {
            // Sums the entries of the files that could be chosen at all, leaving out empty ones
            // and those larger than room. If even this total fits entry_room, the entries cannot
            // bind, and the test then asks only for the tightest fill, not for the fewest entries.
            if (cost[i] > 0 && cost[i] <= room)
                all_entries += entries[i];
            if (!chosen[i])
                continue;
            EXPECT_GT(cost[i], 0) << "a file of no clusters was chosen";
            c += cost[i];
            e += entries[i];
        }
        ASSERT_EQ(filled, best.clusters);
        ASSERT_EQ(c, filled);
        ASSERT_LE(e, entry_room);
        if (all_entries > entry_room) {
            ++entries_bound;
            ASSERT_EQ(e, best.entries) << "the fewest entries among equal fills";
        }
    }
    EXPECT_GT(entries_bound, 1000) << "the cases must reach the fill of both limits";
}

// Against the search's steps where the entries do not bind, and the
// tightest fill of both limits where they do.
TEST(get_two_limit_list, is_the_selection_wherever_the_entries_do_not_bind) {
    random_source r{11};
    int bound = 0, free_of_it = 0;
    for (int n = 0; n < 4000; ++n) {
        random_case c = make_case(&r, 12, 40, 60);
        tables before;
        set_up(&before, c.sizes, c.copied, c.free, c.cluster_size);
        int total = static_cast<int>(c.sizes.size());
        std::vector<int16> names;
        for (int e = 0; e < total; ++e)
            names.push_back(static_cast<int16>(r.chance(80) ? 1 : r.between(2, 3)));
        set_names(&before, names);
        before.misc_data[free_entries] = static_cast<int16>(r.between(0, 12));
        SCOPED_TRACE(::testing::Message() << "case " << n);
        tables literal = before;
        get_copy_list(literal.file_index, literal.filelist, literal.misc_data, literal.copy_list);
        tables t = before;
        get_two_limit_list(t.file_index, t.filelist, t.file_origin, t.misc_data, t.copy_list);
        expect_inputs_kept(before, t);
        int entry_room = before.misc_data[free_entries];
        if (list_entries(literal) <= entry_room) {
            ++free_of_it;
            ASSERT_EQ(result_of(t), result_of(literal));
            continue;
        }
        ++bound;
        std::vector<int16> cost, entries;
        // Takes only the remaining positions, with costs in clusters, so the subsets are drawn
        // from the same files the selection may choose.
        for (int p = 1; p <= total; ++p)
            if (before.file_index[p] != 0) {
                cost.push_back(static_cast<int16>(
                    literal_cost(before.file_index, before.filelist, before.misc_data, p)));
                entries.push_back(before.file_origin[before.file_index[p]].root_entries);
            }
        best_subset best = brute_force_fill(cost, entries, c.free, entry_room);
        selection got = result_of(t);
        // Compares clusters used and not the files themselves, since different subsets can fill
        // the same number. With 100 free and 5 left, the best subset must fill 95.
        ASSERT_EQ(c.free - got.free, best.clusters);
        ASSERT_LE(list_entries(t), entry_room);
        // Strictly decreasing order also rules out a position listed twice.
        for (size_t k = 1; k < got.list.size(); ++k)
            ASSERT_GT(got.list[k - 1], got.list[k]) << "positions in decreasing order";
    }
    // Both branches must be reached often, or the test would pass while checking just one of them.
    EXPECT_GT(bound, 400);
    EXPECT_GT(free_of_it, 400);
}

}  // namespace
