#include <gtest/gtest.h>

#include <vector>

#include "driver/diskette_pass.h"

namespace {

struct low_case {
    const char* name;
    int16 total_files;
    std::vector<int16> placed;  // positions whose files are no longer in the run
    bool all_placed;            // every position's
    int16 low_before;
    int16 low_after;
};

const low_case low_cases[] = {
    {"the lowest file still there", 5, {}, false, 1, 1},
    {"past the placed ones", 5, {1, 2, 4}, false, 1, 3},
    {"from further up", 5, {3, 4}, false, 3, 5},
    // Once every file is placed, low stands past the last position; a
    // second step from there must read nothing beyond the table.
    {"every one of 255 placed", max_files, {}, true, 1, table_size},
    {"every one placed, again", max_files, {}, true, table_size, table_size},
    {"the last one placed", 5, {5}, false, 5, 5},
};

TEST(diskette_pass, the_low_position_moves_to_the_lowest_file_left) {
    for (const auto& c : low_cases) {
        SCOPED_TRACE(c.name);
        int16 misc_data[misc_slot_count] = {};
        int16 file_index[table_size] = {};
        for (int p = 1; p <= c.total_files; ++p)
            file_index[p] = c.all_placed ? 0 : static_cast<int16>(p);
        for (int16 p : c.placed)
            file_index[p] = 0;
        misc_data[low_position] = c.low_before;
        advance_low_position(misc_data, file_index, c.total_files);
        EXPECT_EQ(misc_data[low_position], c.low_after);
    }
}

}  // namespace
