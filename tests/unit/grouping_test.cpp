#include "fitting/grouping.h"

#include <gtest/gtest.h>

#include <vector>

#include "fitting/gflst.h"
#include "support/literal_selection.h"

namespace {

const PACK_BUDGET full_budget = {pack_full_work, nullptr, nullptr};

// --- the run's choice -------------------------------------------------------------

struct run_case : ::testing::Test {
    selection_tables t;
    int total = 0;

    void found(const std::vector<int32>& sizes) {
        record_found_files(&t, sizes);
        total = static_cast<int>(sizes.size());
        t.misc_data[unit_bytes] = 512;
        t.misc_data[group_option] = 1;
    }
    void diskette(int free, int entries) {
        int16* md = t.misc_data;
        md[cluster_bytes] = 512;
        md[disk_clusters] = 2847;
        md[free_clusters] = static_cast<int16>(free);
        md[free_entries] = static_cast<int16>(entries);
        md[slack_clusters] = 0;
        md[scan_position] = static_cast<int16>(total);
        int left = 0, low = 0;
        for (int p = total; p >= 1; --p)
            if (t.file_index[p] != 0) {
                ++left;
                low = p;
            }
        md[files_left] = static_cast<int16>(left);
        md[low_position] = static_cast<int16>(low == 0 ? 1 : low);
        t.copy_list[0] = 0;
    }
    group_figures group() {
        diskette(2847, 224);
        return group_files(t.file_index, t.filelist, t.file_origin, t.misc_data, full_budget);
    }
    // The sizes of the files chosen, largest first; the chosen are copied.
    std::vector<int32> choose(int free, int entries) {
        diskette(free, entries);
        get_grouped_list(t.file_index, t.filelist, t.file_origin, t.misc_data, t.copy_list);
        std::vector<int32> sizes;
        int used = 0;
        for (int k = 1; k <= t.copy_list[0]; ++k) {
            const FILE_INFO& f = t.filelist[t.file_index[t.copy_list[k]]];
            sizes.push_back(f.filesize);
            used += f.clusters;
            if (k > 1) {
                EXPECT_LT(t.copy_list[k], t.copy_list[k - 1]);
            }
        }
        EXPECT_EQ(t.misc_data[free_clusters], free - used);
        for (int k = 1; k <= t.copy_list[0]; ++k)
            t.file_index[t.copy_list[k]] = 0;
        return sizes;
    }
};

constexpr int32 clusters(int n) {
    return n * 512;
}

TEST_F(run_case, empty_diskettes_get_the_groups_in_order) {
    found({clusters(579), clusters(806), clusters(851), clusters(948), clusters(1116),
           clusters(1138), clusters(1145), clusters(1399)});
    group_figures figures = group();
    EXPECT_EQ(figures.diskettes, 3);
    EXPECT_EQ(figures.lower_bound, 3);
    int placed = 0;
    for (int d = 0; d < 3; ++d) {
        std::vector<int32> sizes = choose(2847, 224);
        int sum = 0;
        for (int32 s : sizes)
            sum += s / 512;
        EXPECT_LE(sum, 2847);
        placed += static_cast<int>(sizes.size());
    }
    EXPECT_EQ(placed, 8);
}

// 2000 clusters free: the selection passes over the 1900-cluster file
// (it leaves no room for the smallest), the grouped choice places it, and
// the next diskette of 1000 free takes the rest.
TEST_F(run_case, a_used_diskette_takes_the_large_file_that_fits) {
    found({clusters(1900), clusters(300), clusters(300), clusters(250)});
    group();
    EXPECT_EQ(choose(2000, 200), std::vector<int32>{clusters(1900)});
    EXPECT_EQ(choose(1000, 200), (std::vector<int32>{clusters(300), clusters(300), clusters(250)}));
}

// A file whose copy failed on its diskette comes back: the groups no
// longer hold, and the files left are grouped again.
TEST_F(run_case, a_file_that_comes_back_is_grouped_again) {
    found({clusters(1500), clusters(1400), clusters(1300), clusters(1200)});
    group();
    std::vector<int16> listed(t.file_index, t.file_index + table_size);
    std::vector<int32> first = choose(2847, 224);
    ASSERT_EQ(first.size(), 2u);
    // Put the first file of that diskette back, as a failed copy leaves it.
    for (int p = 1; p <= total; ++p)
        if (t.file_index[p] == 0 && t.filelist[listed[p]].filesize == first[0]) {
            t.file_index[p] = listed[p];
            break;
        }
    std::vector<int32> second = choose(2847, 224);
    std::vector<int32> third = choose(2847, 224);
    EXPECT_EQ(second.size() + third.size(), 3u);
    EXPECT_TRUE(choose(2847, 224).empty());
}

}  // namespace
