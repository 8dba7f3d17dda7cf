/*
 * Checks how files whose names would collide on a diskette are grouped, and how all but one of
 * each group are hidden and later put back. Both tests run over the same cases and first load a
 * case into the fixture's tables with list(), since the functions under test read those tables and
 * total_files. One test compares the grouping pair by pair; the other hides the twins, counts what
 * is left, and restores the index.
 */
#include "fitting/diskette_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/case_names.h"
#include "support/run_tables.h"

namespace {

struct listed {
    const char* directory;
    const char* name;  // an 8.3 name as found, or a long name
};

struct names_case {
    const char* name;
    std::vector<listed> files;
    // Only equality between these numbers counts; they need not be the class numbers that
    // name_classes hands out.
    std::vector<int> shared;  // by file: 0 alone, else the files of one key share a number
    // The size of the largest group, which is 1 when no name is shared.
    int most;
};

// The rule of the run: names FAT would take for one, in the one root of a
// diskette, whatever folder of the specs they come from.
const names_case names_cases[] = {
    {"distinct names", {{"", "A.ZIP"}, {"", "B.ZIP"}}, {0, 0}, 1},
    {"readme.txt in two folders", {{"a", "readme.txt"}, {"b", "readme.txt"}, {"", "x.txt"}},
     {1, 1, 0}, 2},
    {"case twins", {{"", "caf\xC3\xA9.zip"}, {"", "CAF\xC3\x89.ZIP"}}, {1, 1}, 2},
    {"a long name and its own capitals", {{"", "Doom Shareware.zip"}, {"x", "DOOM SHAREWARE.ZIP"}},
     {1, 1}, 2},
    {"changelog.gz in five folders",
     {{"d1", "changelog.gz"}, {"d2", "changelog.gz"}, {"d3", "changelog.gz"},
      {"d4", "changelog.gz"}, {"d5", "changelog.gz"}, {"d1", "copyright"}, {"d2", "copyright"}},
     {1, 1, 1, 1, 1, 2, 2}, 5},
};

void PrintTo(const names_case& c, std::ostream* out) {
    *out << c.name;
}

struct name_classes_test : ::testing::TestWithParam<names_case>, run_tables {
    // Entries and positions count from 1, so files[i] stands at i + 1 in every table.
    void list(const std::vector<listed>& files) {
        for (size_t i = 0; i < files.size(); ++i) {
            int entry = static_cast<int>(i) + 1;
            std::strcpy(file_origin[entry].directory, files[i].directory);
            // The strict comparison keeps room for the terminating NUL; a name that does not fit
            // goes into long_name instead.
            if (std::strlen(files[i].name) < sizeof filelist[entry].filename)
                std::strcpy(filelist[entry].filename, files[i].name);
            else
                std::strcpy(file_origin[entry].long_name, files[i].name);
            file_index[entry] = static_cast<int16>(entry);
        }
        total_files = static_cast<int16>(files.size());
        // Slot 0 holds the count, not a file, which is why the loops over positions start at 1.
        file_index[0] = total_files;
    }
};

TEST_P(name_classes_test, files_of_one_key_share_a_class) {
    const names_case& c = GetParam();
    list(c.files);
    int16 class_of[table_size];
    EXPECT_EQ(name_classes(file_index, filelist, file_origin, total_files, class_of), c.most);
    for (size_t i = 0; i < c.files.size(); ++i) {
        // Class 0 marks a file that shares its name with no other.
        EXPECT_EQ(class_of[i + 1] == 0, c.shared[i] == 0) << "file " << i;
        for (size_t j = i + 1; j < c.files.size(); ++j)
            EXPECT_EQ(class_of[i + 1] != 0 && class_of[i + 1] == class_of[j + 1],
                      c.shared[i] != 0 && c.shared[i] == c.shared[j])
                << "files " << i << " and " << j;
    }
}

// Of each key one file alone stays offered, the one at the highest
// position; the rest come back as they were.
TEST_P(name_classes_test, twins_are_offered_one_at_a_time) {
    const names_case& c = GetParam();
    list(c.files);
    int16 before[table_size];
    std::memcpy(before, file_index, sizeof before);
    hidden_twins hidden;
    hide_name_twins(file_index, filelist, file_origin, total_files, &hidden);
    int offered = 0;
    for (int p = 1; p <= total_files; ++p)
        offered += file_index[p] != 0;
    int keys = 0;
    for (size_t i = 0; i < c.files.size(); ++i) {
        // A file alone is its own key; a group is counted at its last member. For the shares 1, 1,
        // 0 that gives two keys, the second readme.txt and x.txt.
        bool first_of_key = c.shared[i] == 0;
        if (c.shared[i] != 0) {
            first_of_key = true;
            for (size_t j = i + 1; j < c.files.size(); ++j)
                first_of_key = first_of_key && c.shared[j] != c.shared[i];
            EXPECT_EQ(file_index[i + 1] != 0, first_of_key) << "file " << i;
        }
        keys += first_of_key;
    }
    // Files that share no name are not checked one by one above, so this total is what catches one
    // of them being hidden.
    EXPECT_EQ(offered, keys);
    put_back_twins(file_index, hidden);
    // The whole table is compared, so the count in slot 0 and the unused positions must be
    // unchanged as well.
    EXPECT_EQ(0, std::memcmp(before, file_index, sizeof before));
}

INSTANTIATE_TEST_SUITE_P(names, name_classes_test, ::testing::ValuesIn(names_cases), case_named());

}  // namespace
