/*
 * Checks the two steps that remove a source file after copying: source_may_go compares the source
 * with its listing and, if asked, with its copy, and erase_source then removes it. Both take the
 * listed_source recorded earlier, so a file that changed in between is refused. The sources lie in
 * a temporary directory and their copies in its floppy subdirectory, which stands for drive 1.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "mtools_figures.h"
#include "platform/interpreter/source_erase.h"
#include "platform/drives/drive.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// stat follows links, so the record for a link such as B.ZIP holds the identity, size and time of
// the file it leads to.
listed_source listed(const fs::path& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), info.st_size,
            info.st_mtim.tv_sec, static_cast<int32_t>(info.st_mtim.tv_nsec)};
}

class source_erase_test : public ::testing::Test {
protected:
    // The tests mix bare names with dir.path, so they need the working directory to be this
    // directory.
    temp_dir dir;
    drive_environment environment;

    void SetUp() override {
        fs::create_directory(dir.path / "floppy");
        environment.set("VELMORA_DRIVE_A", "floppy");
        drive_configure(1, nullptr);
    }
};

// A source goes only while its copy holds its bytes and it is the listed
// file still; a link goes as a link, and what it leads to stays.
TEST_F(source_erase_test, erases_only_the_listed_file_whose_copy_is_equal) {
    dir.write("A.ZIP", "the bytes of a");
    dir.write("floppy/A.ZIP", "the bytes of a");
    dir.write("target.bin", "the bytes of b");
    fs::create_symlink("target.bin", dir.path / "B.ZIP");
    dir.write("floppy/B.ZIP", "the bytes of b");
    dir.write("C.ZIP", "the bytes of c");
    // The copy differs in one letter's case and has the same length, so comparing sizes would not
    // tell them apart.
    dir.write("floppy/C.ZIP", "the bytes of C");
    listed_source a = listed("A.ZIP"), b = listed("B.ZIP"), c = listed("C.ZIP");
    std::string why;

    EXPECT_FALSE(source_may_go("C.ZIP", c, 1, "C.ZIP", true, &why));
    EXPECT_NE(why.find("could not be read back equal"), std::string::npos) << why;
    // With the flag false the same unequal copy is no obstacle: the flag asks for the comparison.
    EXPECT_TRUE(source_may_go("C.ZIP", c, 1, "C.ZIP", false, &why)) << why;

    ASSERT_TRUE(source_may_go("B.ZIP", b, 1, "B.ZIP", true, &why)) << why;
    ASSERT_TRUE(erase_source("B.ZIP", b, &why)) << why;
    // symlink_status looks at the link itself; plain exists would follow it to target.bin.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "B.ZIP")));
    EXPECT_EQ(read_file(dir.path / "target.bin"), "the bytes of b");

    ASSERT_TRUE(source_may_go("A.ZIP", a, 1, "A.ZIP", true, &why)) << why;
    // Only the modification time moves, by five seconds; UTIME_OMIT leaves the access time and the
    // bytes stay equal. The change comes after source_may_go agreed, so erase_source has to check
    // the listing again by itself.
    struct timespec later[2] = {{0, UTIME_OMIT}, {a.mtime_seconds + 5, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, "A.ZIP", later, 0), 0);
    EXPECT_FALSE(erase_source("A.ZIP", a, &why));
    EXPECT_NE(why.find("changed since it was listed"), std::string::npos) << why;
    EXPECT_FALSE(source_may_go("A.ZIP", a, 1, "A.ZIP", true, &why));
    EXPECT_TRUE(fs::exists(dir.path / "A.ZIP"));
}

}  // namespace
