/*
 * Checks that real_clusters turns a count of 512-byte units into whole clusters, for several
 * cluster sizes.
 */
#include <gtest/gtest.h>

#include "fitting/func.h"

namespace {

struct rounding_case {
    int cluster_size;
    int units;
    int expected;
};

TEST(real_clusters, rounds_units_up_to_whole_clusters) {
    // 5 units in clusters of 2048 (4 units) give 2. A cluster of 768 holds one whole unit, so 5
    // stay 5. 32767 is the largest int16; rounding up must not overflow.
    const rounding_case cases[] = {
        {512, 0, 0},   {512, 7, 7},   {1024, 0, 0}, {1024, 1, 1}, {1024, 2, 1},
        {1024, 3, 2},  {2048, 5, 2},  {2048, 8, 2}, {768, 5, 5},  {4096, 32767, 4096},
        {16384, 1, 1}, {512, 32767, 32767},
    };
    for (const auto& c : cases) {
        int16 misc_data[misc_slot_count] = {};
        misc_data[unit_bytes] = 512;
        misc_data[cluster_bytes] = static_cast<int16>(c.cluster_size);
        EXPECT_EQ(real_clusters(static_cast<int16>(c.units), misc_data), c.expected)
            << c.units << " units in clusters of " << c.cluster_size;
    }
}

}  // namespace
