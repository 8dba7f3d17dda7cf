#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/catalogue.h"
#include "driver/resume.h"
#include "support/case_names.h"
#include "support/run_tables.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string dos_separator = "\r\n************************\r\n";

struct log_case {
    const char* name;
    std::string text;  // velmora.out
    std::vector<logged_file> files;
};

const std::vector<logged_file> a_and_b = {{"A.ZIP", 1000}, {"B.ZIP", 2000}};

// velmora.out as the copy step writes it (DOS line ends) and as it may have
// become since: moved through a tool that made its line ends Unix ones, or
// saved by an editor without the last line end. A file line is "NAME -
// SIZE", the size after the last " - ", since a name may hold one; which
// lines are file lines at all, and the sizes' bounds, copy_log_test holds.
const log_case log_cases[] = {
    {"DOS line ends", dos_separator + "A.ZIP - 1000\r\nB.ZIP - 2000\r\n", a_and_b},
    {"Unix line ends", "\n************************\nA.ZIP - 1000\nB.ZIP - 2000\n", a_and_b},
    {"a last line without its end", dos_separator + "A.ZIP - 1000\r\nB.ZIP - 2000", a_and_b},
    {"a last line ended by CR alone", dos_separator + "A.ZIP - 1000\r\nB.ZIP - 2000\r", a_and_b},
    {"two diskettes of two runs",
     dos_separator + "A.ZIP - 1000\r\n" + dos_separator + dos_separator + "B.ZIP - 2000\r\n",
     a_and_b},
    {"names that hold \" - \"", "a - b.zip - 1000\r\nx - 12 - 7\r\n- 5.zip - 3\r\n",
     {{"a - b.zip", 1000}, {"x - 12", 7}, {"- 5.zip", 3}}},
    {"long names and their aliases",
     "doom shareware 1.9.zip - 1000\r\none.must.fall.zip as ONEMUS~1.ZIP - 2000\r\n",
     {{"doom shareware 1.9.zip", 1000}, {"one.must.fall.zip as ONEMUS~1.ZIP", 2000}}},
    {"lines of the user's own between file lines",
     "A.ZIP - 1000\r\nmy notes: diskette 1 is blue\r\nB.ZIP - 2000\r\n", a_and_b},
    {"an empty log", "", {}},
};

void PrintTo(const log_case& c, std::ostream* out) {
    *out << c.name;
}

class resume_log_lines : public ::testing::TestWithParam<log_case> {};

TEST_P(resume_log_lines, are_read_as_files_of_a_name_and_a_size) {
    const log_case& c = GetParam();
    temp_dir dir;
    dir.write("velmora.out", c.text);
    std::vector<logged_file> logged = {{"LEFT.ZIP", 1}};  // from an earlier call
    std::vector<std::string> notes;
    std::string why;
    ASSERT_TRUE(read_earlier_log(&logged, &notes, &why)) << why;
    EXPECT_TRUE(notes.empty());
    ASSERT_EQ(logged.size(), c.files.size());
    for (size_t i = 0; i < logged.size(); ++i) {
        EXPECT_EQ(logged[i].name, c.files[i].name) << i;
        EXPECT_EQ(logged[i].size, c.files[i].size) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(logs, resume_log_lines, ::testing::ValuesIn(log_cases),
                         case_named{});

// A log past what is read is cut there, most likely inside a line: that
// piece ("CUT.ZIP - 123" of "CUT.ZIP - 1234567") is no file the earlier run
// copied, and the user is told that the log was read only in part.
TEST(resume_log, read_only_in_part_leaves_out_the_line_it_cuts) {
    temp_dir dir;
    const size_t read_max = 16 * 1024 * 1024;
    const std::string whole = "WHOLE.ZIP - 5\r\n";
    const std::string cut_at = "CUT.ZIP - 123";
    std::string junk(read_max - 2 - whole.size() - cut_at.size(), 'x');
    dir.write("velmora.out", junk + "\r\n" + whole + cut_at + "4567\r\nLATE.ZIP - 9\r\n");
    std::vector<logged_file> logged;
    std::vector<std::string> notes;
    std::string why;
    ASSERT_TRUE(read_earlier_log(&logged, &notes, &why)) << why;
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].name, "WHOLE.ZIP");
    EXPECT_EQ(logged[0].size, 5);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0], "velmora.out is longer than 16 MiB: only its first 16 MiB were read");
}

catalogue_line listed(const std::string& path, long long size, const std::string& mtime,
                      int32 diskette) {
    std::string name = path.substr(path.rfind('/') + 1);
    return {"2026-12-20T08:00:00Z", diskette, 'A',
            "velmora-a/disk0" + std::to_string(diskette) + ".img", "", "1A2B-3C4D", path,
            name, name, size, mtime, std::string(64, 'e'), false};
}

const char log_text[] = "\r\n************************\r\nA.ZIP - 1000\r\n";

std::string here_catalogue(const std::vector<catalogue_line>& lines) {
    std::string text = catalogue_head(fs::current_path().string());
    for (const auto& line : lines)
        text += catalogue_text(line);
    return text;
}

struct earlier_case {
    const char* name;
    // Makes velmora.cat and velmora.out in the current directory.
    void (*make)(const temp_dir& dir);
    bool readable;
    bool from_catalogue;
    size_t entries;  // the catalogue's lines or the log's files
    int32 last_diskette;
    std::vector<std::string> notes;
    const char* why;
};

const char no_catalogue_note[] =
    "There is no velmora.cat: --resume goes by velmora.out, by the files' names and sizes only";

// The catalogue is gone by where there is one; the log only where there is
// none, never in place of one that is refused.
const earlier_case earlier_cases[] = {
    {"a catalogue beside the log",
     [](const temp_dir& dir) {
         dir.write("velmora.cat", here_catalogue({listed("A.ZIP", 1000, "t", 2),
                                                  listed("sub/B.ZIP", 7, "t", 3)}));
         dir.write("velmora.out", log_text);
     },
     true, true, 2, 3, {}, ""},
    {"a catalogue whose last line is cut",
     [](const temp_dir& dir) {
         std::string cut = catalogue_text(listed("C.ZIP", 9, "t", 4));
         dir.write("velmora.cat",
                   here_catalogue({listed("A.ZIP", 1000, "t", 2)}) + cut.substr(0, 40));
     },
     true, true, 1, 2,
     {"velmora.cat is cut: its last line is not whole and was not read"}, ""},
    {"the log alone",
     [](const temp_dir& dir) { dir.write("velmora.out", log_text); },
     true, false, 1, 0, {no_catalogue_note}, ""},
    {"an empty catalogue beside the log",
     [](const temp_dir& dir) {
         dir.write("velmora.cat", "");
         dir.write("velmora.out", log_text);
     },
     true, false, 1, 0, {no_catalogue_note}, ""},
    {"a catalogue made elsewhere beside the log",
     [](const temp_dir& dir) {
         std::string text = catalogue_head("/home/x/games") +
                            catalogue_text(listed("A.ZIP", 1000, "t", 1));
         dir.write("velmora.cat", text);
         dir.write("velmora.out", log_text);
     },
     false, false, 0, 0, {}, "--resume: velmora.cat was made in /home/x/games, not here"},
    {"a catalogue that is a link, beside the log",
     [](const temp_dir& dir) {
         dir.write("mine.cat", here_catalogue({listed("A.ZIP", 1000, "t", 1)}));
         fs::create_symlink(dir.path / "mine.cat", dir.path / "velmora.cat");
         dir.write("velmora.out", log_text);
     },
     false, false, 0, 0, {},
     "--resume: velmora.cat cannot be read: it is a symbolic link"},
    {"a log that is a directory",
     [](const temp_dir& dir) { fs::create_directory(dir.path / "velmora.out"); },
     false, false, 0, 0, {no_catalogue_note},
     "--resume cannot read velmora.out: it is not a regular file"},
    {"a log that is a link",
     [](const temp_dir& dir) {
         dir.write("mine.out", log_text);
         fs::create_symlink(dir.path / "mine.out", dir.path / "velmora.out");
     },
     false, false, 0, 0, {no_catalogue_note},
     "--resume cannot read velmora.out: it is a symbolic link"},
    {"neither", [](const temp_dir&) {}, false, false, 0, 0, {no_catalogue_note},
     "--resume needs velmora.cat or velmora.out, the catalogue or the log of the earlier "
     "run (made with tracking on, option T); there is neither here"},
};

void PrintTo(const earlier_case& c, std::ostream* out) {
    *out << c.name;
}

class resume_sources : public ::testing::TestWithParam<earlier_case> {};

TEST_P(resume_sources, the_catalogue_first_then_the_log) {
    const earlier_case& c = GetParam();
    temp_dir dir;
    c.make(dir);
    earlier_run earlier;
    std::string why;
    ASSERT_EQ(read_earlier_run(&earlier, &why), c.readable) << why;
    EXPECT_EQ(earlier.notes, c.notes);
    if (!c.readable) {
        EXPECT_EQ(why, c.why);
        return;
    }
    EXPECT_EQ(earlier.from_catalogue, c.from_catalogue);
    EXPECT_EQ(c.from_catalogue ? earlier.listed.lines.size() : earlier.logged.size(), c.entries);
    EXPECT_EQ(earlier.last_diskette, c.last_diskette);
}

INSTANTIATE_TEST_SUITE_P(directories, resume_sources, ::testing::ValuesIn(earlier_cases),
                         case_named{});

// The listed files as the file list records them; --resume asks of each
// whether the earlier run copied it.
struct resume_marking : ::testing::Test, run_tables {
    void add(const char* name, const char* directory, int32 size, int64_t mtime_seconds) {
        ++total_files;
        FILE_INFO& file = filelist[total_files];
        std::snprintf(file.filename, sizeof file.filename, "%s", name);
        file.filesize = size;
        file.clusters = static_cast<int16>((size + 511) / 512);
        FILE_ORIGIN& origin = file_origin[total_files];
        std::snprintf(origin.directory, sizeof origin.directory, "%s", directory);
        origin.mtime_seconds = mtime_seconds;
        origin.mtime_nanoseconds = 5;
        origin.root_entries = 1;
    }
    // The entries taken as copied.
    std::vector<int16> copied(const earlier_run& earlier) {
        std::vector<int16> entries;
        for (int16 e = 1; e <= total_files; ++e)
            if (copied_earlier(earlier, filelist[e], file_origin[e], &told, &again))
                entries.push_back(e);
        return entries;
    }
    std::vector<std::string> told, again;
};

const int64_t listed_time = 1797700000;

// By the catalogue a file is the one copied only by its path as listed,
// its size and its time of last change, and its latest line whose
// diskette holds it names that diskette.
TEST_F(resume_marking, by_the_catalogue_takes_path_size_and_time) {
    add("A.ZIP", "sub1", 700, listed_time);       // 1: copied
    add("A.ZIP", "sub2", 700, listed_time);       // 2: another A.ZIP of that size
    add("B.ZIP", "", 800, listed_time + 60);      // 3: rewritten since at its size
    add("C.ZIP", "", 900, listed_time);           // 4: copied by two runs
    add("D.ZIP", "", 1001, listed_time);          // 5: grown since
    std::string when = utc_time(listed_time, 5, true);
    earlier_run earlier{};
    earlier.from_catalogue = true;
    earlier.listed.lines = {listed("sub1/A.ZIP", 700, when, 2), listed("B.ZIP", 800, when, 1),
                            listed("C.ZIP", 900, when, 1), listed("D.ZIP", 1000, when, 1),
                            listed("C.ZIP", 900, when, 3)};
    earlier.standing.assign(earlier.listed.lines.size(), {true, ""});
    EXPECT_EQ(copied(earlier), (std::vector<int16>{1, 4}));
    EXPECT_EQ(told, (std::vector<std::string>{
                        "sub1/A.ZIP: on diskette 2 (velmora-a/disk02.img), copied 2026-12-20",
                        "C.ZIP: on diskette 3 (velmora-a/disk03.img), copied 2026-12-20"}));
    EXPECT_TRUE(again.empty());
}

// A file whose latest diskette no longer holds it counts as copied by an
// earlier line whose diskette does; where none does, it is copied again
// and the latest line's diskette says why.
TEST_F(resume_marking, only_where_a_diskette_still_holds_the_file) {
    add("A.ZIP", "", 700, listed_time);  // 1: on diskette 1 still, not on 3
    add("B.ZIP", "", 800, listed_time);  // 2: on neither of its diskettes
    std::string when = utc_time(listed_time, 5, true);
    earlier_run earlier{};
    earlier.from_catalogue = true;
    earlier.listed.lines = {listed("A.ZIP", 700, when, 1), listed("B.ZIP", 800, when, 1),
                            listed("A.ZIP", 700, when, 3), listed("B.ZIP", 800, when, 2)};
    earlier.standing = {{true, ""},
                        {false, "velmora-a/disk01.img holds no B.ZIP of 800 bytes"},
                        {false, "velmora-a/disk03.img is not there"},
                        {false, "velmora-a/disk02.img is not there"}};
    EXPECT_EQ(copied(earlier), (std::vector<int16>{1}));
    EXPECT_EQ(told, (std::vector<std::string>{
                        "A.ZIP: on diskette 1 (velmora-a/disk01.img), copied 2026-12-20"}));
    EXPECT_EQ(again, (std::vector<std::string>{"B.ZIP: velmora-a/disk02.img is not there"}));
}

// The log knows only names and sizes: every listed file of a logged name
// and size counts as copied, whatever its directory or time.
TEST_F(resume_marking, by_the_log_takes_name_and_size_only) {
    add("A.ZIP", "sub1", 700, listed_time);
    add("A.ZIP", "sub2", 700, listed_time + 60);
    add("B.ZIP", "", 800, listed_time);
    earlier_run earlier{};
    earlier.logged = {{"A.ZIP", 700}, {"B.ZIP", 799}};
    EXPECT_EQ(copied(earlier), (std::vector<int16>{1, 2}));
    EXPECT_EQ(told, (std::vector<std::string>{"sub1/A.ZIP: in velmora.out, by name and size",
                                              "sub2/A.ZIP: in velmora.out, by name and size"}));
}

// --- the earlier diskettes looked at -----------------------------------------------

// One diskette a line names, as it stands now where --resume looks. A
// reason that ends in a blank is the start of what is said.
struct diskette_case {
    const char* name;
    const char* target;
    void (*make)(const temp_dir& dir);  // what stands at the target
    bool cleared;                       // a later run's D cleared it
    // What --resume finds: plain text, since a string among the lambdas of
    // a static table makes GCC 12's optimiser see it as uninitialised.
    struct {
        bool holds;
        const char* why;
    } standing;
    std::vector<std::string> notes;
};

void nothing(const temp_dir&) {}

const diskette_case diskette_cases[] = {
    {"a deleted image", "velmora-a/disk02.img", nothing, false,
     {false, "velmora-a/disk02.img is not there"}, {}},
    {"a directory drive, taken on trust", "floppy",
     [](const temp_dir& dir) { fs::create_directory(dir.path / "floppy"); }, false, {true, ""},
     {"1 file on diskettes of floppy taken on trust: that drive's earlier diskettes are not at "
      "hand to be looked at"}},
    {"a FIFO under the image's name", "velmora-a/disk02.img",
     [](const temp_dir& dir) {
         fs::create_directory(dir.path / "velmora-a");
         ASSERT_EQ(mkfifo((dir.path / "velmora-a/disk02.img").c_str(), 0600), 0);
     },
     false, {false, "velmora-a/disk02.img is no diskette"}, {}},
    {"an image that is no FAT image", "velmora-a/disk02.img",
     [](const temp_dir& dir) {
         fs::create_directory(dir.path / "velmora-a");
         dir.write("velmora-a/disk02.img", std::string(1474560, '\0'));
     },
     false, {false, "velmora-a/disk02.img cannot be read: "}, {}},
    {"a diskette a later run cleared with D", "floppy",
     [](const temp_dir& dir) { fs::create_directory(dir.path / "floppy"); }, true,
     {false, "floppy was cleared by the run begun 2026-12-21T09:00:00Z (Delete files on "
             "diskette)"},
     {}},
};

void PrintTo(const diskette_case& c, std::ostream* out) {
    *out << c.name;
}

class resume_diskettes : public ::testing::TestWithParam<diskette_case> {};

TEST_P(resume_diskettes, are_looked_at_before_a_file_counts_as_copied) {
    const diskette_case& c = GetParam();
    temp_dir dir;
    c.make(dir);
    earlier_run earlier{};
    earlier.from_catalogue = true;
    catalogue_line line = listed("A.ZIP", 700, "t", 2);
    line.target = c.target;
    earlier.listed.lines = {line};
    earlier.listed.line_numbers = {3};
    if (c.cleared)
        earlier.listed.clears = {
            {"2026-12-21T09:00:00Z", 1, 'A', line.target, line.label, line.serial, 1}};
    look_at_earlier_diskettes(&earlier);
    ASSERT_EQ(earlier.standing.size(), 1u);
    EXPECT_EQ(earlier.standing[0].holds, c.standing.holds);
    const std::string expected_why = c.standing.why;
    // The reader's own words after a reason's start are its tests' to read.
    const std::string& why = earlier.standing[0].why;
    if (!expected_why.empty() && expected_why.back() == ' ') {
        EXPECT_EQ(why.substr(0, expected_why.size()), expected_why);
        EXPECT_GT(why.size(), expected_why.size());
    } else {
        EXPECT_EQ(why, expected_why);
    }
    EXPECT_EQ(earlier.notes, c.notes);
}

INSTANTIATE_TEST_SUITE_P(diskettes, resume_diskettes, ::testing::ValuesIn(diskette_cases),
                         case_named{});

}  // namespace
