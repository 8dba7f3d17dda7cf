// The diskettes of a catalogue: grouped into sets, cleared by a later D,
// lines repeated whole, and the diskette in a drive told from the others
// by its serial number, label and the names it holds.
#include <gtest/gtest.h>

#include "driver/catalogue_set.h"
#include "support/case_names.h"

namespace {

catalogue_line line_on(const std::string& run, int32 diskette, const std::string& serial,
                       const std::string& label, const std::string& name) {
    return {run, diskette, 'A', "/dev/fd0", label, serial, name, name, name, 10,
            "2026-12-19T07:06:05.000000000Z", std::string(64, 'e'), false};
}

const char first_run[] = "2026-12-20T08:00:00Z";
const char rerun[] = "2026-12-21T08:00:00Z";

// Four diskettes of one run on a device: 1 and 2 formatted alike (one
// serial, no label), 3 with that serial and a label, 4 a serial of its own.
catalogue four_diskettes() {
    catalogue read{};
    read.lines = {line_on(first_run, 1, "1111-1111", "", "ONE.ZIP"),
                  line_on(first_run, 2, "1111-1111", "", "TWO.ZIP"),
                  line_on(first_run, 3, "1111-1111", "GAMES", "THREE.ZIP"),
                  line_on(first_run, 4, "2222-2222", "", "FOUR.ZIP")};
    read.line_numbers = {3, 4, 5, 6};
    return read;
}

struct recognition_case {
    const char* name;
    medium_found kind;
    medium_seen seen;
    int asked;     // the number of the diskette asked for
    int expected;  // the number of the one recognised, 0 for none
};

const recognition_case recognition_cases[] = {
    {"a serial of its own", found_device, {"", "2222-2222", {}}, 1, 4},
    {"a shared serial told apart by the names held", found_device,
     {"", "1111-1111", {"TWO.ZIP"}}, 1, 2},
    {"a shared serial told apart by the label", found_device, {"GAMES", "1111-1111", {}}, 1, 3},
    {"a shared serial and nothing else to go by: the one asked for", found_device,
     {"", "1111-1111", {}}, 2, 2},
    {"a shared serial, nothing to go by, another asked for", found_device,
     {"", "1111-1111", {}}, 4, 0},
    {"the names of one diskette under another's serial", found_device,
     {"", "2222-2222", {"ONE.ZIP"}}, 1, 4},
    {"a serial no diskette has", found_device, {"", "3333-3333", {"ONE.ZIP"}}, 1, 0},
    {"a directory by its files", found_directory, {"", "", {"other.txt", "three.zip"}}, 1, 3},
    {"a directory holding none of the set", found_directory, {"", "", {"other.txt"}}, 1, 0},
};

void PrintTo(const recognition_case& c, std::ostream* out) {
    *out << c.name;
}

class diskette_recognition : public ::testing::TestWithParam<recognition_case> {};

TEST_P(diskette_recognition, goes_by_serial_label_and_names_together) {
    const recognition_case& c = GetParam();
    catalogue read = four_diskettes();
    catalogue_set set;
    catalogue_set_of(read, &set);
    ASSERT_EQ(set.diskettes.size(), 4u);
    std::vector<set_diskette*> waiting;
    for (auto& diskette : set.diskettes)
        waiting.push_back(&diskette);
    std::string told;
    set_diskette* found = diskette_recognised(waiting, &set.diskettes[static_cast<size_t>(c.asked - 1)],
                                              c.kind, c.seen, &told);
    EXPECT_EQ(found ? found->number : 0, c.expected) << told;
    if (!found) {
        EXPECT_FALSE(told.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(media, diskette_recognition, ::testing::ValuesIn(recognition_cases),
                         case_named{});

// A rerun with D that clears diskette 1 supersedes what the first run put
// there; diskette 2, cleared before the first run wrote it, and diskette
// 3, never cleared, keep their files.
TEST(catalogue_set, a_clear_supersedes_the_diskettes_written_before_it) {
    catalogue read{};
    read.lines = {line_on(first_run, 1, "1111-1111", "", "ONE.ZIP"),
                  line_on(first_run, 2, "2222-2222", "", "TWO.ZIP"),
                  line_on(first_run, 3, "3333-3333", "", "THREE.ZIP"),
                  line_on(rerun, 1, "1111-1111", "", "ONE.ZIP")};
    read.line_numbers = {3, 5, 6, 8};
    read.clears = {{first_run, 2, 'A', "/dev/fd0", "", "2222-2222", 1},
                   {rerun, 1, 'A', "/dev/fd0", "", "1111-1111", 3}};
    catalogue_set set;
    catalogue_set_of(read, &set);
    ASSERT_EQ(set.diskettes.size(), 4u);
    EXPECT_TRUE(set.several_sets);
    EXPECT_EQ(set.diskettes[0].cleared_by, rerun);
    EXPECT_EQ(set.diskettes[1].cleared_by, "");
    EXPECT_EQ(set.diskettes[2].cleared_by, "");
    EXPECT_EQ(set.diskettes[3].cleared_by, "") << "the rerun's own diskette";
    EXPECT_EQ(diskette_called(set, set.diskettes[3]),
              "diskette 1 of the set begun 2026-12-21T08:00:00Z (/dev/fd0)");
}

TEST(catalogue_set, a_line_repeated_whole_is_taken_once_and_told) {
    catalogue read = four_diskettes();
    for (int i = 0; i < 3; ++i) {
        read.lines.push_back(read.lines[1]);
        read.line_numbers.push_back(7 + i);
    }
    catalogue_set set;
    catalogue_set_of(read, &set);
    ASSERT_EQ(set.diskettes.size(), 4u);
    EXPECT_EQ(set.diskettes[1].lines.size(), 1u);
    EXPECT_EQ(duplicates_text(set), "3 duplicate lines, the first at line 7");
    read.lines.resize(5);
    read.line_numbers.resize(5);
    catalogue_set_of(read, &set);
    EXPECT_EQ(duplicates_text(set), "duplicate line 7");
}

}  // namespace
