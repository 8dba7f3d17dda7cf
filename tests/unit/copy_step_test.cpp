/*
 * Runs the copying step on real files in a temporary directory, with a second directory standing
 * for the floppy, and compares results, log and catalogue with what is expected. A test fills the
 * tables from run_tables with add_file, puts its choice in copy_list with choose, sets options in
 * misc_data and then calls copy_step. Results come back in outcome by place in the choice, not by
 * table entry. The text of the copy command is checked separately, without a copy.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "driver/catalogue.h"
#include "driver/copy_step.h"
#include "driver/startup.h"
#include "support/case_names.h"
#include "support/drive_env.h"
#include "support/run_tables.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

FILE_INFO file_named(const char* name, int32 size) {
    FILE_INFO file{};
    std::strcpy(file.filename, name);
    file.filesize = size;
    return file;
}

// An empty long_name, the default, makes the command use the short name from FILE_INFO; an empty
// directory leaves out the path and its slash.
FILE_ORIGIN origin_in(const char* directory, const char* long_name = "") {
    FILE_ORIGIN origin{};
    std::strcpy(origin.directory, directory);
    std::strcpy(origin.long_name, long_name);
    origin.root_entries = 1;
    return origin;
}

TEST(copy_command, is_built_of_its_seven_pieces) {
    const struct {
        const char* name;
        const char* long_name;
        const char* directory;
        const char* drive;
        int16 verify;
        // The blank at the end is compared too. Directory sub/deep, name A.ZIP, drive B and verify
        // 1 give "copy sub/deep/A.ZIP B: /V > velmora.bb" and that blank; verify 0 drops /V
        // together with the blank before it.
        const char* line;
    } cases[] = {
        {"A.ZIP", "", "", "A", 1, "copy A.ZIP A: /V > velmora.bb "},
        {"A.ZIP", "", "", "A", 0, "copy A.ZIP A: > velmora.bb "},
        {"LONGNAME.ZIP", "", "", "B", 2, "copy LONGNAME.ZIP B: /V > velmora.bb "},
        {"X", "", "", "", 0, "copy X : > velmora.bb "},
        {"A.ZIP", "", "sub/deep", "B", 1, "copy sub/deep/A.ZIP B: /V > velmora.bb "},
        // A long name is named whole, in quotes when it holds a blank.
        {"DOOM-S~1.ZIP", "doom-shareware-1.9.zip", "", "A", 0,
         "copy doom-shareware-1.9.zip A: > velmora.bb "},
        {"COMMAN~1.ZIP", "Commander Keen 4.zip", "", "A", 1,
         "copy \"Commander Keen 4.zip\" A: /V > velmora.bb "},
        {"COMMAN~1.ZIP", "Commander Keen 4.zip", "old games", "B", 0,
         "copy \"old games/Commander Keen 4.zip\" B: > velmora.bb "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        char command_string[command_string_size];
        FILE_INFO file = file_named(c.name, 1);
        FILE_ORIGIN origin = origin_in(c.directory, c.long_name);
        build_copy_command(command_string, &file, &origin, c.drive, c.verify);
        EXPECT_STREQ(command_string, c.line);
    }
}

TEST(copy_command, holds_the_longest_name_whole) {
    // One less than the array size leaves room for the terminator that strcpy adds. The blank at
    // index 10 forces quotes, so the two quote marks and a directory of 12 characters count
    // towards the length as well.
    std::string longest(long_name_size - 1, 'x');
    longest.replace(10, 1, " ");
    char command_string[command_string_size];
    FILE_INFO file = file_named("XXXXXX~1", 1);
    FILE_ORIGIN origin = origin_in("twelve/chars", longest.c_str());
    build_copy_command(command_string, &file, &origin, "A", 1);
    EXPECT_EQ(std::string(command_string),
              "copy \"twelve/chars/" + longest + "\" A: /V > velmora.bb ");
}

class copy_step_test : public ::testing::Test, protected run_tables {
protected:
    temp_dir dir;
    fs::path floppy = dir.path / "floppy";
    // The comma operator makes the directory first and then yields its path. Members are built in
    // the order they are declared, so dir and floppy have to stay above env.
    drive_env env{(fs::create_directory(floppy), floppy.string())};
    copy_outcome outcome{};

    void SetUp() override {
        reset();
    }
    // Entry e holds the file, at position e.
    void add_file(int entry, const char* name, const std::string& content) {
        dir.write(name, content);
        filelist[entry] = file_named(name, static_cast<int32>(content.size()));
        // Position and entry are the same number here, so choose({2, 1}) names entries 2 and 1
        // directly.
        file_index[entry] = static_cast<int16>(entry);
        struct stat info;
        // Read after the write, so that the figures below are those of the file on disk. ASSERT_EQ
        // returns from add_file alone; the calling test goes on.
        ASSERT_EQ(stat((dir.path / name).c_str(), &info), 0);
        file_origin[entry] = origin_in("");
        file_origin[entry].device = info.st_dev;
        file_origin[entry].inode = info.st_ino;
        file_origin[entry].mtime_seconds = info.st_mtim.tv_sec;
        file_origin[entry].mtime_nanoseconds = static_cast<int32>(info.st_mtim.tv_nsec);
        file_origin[entry].ctime_seconds = info.st_ctim.tv_sec;
        file_origin[entry].ctime_nanoseconds = static_cast<int32>(info.st_ctim.tv_nsec);
    }
    void choose(std::vector<int16> positions) {
        // Slot 0 holds the count and the positions follow from slot 1: choose({2, 1}) stores 2, 2,
        // 1. Slots past the count keep their old contents, so an empty choice changes slot 0
        // alone.
        copy_list[0] = static_cast<int16>(positions.size());
        for (size_t k = 0; k < positions.size(); ++k)
            copy_list[k + 1] = positions[k];
    }
    void run() {
        copy_step(copy_list, file_index, filelist, file_origin, "A", misc_data, &outcome);
    }
};

TEST_F(copy_step_test, copies_in_the_order_of_choice_and_logs_each_file) {
    add_file(1, "SMALL.ZIP", "s");
    add_file(2, "BIG.ZIP", std::string(70000, 'b'));
    choose({2, 1});
    misc_data[track_option] = 1;
    misc_data[verify_option] = 1;
    // Text already in the log must survive; the separator and the new lines go behind it.
    dir.write("velmora.out", "earlier run\r\n");
    run();
    EXPECT_EQ(outcome.result[1], copy_done);
    EXPECT_EQ(outcome.result[2], copy_done);
    EXPECT_EQ(outcome.failed, 0);
    EXPECT_EQ(read_file(floppy / "BIG.ZIP"), std::string(70000, 'b'));
    EXPECT_EQ(read_file(dir.path / "velmora.out"),
              "earlier run\r\n\r\n************************\r\nBIG.ZIP - 70000\r\nSMALL.ZIP - 1\r\n");
    EXPECT_TRUE(outcome.log_error.empty());
}

TEST_F(copy_step_test, without_tracking_the_log_is_not_touched) {
    add_file(1, "A.ZIP", "a");
    choose({1});
    run();
    EXPECT_EQ(outcome.result[1], copy_done);
    EXPECT_FALSE(fs::exists(dir.path / "velmora.out"));
}

// The separator belongs to the run and not to a file, so it is written with a count of 0, while no
// scratch file is left.
TEST_F(copy_step_test, an_empty_choice_still_logs_its_separator) {
    misc_data[track_option] = 1;
    choose({});
    run();
    EXPECT_EQ(read_file(dir.path / "velmora.out"), "\r\n************************\r\n");
    EXPECT_FALSE(fs::exists(dir.path / "velmora.bb"));
}

TEST_F(copy_step_test, a_failed_copy_is_neither_marked_nor_logged) {
    add_file(1, "GONE.ZIP", "g");
    add_file(2, "OK.ZIP", "o");
    fs::remove(dir.path / "GONE.ZIP");
    misc_data[track_option] = 1;
    choose({2, 1});
    run();
    // Results go by place in the choice, counted from 1. The choice is entries 2 and 1, so
    // result[1] is OK.ZIP, while result[2], message[2] and a first_failed of 2 mean GONE.ZIP.
    EXPECT_EQ(outcome.result[1], copy_done);
    EXPECT_EQ(outcome.result[2], copy_file_failed) << "a vanished source is the file's fault";
    EXPECT_EQ(outcome.failed, 1);
    EXPECT_EQ(outcome.file_failures, 1);
    EXPECT_EQ(outcome.first_failed, 2);
    EXPECT_EQ(outcome.message[2], "File not found - GONE.ZIP");
    EXPECT_EQ(read_file(dir.path / "velmora.out"),
              "\r\n************************\r\nOK.ZIP - 1\r\n");
    EXPECT_FALSE(fs::exists(floppy / "GONE.ZIP"));
}

TEST_F(copy_step_test, a_log_that_cannot_be_written_does_not_stop_the_copies) {
    // A directory with the log's name cannot be opened for writing whatever the user's rights, so
    // the failure also happens when the tests run as root.
    fs::create_directory(dir.path / "velmora.out");
    add_file(1, "A.ZIP", "a");
    misc_data[track_option] = 1;
    choose({1});
    run();
    EXPECT_EQ(outcome.result[1], copy_done);
    EXPECT_FALSE(outcome.log_error.empty());
    EXPECT_EQ(read_file(floppy / "A.ZIP"), "a");
}

// Each file really copied gets its catalogue line, with the diskette's
// figures, the size and digest of what was copied and the source's time;
// a failed copy gets none.
TEST_F(copy_step_test, the_catalogue_lists_each_file_copied_with_its_diskette) {
    add_file(1, "A.ZIP", "abc");
    add_file(2, "GONE.ZIP", "g");
    fs::remove(dir.path / "GONE.ZIP");
    misc_data[track_option] = 1;
    choose({1, 2});
    catalogue_diskette diskette{"2026-12-20T08:00:00Z", 4, 'A', floppy.string(), "", ""};
    copy_step(copy_list, file_index, filelist, file_origin, "A", misc_data, &outcome, nullptr,
              &diskette);
    EXPECT_TRUE(outcome.catalogue_error.empty()) << outcome.catalogue_error;
    catalogue read;
    std::string why;
    ASSERT_EQ(catalogue_read(&read, &why), catalogue_read_well) << why;
    ASSERT_EQ(read.lines.size(), 1u);
    const catalogue_line& line = read.lines[0];
    EXPECT_EQ(line.run, "2026-12-20T08:00:00Z");
    EXPECT_EQ(line.diskette, 4);
    EXPECT_EQ(line.target, floppy.string());
    EXPECT_EQ(line.path, "A.ZIP");
    EXPECT_EQ(line.size, 3);
    EXPECT_EQ(line.sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(line.mtime, utc_time(file_origin[1].mtime_seconds, file_origin[1].mtime_nanoseconds,
                                   true));
}

TEST_F(copy_step_test, without_tracking_or_without_a_copy_there_is_no_catalogue) {
    catalogue_diskette diskette{"2026-12-20T08:00:00Z", 1, 'A', floppy.string(), "", ""};
    add_file(1, "A.ZIP", "a");
    choose({1});
    copy_step(copy_list, file_index, filelist, file_origin, "A", misc_data, &outcome, nullptr,
              &diskette);
    // The first call copied a file with tracking off; the second tracks but has an empty choice.
    // One check after both is enough, as a catalogue made by either would still be there.
    misc_data[track_option] = 1;
    choose({});
    copy_step(copy_list, file_index, filelist, file_origin, "A", misc_data, &outcome, nullptr,
              &diskette);
    EXPECT_FALSE(fs::exists(dir.path / "velmora.cat"));
}

// With E on, a source whose line could not be written stays, and what it
// is kept for names the file that refused the line; the copies go on.
struct unrecorded_case {
    const char* name;
    // Prepares the directory so that one of the records cannot be written; null means that
    // write_limit is used instead.
    void (*spoil)(temp_dir* dir);
    const char* kept_for;
    bool catalogue_left;  // a velmora.cat stands afterwards
};

// A write limit the log's lines fit under and the catalogue's head does
// not, as on a disk that fills between the two.
struct write_limit {
    rlimit before{};
    write_limit() {
        getrlimit(RLIMIT_FSIZE, &before);
        rlimit low = before;
        // Lowers the soft limit alone, so the destructor can raise it again without privileges.
        // The limit is on the size of each file and holds for the whole process.
        low.rlim_cur = 120;
        setrlimit(RLIMIT_FSIZE, &low);
    }
    ~write_limit() { setrlimit(RLIMIT_FSIZE, &before); }
};

// A lost log line does not hold back the catalogue: the first row still expects velmora.cat. In
// the next two rows the file found afterwards is the one spoil put there.
const unrecorded_case unrecorded_cases[] = {
    {"the log is a directory", [](temp_dir* dir) { fs::create_directory(dir->path / "velmora.out"); },
     "its line in velmora.out could not be written", true},
    {"the catalogue is a directory",
     [](temp_dir* dir) { fs::create_directory(dir->path / "velmora.cat"); },
     "its line in velmora.cat could not be written", true},
    {"the catalogue was made elsewhere",
     [](temp_dir* dir) { dir->write("velmora.cat", "#velmora-catalogue 1\t/elsewhere\n"); },
     "its line in velmora.cat could not be written", true},
    {"the disk fills before the catalogue's head", nullptr,
     "its line in velmora.cat could not be written", false},
};

void PrintTo(const unrecorded_case& c, std::ostream* out) {
    *out << c.name;
}

class copy_step_unrecorded : public copy_step_test,
                             public ::testing::WithParamInterface<unrecorded_case> {};

TEST_P(copy_step_unrecorded, keeps_the_source_and_names_the_file_not_written) {
    const unrecorded_case& c = GetParam();
    add_file(1, "A.ZIP", "abc");
    misc_data[track_option] = 1;
    misc_data[erase_option] = 1;
    misc_data[verify_option] = 1;
    choose({1});
    catalogue_diskette diskette{"2026-12-20T08:00:00Z", 1, 'A', floppy.string(), "", ""};
    if (c.spoil)
        c.spoil(&dir);
    {
        // The inner block ends the limit before the checks, so that output the test program writes
        // to a file afterwards is not cut at 120 bytes.
        std::optional<write_limit> limit;
        if (!c.spoil)
            limit.emplace();
        // By default a write past the limit ends the process with SIGXFSZ, so this has to come
        // before copy_step for the limit to show as a failed write.
        text_size_limit_fails_writes();
        copy_step(copy_list, file_index, filelist, file_origin, "A", misc_data, &outcome, nullptr,
                  &diskette);
    }
    EXPECT_EQ(outcome.result[1], copy_done);
    EXPECT_EQ(read_file(floppy / "A.ZIP"), "abc");
    EXPECT_FALSE(outcome.moved[1]);
    EXPECT_EQ(outcome.kept[1], c.kept_for);
    EXPECT_EQ(read_file(dir.path / "A.ZIP"), "abc") << "the source went";
    // symlink_status looks at the name itself, so even a link leading nowhere would count as a
    // catalogue left behind.
    EXPECT_EQ(fs::exists(fs::symlink_status(dir.path / "velmora.cat")), c.catalogue_left)
        << "an empty catalogue was left behind";
}

INSTANTIATE_TEST_SUITE_P(lines, copy_step_unrecorded, ::testing::ValuesIn(unrecorded_cases),
                         case_named());

TEST_F(copy_step_test, final_erase_removes_the_scratch_file) {
    dir.write("velmora.bb", "x");
    final_erase();
    EXPECT_FALSE(fs::exists(dir.path / "velmora.bb"));
    final_erase();  // nothing left to erase: no harm
}

}  // namespace
