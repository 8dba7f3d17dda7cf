// A file put back below a directory: whole, with its time, under its path;
// never over something of its name, never through a link in its path,
// and with no scratch file left behind whatever happens.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/dos/file_place.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// One starting state and its outcome. The test makes "into" and "elsewhere" before it calls
// prepare, so a case only adds what stands in the way. relative is taken below "into". error needs
// to be just a part of the message, and an empty one matches whatever was reported.
struct place_case {
    const char* name;
    void (*prepare)(const temp_dir& dir);  // what is below "into" beforehand
    const char* relative;
    place_result expected;
    const char* error;  // the part of the reason given, for a failure
};

// Stands in where a case needs no preparation, so that the test can call prepare without a null
// check.
void nothing(const temp_dir&) {}

// place_exists is for a name already taken, even by a link that leads nowhere; place_failed is for
// a path that cannot be followed below "into". Both links point into "elsewhere", where a write
// through them would show.
const place_case place_cases[] = {
    {"a file at the top", nothing, "A.ZIP", place_done, ""},
    {"a file in folders to be made", nothing, "sub1/deeper/A.ZIP", place_done, ""},
    {"a file of that name there",
     [](const temp_dir& dir) { dir.write("into/A.ZIP", "mine"); }, "A.ZIP", place_exists, ""},
    {"a link of that name there, leading nowhere",
     [](const temp_dir& dir) { fs::create_symlink(dir.path / "elsewhere/A.ZIP", dir.path / "into/A.ZIP"); },
     "A.ZIP", place_exists, ""},
    {"a folder of the path a link to another directory",
     [](const temp_dir& dir) { fs::create_directory_symlink(dir.path / "elsewhere", dir.path / "into/sub1"); },
     "sub1/A.ZIP", place_failed, "into/sub1 is not a directory"},
    {"a folder of the path a file",
     [](const temp_dir& dir) { dir.write("into/sub1", "a file"); }, "sub1/A.ZIP", place_failed,
     "into/sub1 is not a directory"},
    {"a path that climbs out", nothing, "../elsewhere/A.ZIP", place_failed,
     "../elsewhere/A.ZIP is no path below into"},
    {"an empty folder name", nothing, "sub1//A.ZIP", place_failed, "is no path below into"},
};

// GoogleTest finds this by argument lookup and prints the case's name in a failure instead of the
// struct's raw bytes.
void PrintTo(const place_case& c, std::ostream* out) {
    *out << c.name;
}

class file_place : public ::testing::TestWithParam<place_case> {};

TEST_P(file_place, puts_a_file_back_whole_or_leaves_all_as_it_was) {
    const place_case& c = GetParam();
    temp_dir dir;
    fs::create_directory(dir.path / "into");
    fs::create_directory(dir.path / "elsewhere");
    c.prepare(dir);
    std::string error;
    // Long enough that a file cut short would differ in the comparison below.
    const std::string bytes(100000, 'x');
    place_result result =
        file_place_new("into", c.relative, bytes, 1797753600, 123456789, &error);
    EXPECT_EQ(result, c.expected) << error;
    // find() of an empty string gives 0, so cases without a reason pass here whatever error holds.
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
    if (result == place_done) {
        fs::path placed = dir.path / "into" / c.relative;
        EXPECT_EQ(read_file(placed), bytes);
        struct stat info;
        // The time is compared to the nanosecond, so a time kept in whole seconds would fail.
        ASSERT_EQ(stat(placed.c_str(), &info), 0);
        EXPECT_EQ(info.st_mtim.tv_sec, 1797753600);
        EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);
    }
    if (std::string(c.name) == "a file of that name there") {
        EXPECT_EQ(read_file(dir.path / "into/A.ZIP"), "mine");
    }
    EXPECT_TRUE(fs::is_empty(dir.path / "elsewhere")) << "written through a link";
    // The iterator does not follow directory links by default, so it stays within the temporary
    // directory, and it visits failed cases as well as successful ones.
    for (const auto& entry : fs::recursive_directory_iterator(dir.path))
        EXPECT_EQ(entry.path().filename().string().find(".velmora-"), std::string::npos)
            << entry.path() << " left behind";
}

INSTANTIATE_TEST_SUITE_P(paths, file_place, ::testing::ValuesIn(place_cases), case_named{});

// missing tells "nothing there" from "something there that is refused". An absent file and an
// absent folder on the way both set it; a link in the path or a directory in the file's place
// leaves it false, though the read fails in all four.
TEST(file_place, a_file_below_is_read_back_only_as_a_regular_file_reached_without_links) {
    temp_dir dir;
    fs::create_directories(dir.path / "into/sub1");
    dir.write("into/sub1/A.ZIP", "abc");
    fs::create_directory_symlink(dir.path / "into/sub1", dir.path / "into/link");
    std::string bytes, error;
    bool missing = false;
    ASSERT_TRUE(file_read_below("into", "sub1/A.ZIP", 10, &bytes, &missing, &error)) << error;
    EXPECT_EQ(bytes, "abc");
    EXPECT_FALSE(file_read_below("into", "sub1/B.ZIP", 10, &bytes, &missing, &error));
    EXPECT_TRUE(missing);
    EXPECT_FALSE(file_read_below("into", "nowhere/B.ZIP", 10, &bytes, &missing, &error));
    EXPECT_TRUE(missing);
    EXPECT_FALSE(file_read_below("into", "link/A.ZIP", 10, &bytes, &missing, &error));
    EXPECT_FALSE(missing);
    EXPECT_FALSE(file_read_below("into", "sub1", 10, &bytes, &missing, &error));
    EXPECT_FALSE(missing) << "a directory is there";
}

// Both a relative and an absolute path are made with their parents. A regular file in the path
// stops the call, and the error names that component, "file", not the whole path asked for.
TEST(file_place, directories_are_made_with_those_above_them) {
    temp_dir dir;
    std::string error;
    EXPECT_TRUE(directory_make("a/b/c", &error)) << error;
    EXPECT_TRUE(fs::is_directory(dir.path / "a/b/c"));
    EXPECT_TRUE(directory_make((dir.path / "x/y").string(), &error)) << error;
    EXPECT_TRUE(fs::is_directory(dir.path / "x/y"));
    dir.write("file", "");
    EXPECT_FALSE(directory_make("file/sub", &error));
    EXPECT_EQ(error, "file is not a directory");
}

}  // namespace
