/*
 * Runs build_file_list() over real files in temporary directories and compares the tables it fills
 * with expected values. run_list() prepares the tables and makes the call; found_names() and
 * positions() then turn the result into vectors that are easy to compare. Entries count from 1 in
 * the order found, while file_index maps positions, sorted by size, to those entries. Most names
 * are relative, so a test declares its temp_dir, which becomes the current directory, before it
 * makes files. The last tests call join_search_path() and get_current_dir() directly.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/filelist.h"
#include "platform/dos/dirsearch.h"
#include "support/drive_env.h"
#include "support/run_tables.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

namespace {

namespace fs = std::filesystem;

// A file of the given size; sizes beyond a few kilobytes stay sparse, so a
// file above any diskette costs no disk space.
void make_file(const fs::path& path, long long size) {
    // ftruncate() sets the length without writing data, which is what leaves the file sparse. A
    // failed ASSERT returns from this helper only; the calling test runs on, already marked as
    // failed.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(ftruncate(fd, size), 0) << path;
    close(fd);
}

// The tables of a run and the step's report; run_list() sets the slots the
// step must write to values it must overwrite.
struct list_run : run_tables {
    // Lives beside the tables, so that one object carries everything a call produces and a second
    // run_list() on it can show that old results are replaced.
    list_report report;
};

// specs must fit the rows of file_spec, each with its terminator. copied_before is by default an
// empty function, which stands for a run that has no earlier copies to pass over.
void run_list(list_run* run, const std::vector<const char*>& specs, bool short_only = false,
              const copied_test& copied_before = {}) {
    // The zeroed rows after the last spec are empty strings, and an empty row after the first is
    // what ends the walk over the specs.
    std::memset(run->file_spec, 0, sizeof run->file_spec);
    std::memset(run->filelist, 0, sizeof run->filelist);
    int k = 0;
    for (const char* spec : specs)
        std::strcpy(run->file_spec[k++], spec);
    // 99 is overwritten first in the two slots that are input, unit_bytes and short_names. The
    // others keep it until the step sets them, so expect_start_values() notices a slot that was
    // left alone.
    for (int16& slot : run->misc_data)
        slot = 99;
    run->misc_data[unit_bytes] = 512;
    run->misc_data[short_names] = short_only ? 1 : 0;
    // -7 is no entry number, so a position the step failed to fill cannot pass for a sorted one.
    for (int16& p : run->file_index)
        p = -7;
    run->copy_list[0] = 42;
    run->total_files = -1;
    run->report.invalid_names = 1234;
    // Set to true so that the tests expecting false prove that the step clears it.
    run->report.unreadable = true;
    build_file_list(run->file_spec, run->filelist, run->file_origin, run->file_index,
                    run->copy_list, run->misc_data, &run->total_files, &run->report,
                    copied_before);
}

// Names in entry order, the order in which they were found: a long name
// whole.
std::vector<std::string> found_names(const list_run& run) {
    // An empty long_name means that filename already holds the whole name, so the alias of a long
    // name never appears in the result. Entry 0 is not a file and is skipped.
    std::vector<std::string> names;
    for (int e = 1; e <= run.total_files; ++e)
        names.push_back(run.file_origin[e].long_name[0] ? run.file_origin[e].long_name
                                                        : run.filelist[e].filename);
    return names;
}

// Lists entry numbers from the smallest file to the largest. Slot 0 of file_index is left out
// because it holds the count, not a position.
std::vector<int> positions(const list_run& run) {
    std::vector<int> entries;
    for (int p = 1; p <= run.total_files; ++p)
        entries.push_back(run.file_index[p]);
    return entries;
}

// What the tables must hold after the step whatever was found, an empty list included: the files
// left, the scan position and slot 0 of file_index equal the count, the low position is 1, and the
// slack and slot 0 of copy_list are 0.
void expect_start_values(const list_run& run) {
    EXPECT_EQ(run.misc_data[files_left], run.total_files);
    EXPECT_EQ(run.misc_data[slack_clusters], 0);
    EXPECT_EQ(run.misc_data[scan_position], run.total_files);
    EXPECT_EQ(run.misc_data[low_position], 1);
    EXPECT_EQ(run.file_index[0], run.total_files);
    EXPECT_EQ(run.copy_list[0], 0);
}

// sizes[i] belongs to entry i + 1, and entries_by_position names the entry expected at positions
// 1, 2 and so on.
struct order_case {
    std::vector<int> sizes;  // in found order
    std::vector<int> entries_by_position;
};

// The order among equal sizes is part of what is checked. For 200, 200, 100, position 1 keeps
// entry 1 against the equal entry 2, then swaps it with the smaller entry 3, which gives 3, 2, 1.
// A stable sort would give 3, 1, 2 and fail.
TEST(file_list, orders_positions_by_size_as_the_exchange_sort_does) {
    const order_case cases[] = {
        {{}, {}},
        {{500}, {1}},
        {{300, 100, 200}, {2, 3, 1}},
        {{200, 200, 100}, {3, 2, 1}},  // not stable: the first 200 ends last
        {{7, 7, 7}, {1, 2, 3}},
        {{5, 4, 3, 2, 1}, {5, 4, 3, 2, 1}},
        {{0, 513, 512, 0}, {1, 4, 3, 2}},
        {{600, 513, 1000}, {2, 1, 3}},  // bytes decide, not units (both 600 and 513 are 2)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sizes));
        temp_dir dir;
        // The names F0, F1 and so on are found in byte order, which ties the index of a size to
        // its entry number. Ten or more files would break that, as F10 sorts before F2.
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            make_file("F" + std::to_string(i) + ".ZIP", c.sizes[i]);
        list_run run;
        run_list(&run, {"*.zip"});
        ASSERT_EQ(run.total_files, static_cast<int16>(c.sizes.size()));
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_EQ(run.filelist[i + 1].filesize, c.sizes[i]);
        EXPECT_EQ(positions(run), c.entries_by_position);
        expect_start_values(run);
    }
}

// Units are 512 bytes, rounded up: 513 bytes take 2, and 100000 take 196, since 195 hold only
// 99840. 32767, the most an int16 holds, is reached at 16776704 bytes; a larger file is counted in
// too_large and gets no entry.
TEST(file_list, records_sizes_in_units_and_counts_files_no_diskette_holds) {
    struct unit_case {
        long long size;
        int units;
    };
    const unit_case recorded[] = {
        {0, 0}, {1, 1}, {512, 1}, {513, 2}, {100000, 196}, {16776704, 32767},
    };
    temp_dir dir;
    for (std::size_t i = 0; i < std::size(recorded); ++i)
        make_file("U" + std::to_string(i) + ".DAT", recorded[i].size);
    make_file("X1.DAT", 16776705);           // one byte past 32767 units
    make_file("X2.DAT", 5LL << 30);          // beyond 32 bits
    list_run run;
    run_list(&run, {"*.dat"});
    // The count is asserted before the entries are read, since the loop below relies on the two X
    // files having taken none.
    ASSERT_EQ(run.total_files, static_cast<int16>(std::size(recorded)));
    for (std::size_t i = 0; i < std::size(recorded); ++i) {
        EXPECT_EQ(run.filelist[i + 1].filesize, recorded[i].size) << i;
        EXPECT_EQ(run.filelist[i + 1].clusters, recorded[i].units) << recorded[i].size;
    }
    EXPECT_EQ(run.report.too_large, 2);
    EXPECT_EQ(run.report.over_limit, 0);
    EXPECT_EQ(run.report.invalid_names, 0);
    EXPECT_FALSE(run.report.unreadable);
}

// 260 small files match, so F000 to F254 fill entries 1 to 255 and the last 5 are counted in
// over_limit. BIG.ZIP is too large and must count in too_large alone.
TEST(file_list, keeps_the_first_255_matches_and_counts_the_rest) {
    temp_dir dir;
    make_file("BIG.ZIP", 20000000);  // found first, but takes no place in the tables
    for (int i = 0; i < 260; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.ZIP", i);
        // Spreads the sizes over 0 to 100 out of name order, with repeats, since 260 files share
        // 101 values. The sort then has both real work and ties to deal with.
        make_file(name, (i * 37) % 101);
    }
    list_run run;
    run_list(&run, {"*.zip"});
    ASSERT_EQ(run.total_files, 255);
    EXPECT_EQ(run.report.over_limit, 5);
    EXPECT_EQ(run.report.too_large, 1);
    EXPECT_STREQ(run.filelist[1].filename, "F000.ZIP");
    EXPECT_STREQ(run.filelist[255].filename, "F254.ZIP");
    // Marks the entries met so far. With 255 positions, each in range and none met twice,
    // file_index must be a permutation that loses no file.
    std::vector<bool> seen(256, false);
    for (int p = 1; p <= 255; ++p) {
        int e = run.file_index[p];
        ASSERT_GE(e, 1);
        ASSERT_LE(e, 255);
        EXPECT_FALSE(seen[e]) << "entry " << e << " at two positions";
        seen[e] = true;
        // Neighbours may be equal, so this checks only that sizes never fall; the order among ties
        // is pinned by the exchange sort test.
        if (p > 1) {
            EXPECT_LE(run.filelist[run.file_index[p - 1]].filesize, run.filelist[e].filesize);
        }
    }
    expect_start_values(run);
}

// --resume: the files an earlier run copied take no place in the tables,
// so that the next 255 are listed and only the rest are past the 255th.
// Each is asked of as the list records it, by its path as listed.
TEST(file_list, gives_no_place_to_the_files_copied_before) {
    temp_dir dir;
    std::filesystem::create_directory("sub");
    for (int i = 0; i < 300; ++i) {
        char name[20];
        std::snprintf(name, sizeof name, "sub/F%03d.ZIP", i);
        // The size gives away the number: F000 has 100 bytes and F299 has 399, so the callbacks
        // below can pick files by size alone.
        make_file(name, 100 + i);
    }
    std::vector<std::string> asked;
    // Returning true says that the file was copied before. Sizes below 200 are F000 to F099, so
    // 100 of the 300 are passed over and 200 remain, which fit without reaching the limit.
    auto first_hundred = [&](const FILE_INFO& file, const FILE_ORIGIN& origin) {
        asked.push_back(std::string(origin.directory) + "/" + file.filename);
        return file.filesize < 200;
    };
    list_run run;
    run_list(&run, {"sub/*.zip"}, false, first_hundred);
    // The callback must be asked once for every match, also for those it turns away.
    EXPECT_EQ(asked.size(), 300u);
    EXPECT_EQ(asked.front(), "sub/F000.ZIP");
    ASSERT_EQ(run.total_files, 200);
    EXPECT_EQ(run.report.over_limit, 0);
    EXPECT_STREQ(run.filelist[1].filename, "F100.ZIP");
    expect_start_values(run);

    // Passes over F000 to F009 only. Of the 290 left, F010 to F264 take the 255 entries and 35 are
    // over the limit. The same list_run is used again, so the counts must start afresh.
    auto first_ten = [](const FILE_INFO& file, const FILE_ORIGIN&) {
        return file.filesize < 110;
    };
    run_list(&run, {"sub/*.zip"}, false, first_ten);
    ASSERT_EQ(run.total_files, 255);
    EXPECT_EQ(run.report.over_limit, 35);
    EXPECT_STREQ(run.filelist[1].filename, "F010.ZIP");
    EXPECT_STREQ(run.filelist[255].filename, "F264.ZIP");
}

// 8.3 and long names match by one rule, each split at its last dot; a
// name no diskette can hold is counted and named with why.
TEST(file_list, lists_long_names_and_passes_over_names_no_diskette_holds) {
    // recorded is in byte order, so capitals come before small letters. invalid_names counts only
    // the names that match this spec, which is why it changes from case to case over the same
    // files.
    struct name_case {
        const char* spec;
        std::vector<std::string> recorded;
        int invalid_names;
    };
    // A DOS device's name is listed: the run takes it out with its own reason.
    const name_case cases[] = {
        {"*.zip",
         {"CON.zip", "LONGNAME1.ZIP", "OK.ZIP", "a b.zip", "a.b.zip", "caf\xC3\xA9.zip", "lower.zip",
          "x+y.zip"},
         2},
        {"*.*",
         {"CON.zip", "LONGNAME1.ZIP", "OK.ZIP", "PLAIN", "Read Me", "a b.zip", "a.b.zip",
          "caf\xC3\xA9.zip", "lower.zip", "verylongname.txt", "x+y.zip"},
         3},
        // "*" takes the names without an extension, 8.3 and long alike
        // ("NAME." has an empty one, and no diskette holds it).
        {"*", {"PLAIN", "Read Me"}, 1},
        {"*.txt", {"verylongname.txt"}, 0},
        {"CAF\xC3\x89.ZIP", {"caf\xC3\xA9.zip"}, 0},
    };
    temp_dir dir;
    // 14 files, of which three cannot be held: "NAME.", the one with a control character and the
    // one with a byte that is not UTF-8. "*.*" accounts for all of them, 11 recorded and 3 passed
    // over.
    for (const char* name : {"OK.ZIP", "lower.zip", "PLAIN", "LONGNAME1.ZIP", "a b.zip", "a.b.zip",
                             "x+y.zip", "NAME.", "Read Me", "verylongname.txt", "caf\xC3\xA9.zip",
                             "bad\x01.zip", "\xFF.zip", "CON.zip"})
        make_file(name, 10);
    for (const auto& c : cases) {
        list_run run;
        run_list(&run, {c.spec});
        EXPECT_EQ(found_names(run), c.recorded) << c.spec;
        EXPECT_EQ(run.report.invalid_names, c.invalid_names) << c.spec;
    }
    // passed_names and passed_reasons run in parallel: the reason at an index belongs to the name
    // at the same index.
    list_run run;
    run_list(&run, {"*.zip"});
    EXPECT_EQ(run.report.passed_names, (std::vector<std::string>{"bad\x01.zip", "\xFF.zip"}));
    EXPECT_EQ(run.report.passed_reasons,
              (std::vector<std::string>{"its name holds a control character",
                                        "its name holds bytes that are not UTF-8 (from a "
                                        "Latin-1 disk, convmv -f latin1 -t utf8 --notest "
                                        "renames it)"}));
}

// A long name keeps its whole name beside its alias on an empty diskette,
// and counts its long entries, as does an 8.3 name of mixed case, whose
// case a long entry keeps; with short names only each takes one entry.
TEST(file_list, records_what_a_long_name_takes_on_a_diskette) {
    temp_dir dir;
    for (const char* name : {"GAME1.ZIP", "caf\xC3\xA9.zip", "doom-shareware-1.9.zip",
                             "Commander Keen 4 (registered).zip", "Xcode.zip", "readme.zip"})
        make_file(name, 10);
    struct expected {
        const char* filename;
        const char* long_name;
        int16 root_entries;
    };
    // In byte order of the real names, not of the aliases. A long entry holds 13 characters and
    // the 8.3 entry is one more: the 33 characters of the Commander Keen name need 3 + 1 = 4, the
    // 22 of the doom name 2 + 1 = 3. "Xcode.zip" mixes case in its base and takes 2, while
    // "readme.zip", all small, takes 1.
    const expected wanted[] = {
        {"COMMAN~1.ZIP", "Commander Keen 4 (registered).zip", 4},
        {"GAME1.ZIP", "", 1},
        {"Xcode.zip", "", 2},
        {"CAF_~1.ZIP", "caf\xC3\xA9.zip", 2},
        {"DOOM-S~1.ZIP", "doom-shareware-1.9.zip", 3},
        {"readme.zip", "", 1},
    };
    // The aliases and long names must come out the same in both modes; only root_entries differs.
    for (bool short_only : {false, true}) {
        SCOPED_TRACE(short_only ? "short names" : "long names");
        list_run run;
        run_list(&run, {"*.zip"}, short_only);
        ASSERT_EQ(run.total_files, 6);
        for (int e = 1; e <= 6; ++e) {
            const expected& w = wanted[e - 1];
            EXPECT_STREQ(run.filelist[e].filename, w.filename);
            EXPECT_STREQ(run.file_origin[e].long_name, w.long_name);
            EXPECT_EQ(run.file_origin[e].root_entries, short_only ? 1 : w.root_entries);
        }
    }
}

// LINK.ZIP is listed under its own name with the size of its target, 700 bytes or 2 units. Left
// out are a directory, a link to one, a link that leads nowhere and names that start with a dot,
// none of which makes the search count as unreadable.
TEST(file_list, finds_regular_files_and_what_links_lead_to) {
    temp_dir dir;
    make_file("REAL.ZIP", 700);
    make_file(".HIDDEN.ZIP", 10);
    make_file(".ZIP", 10);
    fs::create_directory("DIR.ZIP");
    make_file("DIR.ZIP/INSIDE.ZIP", 10);
    fs::create_symlink("REAL.ZIP", "LINK.ZIP");
    fs::create_symlink("NONE.ZIP", "DANGLE.ZIP");
    fs::create_directory_symlink("DIR.ZIP", "TODIR.ZIP");
    list_run run;
    run_list(&run, {"*.zip"});
    EXPECT_EQ(found_names(run), (std::vector<std::string>{"LINK.ZIP", "REAL.ZIP"}));
    ASSERT_EQ(run.total_files, 2);
    EXPECT_EQ(run.filelist[1].filesize, 700);
    EXPECT_EQ(run.filelist[1].clusters, 2);
    EXPECT_EQ(run.report.invalid_names, 0);  // hidden files are not passed-over names
    EXPECT_FALSE(run.report.unreadable);
}

// An empty first spec finds nothing but lets the walk go on; an empty one later ends it, so
// "*.txt" after it is never searched. Names follow the order of the specs, with byte order only
// within one spec, and a file that two specs match is listed once.
TEST(file_list, walks_the_specs_up_to_the_first_empty_entry_after_the_first) {
    struct walk_case {
        std::vector<const char*> specs;
        std::vector<std::string> found;
    };
    const walk_case cases[] = {
        {{"*.zip", "a.zip"}, {"A.ZIP"}},  // one file, found by two specs
        {{"", "*.txt"}, {"B.TXT"}},
        {{""}, {}},
        {{"*.zip", "", "*.txt"}, {"A.ZIP"}},
        {{"*.doc", "*.txt", "*.zip"}, {"C.DOC", "B.TXT", "A.ZIP"}},
        {{"8.x", "7.x", "6.x", "5.x", "4.x", "3.x", "2.x", "1.x"},
         {"8.X", "7.X", "6.X", "5.X", "4.X", "3.X", "2.X", "1.X"}},
    };
    temp_dir dir;
    make_file("A.ZIP", 10);
    make_file("B.TXT", 20);
    make_file("C.DOC", 30);
    for (int i = 1; i <= 8; ++i)
        make_file(std::to_string(i) + ".X", i);
    for (const auto& c : cases) {
        list_run run;
        run_list(&run, c.specs);
        EXPECT_EQ(found_names(run), c.found) << ::testing::PrintToString(c.found);
    }
}

// The directory part is not kept in filename, so the sizes show which S1.ZIP was found: 10 bytes
// for the one in sub, 99 for the one above it. UP.ZIP must have 99, the size of the file its
// target reaches from sub.
TEST(file_list, searches_a_sub_directory_and_records_bare_names) {
    temp_dir dir;
    make_file("S1.ZIP", 99);
    fs::create_directories("sub/deep");
    make_file("sub/S1.ZIP", 10);
    make_file("sub/S2.ZIP", 20);
    make_file("sub/deep/D.ZIP", 30);
    fs::create_symlink("../S1.ZIP", "sub/UP.ZIP");  // resolved from sub, not from here
    struct sub_case {
        const char* spec;
        std::vector<std::string> found;
        std::vector<int> sizes;
    };
    // "/" and "\" both separate, a doubled one counts as one, and a leading one does not mean the
    // root. "sub/deep/" has no name to match after its last separator, so it finds nothing and is
    // no error either.
    const sub_case cases[] = {
        {"sub/*.zip", {"S1.ZIP", "S2.ZIP", "UP.ZIP"}, {10, 20, 99}},
        {"sub\\*.zip", {"S1.ZIP", "S2.ZIP", "UP.ZIP"}, {10, 20, 99}},
        {"sub\\\\s?.zip", {"S1.ZIP", "S2.ZIP"}, {10, 20}},
        {"\\sub\\s1.zip", {"S1.ZIP"}, {10}},  // taken relative to the current directory
        {"sub\\deep\\*.*", {"D.ZIP"}, {30}},
        {"sub/deep/", {}, {}},
    };
    for (const auto& c : cases) {
        list_run run;
        run_list(&run, {c.spec});
        EXPECT_EQ(found_names(run), c.found) << c.spec;
        std::vector<int> sizes;
        for (int e = 1; e <= run.total_files; ++e)
            sizes.push_back(run.filelist[e].filesize);
        EXPECT_EQ(sizes, c.sizes) << c.spec;
        EXPECT_FALSE(run.report.unreadable) << c.spec;
    }
}

// VELMORA's own files are listed and marked, found through any spec;
// the temporary files of the drives (a copy's on a directory drive, a new
// image's of the set) never are, and a name only like one is.
TEST(file_list, marks_velmoras_own_files_and_never_lists_its_temporary_ones) {
    temp_dir dir;
    // Gives the pattern of the image names and the directory drive by which temporary files are
    // told apart. "sets/disk01.img.a1B2c3" fits the pattern plus a six-character ending and is
    // left out; "sets/disk01.img.old" and "sets/other.img.a1B2c3" each miss one of the two and are
    // listed.
    drive_env env("sets/disk%02d.img", "floppy");
    fs::create_directories("sets");
    fs::create_directories("floppy");
    for (const char* name : {"velmora.def", "velmora.out", "velmora.cat", "velmora.bb",
                             "VELMORA.OUT", "A.ZIP", "~VM3K9QZ.TMP", "~VM3K9.TMP",
                             "sets/disk01.img.a1B2c3", "sets/disk07.img.Zz09xy",
                             "sets/disk01.img.old", "sets/other.img.a1B2c3",
                             "floppy/~vm00000.tmp", ".velmora.bb.a1B2c3"})
        make_file(name, 10);
    // Own files are known by what a name leads to, so this link is marked although its name says
    // nothing. VELMORA.OUT is a separate file on a file system that minds case, and is not marked.
    fs::create_symlink("velmora.out", "LOG.TXT");
    list_run run;
    run_list(&run, {"*.*", "sets/*.*", "floppy/*.*"});
    std::vector<std::string> own, other;
    for (int e = 1; e <= run.total_files; ++e) {
        // Puts the directory back in front of the name, with a slash only where there is one, so
        // that files from the three specs cannot be confused.
        std::string name = std::string(run.file_origin[e].directory) +
                           (run.file_origin[e].directory[0] ? "/" : "") +
                           (run.file_origin[e].long_name[0] ? run.file_origin[e].long_name
                                                            : run.filelist[e].filename);
        (run.file_origin[e].own_file ? own : other).push_back(name);
    }
    // Sorted because entries come spec by spec, while the check is only about which files are in
    // which group.
    std::sort(own.begin(), own.end());
    std::sort(other.begin(), other.end());
    EXPECT_EQ(own, (std::vector<std::string>{"LOG.TXT", "velmora.bb", "velmora.cat",
                                             "velmora.def", "velmora.out"}));
    EXPECT_EQ(other, (std::vector<std::string>{"A.ZIP", "VELMORA.OUT", "sets/disk01.img.old",
                                               "sets/other.img.a1B2c3", "~VM3K9.TMP"}));
}

// Case is ignored when matching but not when ordering: "C.zip" comes before "a.zip" because
// capitals have the lower byte values. The sizes are equal, so sorting must leave the positions as
// 1, 2, 3.
TEST(file_list, matches_regardless_of_case_in_byte_order_of_the_names) {
    temp_dir dir;
    for (const char* name : {"a.zip", "C.zip", "B.ZIP", "d.zap"})
        make_file(name, 5);
    for (const char* spec : {"*.zip", "*.ZIP", "*.Zip"}) {
        list_run run;
        run_list(&run, {spec});
        EXPECT_EQ(found_names(run), (std::vector<std::string>{"B.ZIP", "C.zip", "a.zip"}))
            << spec;
        EXPECT_EQ(positions(run), (std::vector<int>{1, 2, 3})) << spec;
    }
}

TEST(file_list, searches_a_current_directory_too_long_for_its_buffer) {
    temp_dir dir;
    fs::path deep = fs::current_path();
    // Each round adds 29 characters, the separator included, until the path has at least 200.
    while (deep.native().size() < 200)
        deep /= "a-rather-long-directory-name";
    fs::create_directories(deep);
    make_file(deep / "FAR.ZIP", 1000);
    fs::current_path(deep);
    list_run run;
    run_list(&run, {"*.zip"});
    // Goes back up before the checks, so that the test does not end inside a directory that is to
    // be removed with dir.
    fs::current_path(dir.path);
    EXPECT_EQ(found_names(run), (std::vector<std::string>{"FAR.ZIP"}));
    EXPECT_FALSE(run.report.unreadable);
}

// nosub does not exist and PLAIN is a regular file, so neither can be searched, yet unreadable
// stays false: it is kept for directories that are there but refuse to be read. The repeated
// "*.zip" adds no second entry for A.ZIP.
TEST(file_list, a_missing_sub_directory_matches_nothing_quietly) {
    temp_dir dir;
    make_file("A.ZIP", 1);
    make_file("PLAIN", 1);
    list_run run;
    run_list(&run, {"*.zip", "nosub\\*.zip", "PLAIN\\*.zip", "*.zip"});
    EXPECT_EQ(found_names(run), (std::vector<std::string>{"A.ZIP"}));
    EXPECT_FALSE(run.report.unreadable);
}

// The directories are locked by the test and read by a user whom the lock
// stops (run_unprivileged), so these cases hold under root too.
TEST(file_list, reports_a_current_directory_that_cannot_be_read) {
    // A.ZIP is there to be found, so a count of 0 comes from the lock and not from an empty
    // directory. The other start values must still be set.
    temp_dir dir;
    make_file("A.ZIP", 1);
    chmod(".", 0);
    auto read_as_a_user = [] {
        list_run run;
        run_list(&run, {"*.zip"});
        EXPECT_EQ(run.total_files, 0);
        EXPECT_TRUE(run.report.unreadable);
        // unreadable_spec counts from 0, so this is the first spec, and the reason is the system's
        // own text for EACCES.
        EXPECT_EQ(run.report.unreadable_spec, 0);
        EXPECT_EQ(run.report.unreadable_reason, std::strerror(EACCES));
        expect_start_values(run);
    };
    EXPECT_TRUE(run_unprivileged(read_as_a_user));
    // Unlocked by its full path, because looking up "." needs search permission on the very
    // directory that was locked. Without this an ordinary user could not clear the directory away.
    chmod(dir.path.c_str(), 0700);
}

TEST(file_list, reports_an_unreadable_sub_directory_and_keeps_the_rest) {
    temp_dir dir;
    // Opens the top directory to other users, so that the unprivileged reader is stopped by
    // "locked" alone.
    chmod(".", 0755);
    make_file("A.ZIP", 1);
    fs::create_directory("locked");
    make_file("locked/B.ZIP", 1);
    chmod("locked", 0);
    auto read_as_a_user = [] {
        list_run run;
        run_list(&run, {"*.zip", "locked/*.zip"});
        EXPECT_EQ(found_names(run), (std::vector<std::string>{"A.ZIP"}));
        EXPECT_TRUE(run.report.unreadable);
        // Index 1 is the second spec. The first one's A.ZIP stays listed, so one refused directory
        // does not cost the files of the others.
        EXPECT_EQ(run.report.unreadable_spec, 1);
        EXPECT_EQ(run.report.unreadable_reason, std::strerror(EACCES));
    };
    EXPECT_TRUE(run_unprivileged(read_as_a_user));
    chmod("locked", 0700);
}

// Only the spec is rewritten: its backslashes become slashes, runs of separators shrink to one and
// leading ones are dropped. The directory is kept byte for byte, and an empty one gets no
// separator, so the result stays relative instead of starting at the root.
TEST(join_search_path, joins_with_exactly_one_separator) {
    struct join_case {
        const char* cwd;
        const char* spec;
        const char* joined;
    };
    const join_case cases[] = {
        {"/home/user", "*.zip", "/home/user/*.zip"},
        {"/", "*.zip", "/*.zip"},
        {"/home/user", "sub\\*.zip", "/home/user/sub/*.zip"},
        {"/home/user", "sub\\\\x//*.z", "/home/user/sub/x/*.z"},
        {"/home/user", "\\*.zip", "/home/user/*.zip"},
        {"/", "//sub/*.zip", "/sub/*.zip"},
        {"/home/user", "", "/home/user/"},
        {"/", "", "/"},
        {"/home/user", "sub\\", "/home/user/sub/"},
        {"/odd\\name", "*.zip", "/odd\\name/*.zip"},  // a "\" of a Unix name stays
        {"", "*.zip", "*.zip"},
        {"", "\\sub\\*.zip", "sub/*.zip"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        char search_path[path_buffer_size];
        join_search_path(search_path, c.cwd, c.spec);
        EXPECT_STREQ(search_path, c.joined) << "\"" << c.cwd << "\" + \"" << c.spec << "\"";
    }
}

// The joined path would take 300 + 1 + 12 = 313 characters and must be cut to the buffer. The
// length check also proves that it is terminated, and the 8 bytes of "#" behind the buffer reveal
// a write past its end.
TEST(join_search_path, never_writes_past_its_buffer) {
    std::string cwd(300, 'd');
    char search_path[path_buffer_size + 8];
    std::memset(search_path, '#', sizeof search_path);
    join_search_path(search_path, cwd.c_str(), "abcdefghijkl");
    EXPECT_EQ(std::strlen(search_path), static_cast<std::size_t>(path_buffer_size - 1));
    for (std::size_t i = path_buffer_size; i < sizeof search_path; ++i)
        EXPECT_EQ(search_path[i], '#') << i;
}

// The size passed includes the terminator: the path's length plus 1 just fits, and the bare length
// is one too small.
TEST(get_current_dir, fills_the_buffer_only_when_the_path_fits) {
    temp_dir dir;
    std::string expected = fs::current_path().native();
    std::vector<char> buffer(expected.size() + 8, '#');
    ASSERT_TRUE(get_current_dir(buffer.data(), static_cast<int>(expected.size() + 1)));
    EXPECT_EQ(std::string(buffer.data()), expected);

    // Refilled so that the failed call can be seen to leave the whole buffer untouched, with no
    // partial path in it.
    std::fill(buffer.begin(), buffer.end(), '#');
    EXPECT_FALSE(get_current_dir(buffer.data(), static_cast<int>(expected.size())));
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](char ch) { return ch == '#'; }));
}

}  // namespace
