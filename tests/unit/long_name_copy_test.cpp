// Long names on the drives: whole beside their aliases on an image, with
// exactly the root entries counted for them, as they are on a directory,
// and under their aliases alone with short names only.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "driver/catalogue.h"
#include "driver/diskette_pass.h"
#include "driver/plan_rows.h"
#include "medium_reader.h"
#include "mtools_figures.h"
#include "platform/dos/dos_pattern.h"
#include "platform/dos/long_names.h"
#include "platform/drives/drive.h"
#include "platform/drives/fat_image.h"
#include "platform/drives/fat_root_names.h"
#include "support/case_names.h"
#include "support/drive_env.h"
#include "support/run_tables.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Copies one file to drive 1 under the given name. The descriptor is opened and closed here,
// whether the copy succeeds or not. A source that cannot be opened is recorded as a failure
// without stopping the test; a refused copy is only returned, with its reason in error, as some
// tests want the refusal.
bool copy_in(const std::string& source_path, const std::string& name, drive_error* error,
             bool verify = true) {
    int source = open(source_path.c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(source, 0) << source_path;
    uint64_t copied = 0;
    bool ok = drive_copy_in(1, source, source_path.c_str(), name.c_str(), verify, &copied, error);
    close(source);
    return ok;
}

// The tests pair these names by index with the order of copying, so they assert the size first: a
// failed read is recorded but does not stop the caller, which may then hold an empty or partial
// list.
std::vector<fat_root_name> root_of(const std::string& image) {
    std::vector<fat_root_name> root;
    std::string error;
    EXPECT_TRUE(fat_read_root_names(image.c_str(), &root, &error)) << error;
    return root;
}

uint64_t free_root_entries(const std::string& image) {
    fat_space space{};
    std::string error;
    EXPECT_TRUE(fat_read_space(image.c_str(), &space, &error)) << error;
    return space.free_root_entries;
}

// Names of every kind a user's directory holds, each with its bytes.
const std::vector<std::string> ordinary_names = {
    "GAME1.ZIP",
    "doom-shareware-1.9.zip",
    "doom-shareware-2.0.zip",
    "Commander Keen 4.zip",
    "caf\xC3\xA9.zip",
    "one.must.fall.zip",
    "linux-1.0.tar.gz",
    "\xCE\x91\xCE\xB8\xCE\xAE\xCE\xBD\xCE\xB1 \xCF\x87\xCE\xAC\xCF\x81\xCF\x84\xCE\xB7\xCF\x82.zip",
    "\xF0\x9F\x98\x80 smile.zip",
    "a name of exactly twenty-six.zip",
};

// The tests use bare file names for the image and the source, so dir is declared before env:
// members are constructed in that order and destroyed in reverse, which keeps the directory there
// for as long as the drive settings.
class long_name_copy_test : public ::testing::Test {
protected:
    temp_dir dir;
    drive_env env{"disk.img"};

    void SetUp() override {
        // A skip in SetUp keeps the test body from running, but googletest still calls TearDown.
        if (!mtools_installed())
            GTEST_SKIP() << "mtools is not installed";
        drive_set_short_names(false);
    }
    // The setting belongs to no fixture object, so a test that turned short names on would
    // otherwise pass it to the next.
    void TearDown() override { drive_set_short_names(false); }

    // Starts a test from an empty file system: the old image goes first, the new one is formatted,
    // and only then is drive 1 configured.
    void blank_image(const char* format) {
        fs::remove("disk.img");
        make_image("disk.img", {"-f", format});
        drive_configure(1, nullptr);
    }
    // Copies each name with bytes of its own; returns the bytes by name.
    std::map<std::string, std::string> copy_all(const std::vector<std::string>& names) {
        std::map<std::string, std::string> bytes;
        for (size_t i = 0; i < names.size(); ++i) {
            // The name makes the content unique and the padding makes each file 300 bytes longer
            // than the padding before it, so a mix-up between two files shows in the bytes read
            // back.
            std::string content = "bytes of " + names[i] + std::string(i * 300, 'x');
            dir.write("source", content);
            drive_error error{};
            EXPECT_TRUE(copy_in("source", names[i], &error)) << names[i] << ": " << error.reason;
            bytes[names[i]] = content;
        }
        return bytes;
    }
};

TEST_F(long_name_copy_test, an_image_gets_each_name_whole_beside_its_alias) {
    blank_image("1440");
    std::map<std::string, std::string> bytes = copy_all(ordinary_names);
    std::vector<fat_root_name> root = root_of("disk.img");
    // The loop below takes ordinary_names[i] for root[i], so a wrong count must stop the test
    // here.
    ASSERT_EQ(root.size(), ordinary_names.size());
    // Holds the aliases of the earlier names only, as they stood on the disk when the next one was
    // copied. The two doom-shareware names depend on it: the first takes DOOM-S~1.ZIP, so the
    // second must get DOOM-S~2.ZIP.
    std::set<std::string> taken;
    int entries = 0;
    for (size_t i = 0; i < root.size(); ++i) {
        const std::string& name = ordinary_names[i];
        SCOPED_TRACE(name);
        std::string why;
        bool is_long = classify_name(name.c_str(), &why) == name_long;
        EXPECT_EQ(root[i].long_name, is_long ? name : "");
        // GAME1.ZIP is the one 8.3 name in the list and keeps its name, so a literal serves for
        // the short case.
        std::string alias = is_long ? short_alias(name, [&](const std::string& a) {
            return taken.count(a) > 0;
        })
                                    : "GAME1.ZIP";
        EXPECT_EQ(root[i].short_name, alias);
        EXPECT_EQ(root[i].entries, is_long ? long_name_entries(name) : 1);
        // The ten names take 27 entries: 1 for GAME1.ZIP, 2 each for the accented and the smile
        // name, 3 each for the six names of 16 to 22 characters, and 4 for the last, which has 32.
        // That leaves 197 of the 224.
        entries += root[i].entries;
        taken.insert(root[i].short_name);
        // Reading through the alias with mtools ties name, alias and bytes together without
        // relying on the reader under test.
        EXPECT_EQ(mtools_output({"mtype", "-i", "disk.img", "::" + root[i].short_name}), bytes[name]);
    }
    // Not one entry more than counted, not one left unused.
    EXPECT_EQ(free_root_entries("disk.img"), 224u - static_cast<uint64_t>(entries));
    // mtools reads the ASCII long names back as it wrote them.
    std::string listing = mtools_output({"mdir", "-i", "disk.img", "::"});
    EXPECT_NE(listing.find("doom-shareware-1.9.zip"), std::string::npos) << listing;
    EXPECT_NE(listing.find("Commander Keen 4.zip"), std::string::npos) << listing;
}

TEST_F(long_name_copy_test, the_image_stays_a_sound_file_system) {
    // fsck.fat comes with another package than mtools, so SetUp's check does not cover it.
    if (!mtools_program_found("fsck.fat"))
        GTEST_SKIP() << "dosfstools is not installed (no fsck.fat)";
    blank_image("1440");
    copy_all(ordinary_names);
    mtools_run run;
    // With -n the check changes nothing on the image, so an error is reported rather than
    // repaired.
    EXPECT_TRUE(run_mtools({"fsck.fat", "-n", "-V", "disk.img"}, true, nullptr, &run))
        << run.output << run.errors;
}

// 112 root entries: 26 names of two entries and 20 of three fill them to
// the last; the next file finds the root full.
TEST_F(long_name_copy_test, long_names_fill_the_root_of_a_720_kb_image_to_its_last_entry) {
    blank_image("720");
    std::vector<std::string> names;
    // Counting from 10 keeps every number at two digits, so all names of a group have the same
    // length and take the same number of entries.
    for (int i = 0; i < 26; ++i)
        names.push_back("file " + std::to_string(10 + i) + ".zip");  // 11 characters: 2 entries
    for (int i = 0; i < 20; ++i)
        names.push_back("caf\xC3\xA9 number " + std::to_string(10 + i) + ".zip");  // 18: 3 entries
    int counted = 0;
    for (const auto& name : names)
        counted += long_name_entries(name);
    // Checks the list itself before the image: 26 * 2 + 20 * 3 = 112. With any other sum the full
    // root expected below would prove nothing.
    ASSERT_EQ(counted, 112);
    // The padding of 46 files adds up to 310,500 bytes, well below the image's capacity, so the
    // root fills long before the data area.
    copy_all(names);
    EXPECT_EQ(free_root_entries("disk.img"), 0u);
    std::vector<fat_root_name> root = root_of("disk.img");
    ASSERT_EQ(root.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(root[i].long_name, names[i]);
    dir.write("source", "one more");
    drive_error error{};
    // An 8.3 name needs a single entry, the least a file can take, so this refusal shows that none
    // is left.
    EXPECT_FALSE(copy_in("source", "LAST.ZIP", &error));
    EXPECT_EQ(error.kind, drive_error_disk_full) << error.reason;
}

// The choice for a diskette counts the same entries: of 47 files of one
// cluster that take 114, 46 go, the most that fit the 112, and of the
// ways to leave one out the one with the fewest entries: a name of three
// waits, and the 46 take 111.
TEST(long_name_choice, counts_the_root_entries_each_name_takes) {
    run_tables t;
    int16 total = 47;
    // The tables count from 1; element 0 of file_index and of copy_list holds the number of
    // elements that follow.
    for (int e = 1; e <= total; ++e) {
        std::snprintf(t.filelist[e].filename, sizeof t.filelist[e].filename, "F%d", e);
        t.filelist[e].filesize = 100 + e;
        t.filelist[e].clusters = 1;
        std::string name = "long name " + std::to_string(e);
        std::snprintf(t.file_origin[e].long_name, sizeof t.file_origin[e].long_name, "%s", name.c_str());
        // 27 names of two entries and 20 of three make 54 + 60 = 114. Leaving out a name of two
        // would give 112, which also fits, so the sum of 111 tells which kind was left out.
        t.file_origin[e].root_entries = static_cast<int16>(e <= 27 ? 2 : 3);
        t.file_index[e] = static_cast<int16>(e);
    }
    t.file_index[0] = total;
    // 47 files of one cluster are far from filling 713, so the root entries alone limit the
    // choice.
    t.misc_data[disk_clusters] = t.misc_data[free_clusters] = 713;
    t.misc_data[cluster_bytes] = 1024;
    t.misc_data[scan_position] = total;
    t.misc_data[files_left] = total;
    t.misc_data[low_position] = 1;
    t.misc_data[free_entries] = 112;
    choose_files(t.file_index, t.filelist, t.file_origin, t.misc_data, t.copy_list);
    int entries = 0;
    // copy_list holds positions in file_index, and file_index holds the file numbers, so the
    // entries are reached through both.
    for (int k = 1; k <= t.copy_list[0]; ++k)
        entries += t.file_origin[t.file_index[t.copy_list[k]]].root_entries;
    EXPECT_EQ(t.copy_list[0], 46);
    EXPECT_EQ(entries, 111);
}

TEST_F(long_name_copy_test, a_name_replaces_its_namesake_from_before_this_diskette) {
    blank_image("1440");
    copy_all({"caf\xC3\xA9.zip", "Commander Keen 4.zip"});
    drive_next_diskette(1);  // the same image again, as a diskette put back
    dir.write("source", "new bytes");
    drive_error error{};
    // Differs from the stored name only in case, the accented letter included. Without the change
    // of diskette above, the name would count as put there by this run and be refused, as the next
    // test shows.
    ASSERT_TRUE(copy_in("source", "CAF\xC3\x89.ZIP", &error)) << error.reason;
    ASSERT_TRUE(copy_in("source", "commander keen 4.zip", &error)) << error.reason;
    std::vector<fat_root_name> root = root_of("disk.img");
    ASSERT_EQ(root.size(), 2u);
    for (const auto& entry : root)
        EXPECT_EQ(mtools_output({"mtype", "-i", "disk.img", "::" + entry.short_name}), "new bytes");
    // Compared as a set, since the order in which replaced files stand in the root is not part of
    // the rule. The new spelling must have taken the place of the old.
    std::set<std::string> names = {root[0].long_name, root[1].long_name};
    EXPECT_EQ(names, (std::set<std::string>{"CAF\xC3\x89.ZIP", "commander keen 4.zip"}));
}

// mcopy would replace a file whose alias an 8.3 name equals; one that this
// run put there is kept, and the 8.3 file waits for another diskette.
TEST_F(long_name_copy_test, an_8_3_name_never_replaces_a_file_by_its_alias) {
    blank_image("1440");
    copy_all({"doom-shareware-1.9.zip"});
    dir.write("source", "other");
    drive_error error{};
    // DOOM-S~1.ZIP is the alias that the long name received, so the two clash although the names
    // as typed differ.
    EXPECT_FALSE(copy_in("source", "DOOM-S~1.ZIP", &error));
    EXPECT_EQ(error.kind, drive_error_name_taken);
    std::vector<fat_root_name> root = root_of("disk.img");
    // A refused copy must leave the root as it was, with the first file still under its long name.
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].long_name, "doom-shareware-1.9.zip");
    // And the other way round: a long name whose file this run put there.
    EXPECT_FALSE(copy_in("source", "DOOM-shareware-1.9.ZIP", &error));
    EXPECT_EQ(error.kind, drive_error_name_taken);
}

TEST_F(long_name_copy_test, with_short_names_only_an_image_gets_the_aliases_alone) {
    blank_image("1440");
    dir.write("source", "there before");
    drive_error error{};
    // Puts a file on the diskette whose own name is the first alias the doom names would get. The
    // change of diskette then makes it a file from before.
    ASSERT_TRUE(copy_in("source", "DOOM-S~1.ZIP", &error)) << error.reason;
    drive_next_diskette(1);
    drive_set_short_names(true);
    std::vector<std::string> names = {"doom-shareware-1.9.zip", "doom-shareware-2.0.zip",
                                      "caf\xC3\xA9.zip", "one.must.fall.zip", "GAME1.ZIP"};
    std::vector<std::string> stored;
    for (const auto& name : names) {
        // Each file holds its own name, so the bytes read back below tell which source an alias
        // belongs to.
        dir.write("source", name);
        ASSERT_TRUE(copy_in("source", name, &error)) << name << ": " << error.reason;
        // Asked after each copy, because the answer is about the latest one.
        stored.push_back(drive_stored_name(1));
    }
    EXPECT_EQ(stored, (std::vector<std::string>{"DOOM-S~2.ZIP", "DOOM-S~3.ZIP", "CAF_~1.ZIP",
                                                "ONEMUS~1.ZIP", "GAME1.ZIP"}));
    std::vector<fat_root_name> root = root_of("disk.img");
    // The file from before and the five new ones, each with one entry and no long name, leave 218
    // of the 224 free.
    ASSERT_EQ(root.size(), 6u);
    for (const auto& entry : root) {
        EXPECT_EQ(entry.long_name, "") << entry.short_name;
        EXPECT_EQ(entry.entries, 1) << entry.short_name;
    }
    EXPECT_EQ(free_root_entries("disk.img"), 224u - 6u);
    EXPECT_EQ(mtools_output({"mtype", "-i", "disk.img", "::DOOM-S~1.ZIP"}), "there before");
    EXPECT_EQ(mtools_output({"mtype", "-i", "disk.img", "::CAF_~1.ZIP"}), "caf\xC3\xA9.zip");
}

TEST_F(long_name_copy_test, a_directory_gets_the_name_as_it_is_or_with_short_names_its_alias) {
    fs::create_directory("floppy");
    // Takes the place of the fixture's image for the rest of this test, so it is made only once
    // the directory exists.
    drive_env on_directory{"floppy"};
    copy_all({"Commander Keen 4.zip", "caf\xC3\xA9.zip"});
    EXPECT_TRUE(fs::exists("floppy/Commander Keen 4.zip"));
    EXPECT_TRUE(fs::exists("floppy/caf\xC3\xA9.zip"));
    EXPECT_EQ(drive_stored_name(1), "caf\xC3\xA9.zip");
    drive_next_diskette(1);
    drive_set_short_names(true);
    // Written past the drive, so the alias search has to find it in the directory itself. It must
    // step on to ~2 and leave this file alone.
    dir.write("floppy/DOOM-S~1.ZIP", "there before");
    copy_all({"doom-shareware-1.9.zip"});
    EXPECT_EQ(drive_stored_name(1), "DOOM-S~2.ZIP");
    EXPECT_EQ(read_file("floppy/DOOM-S~1.ZIP"), "there before");
    EXPECT_TRUE(fs::exists("floppy/DOOM-S~2.ZIP"));
}

}  // namespace

namespace {

// An mcopy first on PATH that writes every file under a name the real one
// mangles: an 8.3 entry with a NUL in it behind long entries of another
// checksum, which no mtools program can name again.
std::string mangling_mcopy(const fs::path& bin) {
    std::string real;
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    for (size_t start = 0; real.empty() && start <= path.size();) {
        size_t end = std::min(path.find(':', start), path.size());
        std::string candidate = path.substr(start, end - start) + "/mcopy";
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            real = candidate;
        start = end + 1;
    }
    fs::create_directories(bin);
    std::ofstream(bin / "mcopy") << "#!/bin/sh\n"
                                    "n=$#; i=1\n"
                                    "for a do [ $i -lt $n ] && set -- \"$@\" \"$a\"; i=$((i+1)); done\n"
                                    "shift $n\n"
                                    "exec '" << real << "' \"$@\" '::abcdefg~hij.zip'\n";
    fs::permissions(bin / "mcopy", fs::perms::owner_all);
    return bin.string() + ":" + path;
}

// Whatever mcopy leaves instead of the name it was given, the copy fails
// as the name's (another diskette would fare no better), and the image is
// as it was: the files before it, sound, with nothing of this one.
TEST_F(long_name_copy_test, a_name_mcopy_writes_otherwise_fails_as_the_names_and_leaves_nothing) {
    blank_image("1440");
    copy_all({"GAME1.ZIP", "doom-shareware-1.9.zip"});
    uint64_t entries_before = free_root_entries("disk.img");
    drive_environment kept;  // PATH comes back
    kept.set("VELMORA_DRIVE_A", "disk.img");
    kept.set("PATH", mangling_mcopy(dir.path / "bin"));
    for (const char* name : {"Commander Keen 4.zip", "caf\xC3\xA9.zip"}) {
        SCOPED_TRACE(name);
        dir.write("source", name);
        drive_error error{};
        EXPECT_FALSE(copy_in("source", name, &error));
        EXPECT_EQ(error.kind, drive_error_bad_name) << error.reason;
        EXPECT_EQ(error.reason, std::string("mcopy wrote no long name for ") + name);
        std::vector<fat_root_name> root = root_of("disk.img");
        ASSERT_EQ(root.size(), 2u);
        EXPECT_EQ(root[1].long_name, "doom-shareware-1.9.zip");
        EXPECT_EQ(free_root_entries("disk.img"), entries_before);
        if (fsck_installed()) {
            EXPECT_TRUE(fsck_clean("disk.img"));
        }
    }
}

// Names that mtools 4.0.32 writes wrongly when given them as they are (an
// alias base ending in "~"), names that look like aliases, names at the
// length limit and names no diskette holds, each copied onto a blank
// 1.44 MB image after the names `before`: a name is stored whole beside
// the alias predicted for it, an 8.3 name as it is, and a name refused
// leaves nothing; the image stays sound for fsck.fat either way.
struct hostile_name_case {
    const char* name;
    std::string file;
    std::vector<std::string> before;
    const char* stored;   // its name on the image; "" when it is refused
    const char* refused;  // what the reason says then
};

void PrintTo(const hostile_name_case& c, std::ostream* out) {
    *out << c.name;
}

class hostile_name_test : public ::testing::TestWithParam<hostile_name_case> {
protected:
    temp_dir dir;
    drive_env env{"disk.img"};

    void SetUp() override {
        if (!mtools_installed())
            GTEST_SKIP() << "mtools is not installed";
        drive_set_short_names(false);
        make_image("disk.img", {"-f", "1440"});
        drive_configure(1, nullptr);
    }
};

TEST_P(hostile_name_test, is_stored_whole_or_refused_and_the_image_stays_sound) {
    const hostile_name_case& c = GetParam();
    std::set<std::string> taken;
    drive_error error{};
    for (const auto& name : c.before) {
        dir.write("source", "before: " + name);
        ASSERT_TRUE(copy_in("source", name, &error)) << name << ": " << error.reason;
        taken.insert(drive_stored_name(1));
    }
    dir.write("source", "bytes of " + c.file);
    bool copied = copy_in("source", c.file, &error);
    std::vector<fat_root_name> root = root_of("disk.img");
    if (c.stored[0] == '\0') {
        EXPECT_FALSE(copied);
        EXPECT_EQ(error.kind, drive_error_bad_name);
        EXPECT_NE(error.reason.find(c.refused), std::string::npos) << error.reason;
        EXPECT_EQ(root.size(), c.before.size());
    } else {
        ASSERT_TRUE(copied) << error.reason;
        ASSERT_EQ(root.size(), c.before.size() + 1);
        const fat_root_name& entry = root.back();
        std::string why;
        bool is_long = classify_name(c.file.c_str(), &why) == name_long;
        EXPECT_EQ(entry.short_name, c.stored);
        EXPECT_EQ(drive_stored_name(1), c.stored);
        EXPECT_EQ(entry.long_name, is_long ? c.file : "");
        EXPECT_EQ(entry.entries, is_long ? long_name_entries(c.file) : 1);
        if (is_long) {
            EXPECT_EQ(short_alias(c.file, [&](const std::string& a) { return taken.count(a) > 0; }),
                      c.stored)
                << "the plan would give it another alias";
        }
        EXPECT_EQ(mtools_output({"mtype", "-i", "disk.img", "::" + entry.short_name}),
                  "bytes of " + c.file);
    }
    if (fsck_installed()) {
        EXPECT_TRUE(fsck_clean("disk.img"));
    }
}

const hostile_name_case hostile_names[] = {
    {"a tilde 8th", "backup2~old.zip", {}, "BACKUP~1.ZIP", ""},
    {"a tilde 8th of a longer base", "abcdefg~hij.zip", {}, "ABCDEF~1.ZIP", ""},
    {"a tilde 7th before a blank", "abcdef~ x.zip", {}, "ABCDEF~1.ZIP", ""},
    {"a tilde 9th", "abcdefgh~ij.zip", {}, "ABCDEF~1.ZIP", ""},
    {"a tilde before the dot", "abc~ .zip", {}, "ABC_~1.ZIP", ""},
    {"a tilde after leading dots", "..abc~.zip", {}, "ABC_~1.ZIP", ""},
    {"tildes and blanks", "~~~ ~.zip", {}, "____~1.ZIP", ""},
    {"a tilde after a leading blank", " ~.zip", {}, "_~1.ZIP", ""},
    {"a tilde the stand-in puts 8th", "X\xC3\xBCX__X]~abc.zip", {}, "X_X__X~1.ZIP", ""},
    {"a tilde with digits after it", "abcdef~9 x.zip", {}, "ABCDEF~9.ZIP", ""},
    {"an 8 3 name with a tilde 8th", "abcdefg~.zip", {}, "ABCDEFG~.ZIP", ""},
    {"an 8 3 name with an apostrophe", "IT'S.ZIP", {}, "IT_S~1.ZIP", ""},
    {"an apostrophe before a tilde", "AB'~.ZIP", {}, "AB__~1.ZIP", ""},
    {"an alias in lower case before a long name", "abcdefghij.zip", {"abcdef~1.zip"},
     "ABCDEF~2.ZIP", ""},
    {"two that one alias would fit", "backup2~new.zip", {"backup2~old.zip"}, "BACKUP~2.ZIP", ""},
    {"255 characters", std::string(251, 'b') + ".zip", {}, "BBBBBB~1.ZIP", ""},
    {"255 characters with a tilde 8th", "abcdefg~" + std::string(243, 'c') + ".zip", {},
     "ABCDEF~1.ZIP", ""},
    {"U FFFF", "a\xEF\xBF\xBF" "b.zip", {}, "", "holds the non-character U+FFFF"},
    {"a trailing dot", "name.zip.", {}, "", "ends in a dot or a blank"},
    {"a trailing blank", "name.zip ", {}, "", "ends in a dot or a blank"},
    {"256 characters", std::string(252, 'b') + ".zip", {}, "", "is longer than 255 characters"},
};

INSTANTIATE_TEST_SUITE_P(names, hostile_name_test, ::testing::ValuesIn(hostile_names),
                         case_named());

}  // namespace

namespace {

// Byte 12 of the root's 8.3 entry of `alias` ("README.TXT"): its
// lower-case flags, 0x08 for the name and 0x10 for the extension; -1 when
// no entry has that name.
int case_flags(const std::string& image, const std::string& alias) {
    std::string bytes = read_file(image);
    auto number = [&](size_t at) {
        return static_cast<size_t>(static_cast<unsigned char>(bytes[at])) |
               static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    };
    size_t sector = number(11);
    size_t root = sector * (number(14) + static_cast<unsigned char>(bytes[16]) * number(22));
    size_t dot = alias.find('.');
    std::string wanted = alias.substr(0, dot);
    wanted.resize(8, ' ');
    wanted += dot == std::string::npos ? "" : alias.substr(dot + 1);
    wanted.resize(11, ' ');
    for (size_t at = root; at + 32 <= root + number(17) * 32 && at + 32 <= bytes.size(); at += 32)
        if (bytes[at + 11] != 0x0F && bytes.compare(at, 11, wanted) == 0)
            return static_cast<unsigned char>(bytes[at + 12]);
    return -1;
}

// An 8.3 name onto a 1.44 MB image: a part wholly in small letters keeps
// its case by the entry's lower-case flags in that one entry, a name of
// mixed case by a long entry beside its capitals, and with short names
// only such a name goes on in capitals alone. mtools reads each back as
// the run's catalogue says it is; the image stays sound.
struct case_kept_case {
    const char* name;
    const char* file;
    bool short_only;
    const char* read_back;  // what mdir shows
    const char* alias;      // the 8.3 entry's name
    int flags;              // its byte 12
    int entries;            // root entries the file takes
};

void PrintTo(const case_kept_case& c, std::ostream* out) {
    *out << c.name;
}

class case_kept_test : public ::testing::TestWithParam<case_kept_case> {
protected:
    temp_dir dir;
    drive_env env{"disk.img"};

    void SetUp() override {
        if (!mtools_installed())
            GTEST_SKIP() << "mtools is not installed";
        drive_set_short_names(GetParam().short_only);
        make_image("disk.img", {"-f", "1440"});
        drive_configure(1, nullptr);
    }
    void TearDown() override { drive_set_short_names(false); }
};

TEST_P(case_kept_test, an_8_3_name_comes_back_in_its_own_case) {
    const case_kept_case& c = GetParam();
    dir.write("source", std::string("bytes of ") + c.file);
    drive_error error{};
    ASSERT_TRUE(copy_in("source", c.file, &error)) << error.reason;
    EXPECT_EQ(drive_stored_name(1), c.alias);
    EXPECT_EQ(medium_names(1), std::vector<std::string>{c.read_back});
    std::vector<fat_root_name> root = root_of("disk.img");
    ASSERT_EQ(root.size(), 1u);
    EXPECT_EQ(root[0].short_name, c.alias);
    EXPECT_EQ(root[0].entries, c.entries);
    EXPECT_EQ(free_root_entries("disk.img"), 224u - static_cast<unsigned>(c.entries));
    EXPECT_EQ(case_flags("disk.img", c.alias), c.flags);
    EXPECT_EQ(mtools_output({"mtype", "-i", "disk.img", "::" + std::string(c.read_back)}),
              std::string("bytes of ") + c.file);
    FILE_INFO file{};
    std::snprintf(file.filename, sizeof file.filename, "%s", c.file);
    FILE_ORIGIN origin{};
    std::string path, name, alias;
    catalogue_file_names(&file, &origin, drive_stored_name(1), c.short_only, &path, &name, &alias);
    EXPECT_EQ(name, c.read_back) << "the catalogue's name column";
    EXPECT_EQ(alias, c.alias);
    if (fsck_installed()) {
        EXPECT_TRUE(fsck_clean("disk.img"));
    }
}

const case_kept_case case_kept_cases[] = {
    {"small letters", "readme.txt", false, "readme.txt", "README.TXT", 0x18, 1},
    {"a small name and a capital extension", "lower.TXT", false, "lower.TXT", "LOWER.TXT", 0x08, 1},
    {"a capital name and a small extension", "UP.txt", false, "UP.txt", "UP.TXT", 0x10, 1},
    {"small letters and no extension", "abc~", false, "abc~", "ABC~", 0x08, 1},
    {"capitals", "README.TXT", false, "README.TXT", "README.TXT", 0x00, 1},
    {"mixed case", "Makefile", false, "Makefile", "MAKEFILE", 0x00, 2},
    {"a mixed case name and a small extension", "Xcode.rst", false, "Xcode.rst", "XCODE.RST", 0x00, 2},
    {"a mixed case extension", "a.Txt", false, "a.Txt", "A.TXT", 0x00, 2},
    {"small letters under short names", "readme.txt", true, "readme.txt", "README.TXT", 0x18, 1},
    {"mixed case under short names", "Makefile", true, "MAKEFILE", "MAKEFILE", 0x00, 1},
    {"a mixed case extension under short names", "a.Txt", true, "A.TXT", "A.TXT", 0x00, 1},
};

INSTANTIATE_TEST_SUITE_P(names, case_kept_test, ::testing::ValuesIn(case_kept_cases),
                         case_named());

}  // namespace

namespace {

// One diskette's files as the plan's tables hold them, for predicted_aliases.
struct diskette_tables {
    FILE_INFO filelist[table_size]{};
    FILE_ORIGIN file_origin[table_size]{};
    int16 file_index[table_size]{};
    int16 copy_list[table_size]{};

    explicit diskette_tables(const std::vector<std::string>& names) {
        for (size_t i = 0; i < names.size(); ++i) {
            int16 entry = static_cast<int16>(i + 1);
            std::string why;
            if (classify_name(names[i].c_str(), &why) == name_long)
                std::snprintf(file_origin[entry].long_name, sizeof file_origin[entry].long_name,
                              "%s", names[i].c_str());
            else
                std::snprintf(filelist[entry].filename, sizeof filelist[entry].filename, "%s",
                              names[i].c_str());
            file_index[entry] = entry;
            copy_list[entry] = entry;
        }
        copy_list[0] = static_cast<int16>(names.size());
    }
};

// With short names only, an alias is unique across the set: it takes no
// name that an earlier diskette of the set holds (velmora.cat's, given to
// the drive) nor one this run gave on an earlier diskette, on an image and
// on a directory alike, and the plan predicts the alias the run gives.
struct set_alias_case {
    const char* name;
    std::vector<std::string> held;     // the names the catalogue lists
    std::vector<std::string> earlier;  // copied onto the run's first diskette
    std::string file;                  // copied onto its second
    const char* alias;
};

const set_alias_case set_alias_cases[] = {
    {"the first of its alias", {}, {}, "libboost-one.deb", "LIBBOO~1.DEB"},
    {"an earlier diskette of the run holds the first", {}, {"libboost-one.deb"},
     "libboost-two.deb", "LIBBOO~2.DEB"},
    {"the catalogue lists the first two in any case", {"LIBBOO~1.DEB", "libboo~2.deb"}, {},
     "libboost-three.deb", "LIBBOO~3.DEB"},
    {"an 8.3 name of the set is the first", {}, {"LIBBOO~1.DEB"}, "libboost-one.deb",
     "LIBBOO~2.DEB"},
    {"the catalogue and the run together", {"LIBBOO~1.DEB"}, {"libboost-two.deb"},
     "libboost-three.deb", "LIBBOO~3.DEB"},
    {"names of other aliases leave it be", {"CHANGE~1.GZ"}, {"changelog.gz"}, "libboost-one.deb",
     "LIBBOO~1.DEB"},
};

class set_alias_test : public ::testing::TestWithParam<set_alias_case> {
protected:
    temp_dir dir;

    void SetUp() override {
        if (!mtools_installed())
            GTEST_SKIP() << "mtools is not installed";
        drive_set_short_names(true);
    }
    void TearDown() override {
        drive_set_short_names(false);
        drive_set_names_held({});
    }

    // Each diskette a blank one: an image made anew or an emptied directory.
    void blank(bool on_directory) {
        fs::remove("disk.img");
        fs::remove_all("floppy");
        if (on_directory)
            fs::create_directory("floppy");
        else
            make_image("disk.img", {"-f", "1440"});
        drive_configure(1, nullptr);
    }
    std::string copied(const std::string& name) {
        dir.write("source", "bytes of " + name);
        drive_error error{};
        EXPECT_TRUE(copy_in("source", name, &error)) << name << ": " << error.reason;
        return drive_stored_name(1);
    }
};

TEST_P(set_alias_test, an_alias_takes_no_name_of_the_set) {
    const set_alias_case& c = GetParam();
    std::set<std::string> planned;
    for (const auto& name : c.held)
        planned.insert(folded_name(name));
    diskette_tables first(c.earlier), second({c.file});
    predicted_aliases(first.copy_list, first.file_index, first.filelist, first.file_origin, &planned);
    std::string predicted = predicted_aliases(second.copy_list, second.file_index, second.filelist,
                                              second.file_origin, &planned)[1];
    EXPECT_EQ(predicted, c.alias) << "the plan's alias";
    for (bool on_directory : {false, true}) {
        SCOPED_TRACE(on_directory ? "a directory" : "an image");
        drive_env env{on_directory ? "floppy" : "disk.img"};
        drive_set_names_held(c.held);
        blank(on_directory);
        for (const auto& name : c.earlier)
            copied(name);
        drive_next_diskette(1);
        blank(on_directory);
        EXPECT_EQ(copied(c.file), c.alias);
    }
}

void PrintTo(const set_alias_case& c, std::ostream* out) {
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(sets, set_alias_test, ::testing::ValuesIn(set_alias_cases),
                         case_named());

}  // namespace
