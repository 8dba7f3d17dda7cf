#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "mtools_figures.h"
#include "platform/interpreter/source_erase.h"
#include "platform/drives/drive.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

struct stat stat_of(const fs::path& path) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return info;
}

listed_source listed(const fs::path& path) {
    struct stat info = stat_of(path);
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino), info.st_size,
            info.st_mtim.tv_sec, static_cast<int32_t>(info.st_mtim.tv_nsec),
            info.st_ctim.tv_sec, static_cast<int32_t>(info.st_ctim.tv_nsec)};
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

// A source goes once its copy holds its bytes; a link goes as a link, and
// what it leads to stays.
TEST_F(source_erase_test, erases_a_link_as_a_link) {
    dir.write("target.bin", "the bytes of b");
    fs::create_symlink("target.bin", dir.path / "B.ZIP");
    dir.write("floppy/B.ZIP", "the bytes of b");
    listed_source b = listed("B.ZIP");
    std::string why;
    ASSERT_TRUE(source_may_go("B.ZIP", b, 1, "B.ZIP", true, &why)) << why;
    ASSERT_TRUE(erase_source("B.ZIP", b, &why)) << why;
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path / "B.ZIP")));
    EXPECT_EQ(read_file(dir.path / "target.bin"), "the bytes of b");
}

// Each guard that keeps a source, with the one thing it tells apart from
// the listed file: without that guard, the row's source would go.
struct guard_case {
    const char* name;
    const char* copy;  // the bytes of the copy on the diskette
    bool read_back;    // V was off: the copy is read back before the source goes
    // What happened between the listing and the erasure, to the source or
    // to what the listing saw of it.
    void (*meddle)(const fs::path& source, listed_source* listed);
    const char* why;  // a part of the reason; "" when the source goes
};

void PrintTo(const guard_case& c, std::ostream* out) {
    *out << c.name;
}

const char source_bytes[] = "the bytes of a";

void nothing(const fs::path&, listed_source*) {}

// Within one second only the nanoseconds tell the two times apart: the
// listing saw a time one nanosecond off, and the rest as it is now.
void within_the_second(const fs::path&, listed_source* listed) {
    listed->mtime_nanoseconds = (listed->mtime_nanoseconds + 1) % 1000000000;
}

// Other bytes of the same size, the time of last change put back as it
// was: only the inode's change time, which no one can put back, differs.
// The file system's clock may not have moved on since the listing, so
// the rewrite is made again until it has.
void rewritten_with_size_and_time_put_back(const fs::path& source, listed_source* listed) {
    const struct timespec times[2] = {{0, UTIME_OMIT},
                                      {listed->mtime_seconds, listed->mtime_nanoseconds}};
    for (int tries = 0; tries < 1000000; ++tries) {
        std::ofstream(source, std::ios::binary) << "THE BYTES OF A";
        ASSERT_EQ(utimensat(AT_FDCWD, source.c_str(), times, 0), 0);
        struct stat now = stat_of(source);
        if (now.st_ctim.tv_sec != listed->ctime_seconds ||
            now.st_ctim.tv_nsec != listed->ctime_nanoseconds)
            return;
    }
    FAIL() << "the file system's clock never moved";
}

// Another file of the same size and times under the name: the listing
// saw another inode.
void another_inode(const fs::path&, listed_source* listed) {
    ++listed->inode;
}

const guard_case guard_cases[] = {
    {"nothing changed, copy read back equal", source_bytes, true, nothing, ""},
    // With V on the copy was read back as it was written: it is not read
    // again.
    {"copy verified as written is not read again", "the bytes of A", false, nothing, ""},
    {"copy read back with V off differs", "the bytes of A", true, nothing,
     "its copy could not be read back equal"},
    {"change within the same second", source_bytes, false, within_the_second,
     "changed since it was listed"},
    {"change that keeps size and mtime", source_bytes, false,
     rewritten_with_size_and_time_put_back, "changed since it was listed"},
    {"another inode under the name", source_bytes, false, another_inode,
     "changed since it was listed"},
};

class source_erase_guard_test : public source_erase_test,
                                public ::testing::WithParamInterface<guard_case> {};

TEST_P(source_erase_guard_test, keeps_a_source_that_is_not_safe_to_erase) {
    const guard_case& c = GetParam();
    dir.write("A.ZIP", source_bytes);
    dir.write("floppy/A.ZIP", c.copy);
    listed_source a = listed("A.ZIP");
    ASSERT_NO_FATAL_FAILURE(c.meddle(dir.path / "A.ZIP", &a));
    std::string why;
    bool may_go = source_may_go("A.ZIP", a, 1, "A.ZIP", c.read_back, &why);
    if (c.why[0] == '\0') {
        ASSERT_TRUE(may_go) << why;
        EXPECT_TRUE(erase_source("A.ZIP", a, &why)) << why;
        EXPECT_FALSE(fs::exists(dir.path / "A.ZIP"));
        return;
    }
    EXPECT_FALSE(may_go);
    EXPECT_NE(why.find(c.why), std::string::npos) << why;
    EXPECT_TRUE(fs::exists(dir.path / "A.ZIP"));
}

INSTANTIATE_TEST_SUITE_P(guards, source_erase_guard_test, ::testing::ValuesIn(guard_cases),
                         case_named());

}  // namespace
