#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "driver/plan.h"
#include "mtools_figures.h"
#include "platform/drives/drive.h"
#include "support/case_names.h"
#include "support/run_tables.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct plan_test : ::testing::Test, run_tables {
    temp_dir dir;
    drive_environment environment;

    void SetUp() override {
        environment.set("VELMORA_DRIVE_A", "");
        // Comes after the variable is set; a test that changes another one, such as
        // VELMORA_FORMAT, calls it again before planning.
        drive_configure(1, nullptr);
    }
    void file(const std::string& name, size_t size) { dir.write(name, std::string(size, 'x')); }

    // The status a plan ends with: 3 where it leaves matching files out.
    int status = 0;

    std::string plan(int format_kb, const earlier_run* earlier = nullptr,
                     const char* volume_name = nullptr) {
        char* buffer = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&buffer, &size);
        EXPECT_EQ(plan_run(misc_data, file_spec, filelist, file_origin, file_index, copy_list,
                           &total_files, format_kb, earlier, out, volume_name),
                  status);
        std::fclose(out);
        std::string text(buffer, size);
        std::free(buffer);
        return text;
    }
};

// 720 KB: 713 clusters of 1024 bytes. BIG takes 600, MID 300, SMALL 100;
// HUGE is larger than the diskette.
TEST_F(plan_test, prints_each_diskette_the_totals_and_what_is_left_out) {
    file("BIG.ZIP", 600 * 1024);
    file("MID.ZIP", 300 * 1024);
    file("SMALL.ZIP", 100 * 1024);
    file("HUGE.ZIP", 800 * 1024);
    file("bad:name.zip", 10);
    status = 3;
    EXPECT_EQ(plan(720),
              "velmora: a plan for 720 KB diskettes of 713 clusters of 1024 bytes (as --format "
              "asks).\n"
              "Diskette 1: 2 files, 700 clusters used, 13 left\n"
              "  BIG.ZIP          614400\n"
              "  SMALL.ZIP        102400\n"
              "Diskette 2: 1 file, 300 clusters used, 413 left\n"
              "  MID.ZIP          307200\n"
              "Total: 3 files, 1024000 bytes, 2 diskettes; at least 2 (1000 clusters over 713)\n"
              "Not copied:\n"
              "  bad:name.zip: its name holds \":\", which no diskette takes\n"
              "  HUGE.ZIP: larger than an empty 720 KB diskette\n");
    EXPECT_FALSE(fs::exists(dir.path / "velmora-a")) << "a plan touches no drive";
}

TEST_F(plan_test, the_image_sets_format_and_what_an_earlier_run_copied) {
    environment.set("VELMORA_FORMAT", "360");
    drive_configure(1, nullptr);
    file("A.ZIP", 1000);
    file("B.ZIP", 2000);
    earlier_run earlier{};
    // A matches in name and size and is left out. B is logged one byte short, so it is planned
    // again: 2000 bytes take 2 clusters of 1024, leaving 352 of 354.
    earlier.logged = {{"A.ZIP", 1000}, {"B.ZIP", 1999}};
    EXPECT_EQ(plan(0, &earlier),
              "velmora: a plan for 360 KB diskettes of 354 clusters of 1024 bytes (the format of "
              "the image set velmora-a/disk%02d.img).\n"
              "Diskette 1: 1 file, 2 clusters used, 352 left\n"
              "  B.ZIP              2000\n"
              "Total: 1 file, 2000 bytes, 1 diskette; at least 1 (2 clusters over 354)\n"
              "Copied by the earlier run: 1 file\n"
              "  A.ZIP: in velmora.out, by name and size\n");
}

// A label takes one of the 224 root entries of a 1.44 MB diskette, as it
// does in a run: 224 small files then need two diskettes. The plan names
// the labels and says what D and E will do.
TEST_F(plan_test, labels_take_a_root_entry_and_the_options_are_told) {
    // At 10 bytes each file takes one cluster of 512 bytes, so the root entries run out long
    // before the space: 223 files with a label leave 2847 - 223 = 2624 clusters.
    for (int i = 0; i < 224; ++i)
        file("F" + std::to_string(i) + ".ZIP", 10);
    std::string unlabelled = plan(1440);
    EXPECT_NE(unlabelled.find("Diskette 1: 224 files, "), std::string::npos) << unlabelled;
    EXPECT_EQ(unlabelled.find("Diskette 2:"), std::string::npos) << unlabelled;

    misc_data[label_option] = 1;
    misc_data[delete_option] = 1;
    misc_data[erase_option] = 1;
    // The volume name is given in small letters; the labels show it in capitals with the
    // diskette's number behind it.
    std::string labelled = plan(1440, nullptr, "games");
    EXPECT_NE(labelled.find("Diskette 1: 223 files, 223 clusters used, 2624 left, "
                            "label \"GAMES 01\"\n"),
              std::string::npos)
        << labelled;
    EXPECT_NE(labelled.find("Diskette 2: 1 file, 1 clusters used, 2846 left, label \"GAMES 02\"\n"),
              std::string::npos)
        << labelled;
    EXPECT_NE(labelled.find("\nDelete files on diskette: "), std::string::npos) << labelled;
    EXPECT_NE(labelled.find("\nErase files after copy: the sources of the files copied will be "
                            "erased"),
              std::string::npos)
        << labelled;
}

// Long names are planned whole; with short names only, each with the
// alias a run on empty diskettes gives it. The 8.3 names come first on
// a diskette, so that no alias can take one of theirs.
TEST_F(plan_test, long_names_and_with_short_names_their_aliases) {
    file("doom-shareware-1.9.zip", 3000);
    file("doom-shareware-2.0.zip", 2000);
    file("caf\xC3\xA9.zip", 1000);
    // This name is already what the first alias would be, so the two doom files have to move on to
    // ~2 and ~3. In clusters of 512 bytes the four files take 6, 4, 2 and 1, together 13. The
    // accented letter is two bytes in UTF-8: both are escaped in the report, but the alias has a
    // single underscore for them.
    file("DOOM-S~1.ZIP", 500);
    EXPECT_EQ(plan(1440),
              "velmora: a plan for 1440 KB diskettes of 2847 clusters of 512 bytes (as --format "
              "asks).\n"
              "Diskette 1: 4 files, 13 clusters used, 2834 left\n"
              // The sizes stand in one column behind the longest name.
              "  DOOM-S~1.ZIP                  500\n"
              "  doom-shareware-1.9.zip       3000\n"
              "  doom-shareware-2.0.zip       2000\n"
              // Outside the user's locale (C here) the bytes are shown escaped.
              "  caf\\xc3\\xa9.zip              1000\n"
              "Total: 4 files, 6500 bytes, 1 diskette; at least 1 (13 clusters over 2847)\n");
    // The same files are planned again; the size column moves right, as the longest entry now
    // includes an alias.
    misc_data[short_names] = 1;
    EXPECT_EQ(plan(1440),
              "velmora: a plan for 1440 KB diskettes of 2847 clusters of 512 bytes (as --format "
              "asks).\n"
              "Diskette 1: 4 files, 13 clusters used, 2834 left\n"
              "  DOOM-S~1.ZIP                                  500\n"
              "  doom-shareware-1.9.zip as DOOM-S~2.ZIP       3000\n"
              "  doom-shareware-2.0.zip as DOOM-S~3.ZIP       2000\n"
              "  caf\\xc3\\xa9.zip as CAF_~1.ZIP                1000\n"
              "Total: 4 files, 6500 bytes, 1 diskette; at least 1 (13 clusters over 2847)\n");
}

// The log names a file by its own name, which may hold " - ", and with
// short names only by its name and alias; the size follows the last " - ".
TEST_F(plan_test, an_earlier_run_logged_long_names) {
    file("a - b.zip", 1000);
    file("one.must.fall.zip", 2000);
    file("keep me.zip", 3000);
    // The third line is read as a logged file too, but what follows " as " is no alias, so its
    // name matches no file and "keep me.zip" is still planned. Its 3000 bytes take 3 clusters of
    // 1024.
    dir.write("velmora.out", "\r\n************************\r\n"
                             "a - b.zip - 1000\r\n"
                             "one.must.fall.zip as ONEMUS~1.ZIP - 2000\r\n"
                             "keep me.zip as not an alias - 3000\r\n");
    earlier_run earlier{};
    std::vector<std::string> notes;
    std::string why;
    ASSERT_TRUE(read_earlier_log(&earlier.logged, &notes, &why)) << why;
    // Stops the test here if the count is wrong, as the lines below index the vector.
    ASSERT_EQ(earlier.logged.size(), 3u);
    EXPECT_EQ(earlier.logged[0].name, "a - b.zip");
    EXPECT_EQ(earlier.logged[0].size, 1000);
    EXPECT_EQ(plan(720, &earlier),
              "velmora: a plan for 720 KB diskettes of 713 clusters of 1024 bytes (as --format "
              "asks).\n"
              "Diskette 1: 1 file, 3 clusters used, 710 left\n"
              "  keep me.zip        3000\n"
              "Total: 1 file, 3000 bytes, 1 diskette; at least 1 (3 clusters over 713)\n"
              "Copied by the earlier run: 2 files\n"
              "  a - b.zip: in velmora.out, by name and size\n"
              "  one.must.fall.zip: in velmora.out, by name and size\n");
}

// Eight files of 579 to 1399 clusters of 512 bytes: the choice diskette
// after diskette takes four 1.44 MB diskettes, grouped they take three.
struct grouping_case {
    const char* name;
    bool group;
    // The number of the last diskette the plan may show.
    int diskettes;
    const char* total;
};

TEST_F(plan_test, says_whether_grouping_needs_fewer_or_is_the_fewest) {
    const grouping_case cases[] = {
        {"G off", false, 4,
         "Total: 8 files, 4086784 bytes, 4 diskettes; at least 3 (7982 clusters over 2847); "
         "--group needs 3\n"},
        {"G on", true, 3, "Total: 8 files, 4086784 bytes, 3 diskettes (the fewest possible)\n"},
    };
    // The sum is 7982 clusters, more than two diskettes hold (5694), so 3 is the least possible.
    // It can be reached: 1399 + 1145, 1138 + 1116 + 579 and 948 + 851 + 806 each stay within 2847.
    const int sizes[] = {579, 806, 851, 948, 1116, 1138, 1145, 1399};
    for (int clusters : sizes)
        file("F" + std::to_string(clusters) + ".ZIP", static_cast<size_t>(clusters) * 512);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tables outlive a plan, so each case starts by resetting them; the file pattern and
        // the G option are set after that.
        reset();
        std::strcpy(file_spec[0], "*.ZIP");
        misc_data[group_option] = c.group ? 1 : 0;
        std::string text = plan(1440);
        // The diskette with the expected number must be there and the next one must not. The colon
        // keeps 1 from matching 10.
        EXPECT_NE(text.find("Diskette " + std::to_string(c.diskettes) + ":"), std::string::npos)
            << text;
        EXPECT_EQ(text.find("Diskette " + std::to_string(c.diskettes + 1) + ":"), std::string::npos)
            << text;
        EXPECT_NE(text.find(c.total), std::string::npos) << text;
    }
}

// What no plan can go below counts the root entries and the names that
// may not share a diskette, as the run keeps them apart; grouped, the
// files of one name go onto diskettes of their own.
struct bound_case {
    const char* name;
    std::vector<std::string> specs;
    std::vector<std::string> files;  // each of 100 bytes
    int format_kb;
    const char* total_g_off;
    const char* total_g_on;
};

TEST_F(plan_test, the_bound_counts_root_entries_and_names_that_may_not_share_a_diskette) {
    std::vector<std::string> small_files;
    for (int i = 0; i < 255; ++i)
        small_files.push_back("F" + std::to_string(i) + ".TXT");
    const bound_case cases[] = {
        {"readme.txt in two folders", {"a/*.txt", "b/*.txt"}, {"a/readme.txt", "b/readme.txt"},
         1440, "Total: 2 files, 200 bytes, 2 diskettes; at least 2 (2 files of one name)\n",
         "Total: 2 files, 200 bytes, 2 diskettes (the fewest possible)\n"},
        {"case twins", {"*.zip"}, {"caf\xC3\xA9.zip", "CAF\xC3\x89.ZIP", "other.zip"}, 1440,
         "Total: 3 files, 300 bytes, 2 diskettes; at least 2 (2 files of one name)\n",
         "Total: 3 files, 300 bytes, 2 diskettes (the fewest possible)\n"},
        {"changelog.gz in five folders",
         {"d1/*.gz", "d2/*.gz", "d3/*.gz", "d4/*.gz", "d5/*.gz"},
         {"d1/changelog.gz", "d2/changelog.gz", "d3/changelog.gz", "d4/changelog.gz",
          "d5/changelog.gz"},
         1440, "Total: 5 files, 500 bytes, 5 diskettes; at least 5 (5 files of one name)\n",
         "Total: 5 files, 500 bytes, 5 diskettes (the fewest possible)\n"},
        {"255 files on 720 KB", {"*.txt"}, small_files, 720,
         "Total: 255 files, 25500 bytes, 3 diskettes; at least 3 (255 root entries over 112)\n",
         "Total: 255 files, 25500 bytes, 3 diskettes (the fewest possible)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path here = dir.path / test_name_of(c.name);
        for (const auto& name : c.files) {
            fs::create_directories((here / name).parent_path());
            std::ofstream(here / name) << std::string(100, 'x');
        }
        fs::current_path(here);
        for (bool group : {false, true}) {
            reset();
            for (size_t i = 0; i < c.specs.size(); ++i)
                std::strcpy(file_spec[i], c.specs[i].c_str());
            misc_data[group_option] = group ? 1 : 0;
            std::string text = plan(c.format_kb);
            EXPECT_NE(text.find(group ? c.total_g_on : c.total_g_off), std::string::npos) << text;
        }
    }
}

// The empty diskette a run groups for is the one it will measure: with
// "Label diskettes" on, the label has taken a root entry by then.
struct empty_diskette_case {
    const char* name;
    int16 label;
    int16 entries;
};

TEST_F(plan_test, the_empty_diskette_of_the_run_has_the_labels_entry_taken) {
    const empty_diskette_case cases[] = {
        {"without labels", 0, 224},
        {"labelled", 1, 223},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        misc_data[label_option] = c.label;
        ASSERT_TRUE(plan_empty_diskette(1, misc_data));
        EXPECT_EQ(misc_data[free_entries], c.entries);
        EXPECT_EQ(misc_data[free_clusters], 2847);
    }
}

// On a directory a name stays as it is, and with short names only a long
// name is written under its alias there too: the rows' name and alias
// columns are what the catalogue will say.
TEST_F(plan_test, the_rows_of_a_plan_for_a_directory_drive) {
    fs::create_directory(dir.path / "floppy");
    environment.set("VELMORA_DRIVE_A", (dir.path / "floppy").string());
    drive_configure(1, nullptr);
    file("a.zip", 1000);
    file("Long Name.zip", 600);
    const struct {
        const char* name;
        int16 short_only;
        const char* rows;
    } cases[] = {
        {"long names kept", 0,
         "1\t\ta.zip\ta.zip\ta.zip\t1000\t2\t1\n"
         "1\t\tLong Name.zip\tLong Name.zip\tLong Name.zip\t600\t2\t2\n"},
        {"short names only", 1,
         "1\t\ta.zip\ta.zip\ta.zip\t1000\t2\t1\n"
         "1\t\tLong Name.zip\tLONGNA~1.ZIP\tLONGNA~1.ZIP\t600\t2\t1\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        reset();
        std::strcpy(file_spec[0], "*.ZIP");
        misc_data[short_names] = c.short_only;
        char* words_buffer = nullptr;
        char* rows_buffer = nullptr;
        size_t words_size = 0, rows_size = 0;
        std::FILE* words = open_memstream(&words_buffer, &words_size);
        std::FILE* rows = open_memstream(&rows_buffer, &rows_size);
        EXPECT_EQ(plan_run(misc_data, file_spec, filelist, file_origin, file_index, copy_list,
                           &total_files, 1440, nullptr, words, nullptr, rows),
                  0);
        std::fclose(words);
        std::fclose(rows);
        std::string text(rows_buffer, rows_size);
        std::string rest(words_buffer, words_size);
        std::free(words_buffer);
        std::free(rows_buffer);
        EXPECT_EQ(text, std::string("diskette\tlabel\tpath\tname\talias\tsize\tclusters\tentries\n") +
                            c.rows);
        EXPECT_EQ(rest.find("Diskette 1"), std::string::npos) << "the rows stand for it\n" << rest;
        EXPECT_NE(rest.find("Total: 2 files"), std::string::npos) << rest;
    }
}

}  // namespace
