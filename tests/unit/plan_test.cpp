#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/plan.h"
#include "mtools_figures.h"
#include "platform/drives/drive.h"
#include "support/run_tables.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct plan_test : ::testing::Test, run_tables {
    temp_dir dir;
    drive_environment environment;

    void SetUp() override {
        environment.set("VELMORA_DRIVE_A", "");
        drive_configure(1, nullptr);
    }
    void file(const std::string& name, size_t size) { dir.write(name, std::string(size, 'x')); }

    std::string plan(int format_kb, const earlier_run* earlier = nullptr,
                     const char* volume_name = nullptr) {
        char* buffer = nullptr;
        size_t size = 0;
        std::FILE* out = open_memstream(&buffer, &size);
        EXPECT_EQ(plan_run(misc_data, file_spec, filelist, file_origin, file_index, copy_list,
                           &total_files, format_kb, earlier, out, volume_name),
                  0);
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
    file("long name.zip", 10);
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
              "  long name.zip: no 8.3 name\n"
              "  HUGE.ZIP: larger than an empty 720 KB diskette\n");
    EXPECT_FALSE(fs::exists(dir.path / "velmora-a")) << "a plan touches no drive";
}

TEST_F(plan_test, the_image_sets_format_and_what_an_earlier_run_copied) {
    environment.set("VELMORA_FORMAT", "360");
    drive_configure(1, nullptr);
    file("A.ZIP", 1000);
    file("B.ZIP", 2000);
    earlier_run earlier{};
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
    for (int i = 0; i < 224; ++i)
        file("F" + std::to_string(i) + ".ZIP", 10);
    std::string unlabelled = plan(1440);
    EXPECT_NE(unlabelled.find("Diskette 1: 224 files, "), std::string::npos) << unlabelled;
    EXPECT_EQ(unlabelled.find("Diskette 2:"), std::string::npos) << unlabelled;

    misc_data[label_option] = 1;
    misc_data[delete_option] = 1;
    misc_data[erase_option] = 1;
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

}  // namespace
