#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "fitting/func.h"
#include "medium_reader.h"
#include "mtools_figures.h"
#include "platform/drives/drive.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Indexed by drive number, which starts at 1; the empty string fills place 0, so that A is 1 and B
// is 2.
const char* const drive_variables[] = {"", "VELMORA_DRIVE_A", "VELMORA_DRIVE_B"};

// Seven is odd, so 256 bytes in a row run through all byte values, and i / 256 shifts the pattern
// from one such block to the next: byte 0 is 0, byte 256 is (1792 + 1) & 0xFF = 1 and byte 512 is
// 2. Neighbouring blocks that are lost, doubled or exchanged therefore show up as a difference.
// The pattern repeats after 65536 bytes.
std::string binary_content(size_t size) {
    std::string content;
    for (size_t i = 0; content.size() < size; ++i)
        content += static_cast<char>((i * 7 + i / 256) & 0xFF);  // 0x1A and NULs too
    return content;
}

// Entries of any kind are returned, directories, links and temporary files included, so comparing
// the set also shows that nothing was left over.
std::set<std::string> files_in(const fs::path& directory) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.insert(entry.path().filename().string());
    return names;
}

std::string file_content(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The check takes no argument, so its count stands at file level; a test sets it before it
// installs the check.
int polls_left = 0;
// Counts down and asks for an interruption once the count is used up: with polls_left at 3 the
// calls see 2, 1 and 0 and return false, and the fourth sees -1 and returns true. From then on it
// stays true until the count is set again.
bool interrupt_after_polls() {
    return --polls_left < 0;
}

// Changes the source under a directory copy once the copy is whole on the
// medium (still under its temporary name), so that only the read back can
// notice. Never asks for an interruption.
fs::path watched_directory, changing_source;
size_t whole_size = 0;
bool source_changed = false;
bool change_source_once_copied() {
    if (source_changed)
        return false;
    for (const auto& entry : fs::directory_iterator(watched_directory)) {
        std::string name = entry.path().filename().string();
        // The temporary name is ~VM, five more characters and .TMP, 12 in all. The size test waits
        // for the last byte: a change made earlier could be copied along with the rest, and source
        // and copy would agree again.
        if (name.rfind("~VM", 0) == 0 && name.size() == 12 && name.ends_with(".TMP") &&
            entry.file_size() == whole_size) {
            // Opened for both reading and writing, the file keeps its contents; out alone would
            // empty it first.
            std::fstream source(changing_source, std::ios::in | std::ios::out | std::ios::binary);
            source.seekp(1000);
            // Byte 1000 of the pattern is (7000 + 3) & 0xFF = 0x5B, so '#', which is 0x23, is a
            // real change, and the length stays the same.
            source.put('#');
            source_changed = true;
        }
    }
    return false;
}

// Puts another program's PAYLOAD on the directory once the copy is whole
// under its temporary name, just before it would be given its name.
bool namesake_put = false;
bool put_namesake_once_copied() {
    if (namesake_put)
        return false;
    for (const auto& entry : fs::directory_iterator(watched_directory)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("~VM", 0) == 0 && entry.file_size() == whole_size) {
            std::ofstream(watched_directory / "PAYLOAD") << "another program's";
            namesake_put = true;
        }
    }
    return false;
}

// The drive copies from an open file; the tests name theirs.
bool copy_in(int drive, const char* source_path, const char* name, bool verify,
             drive_error* error) {
    // O_CLOEXEC keeps the descriptor from programs started during the copy, such as mcopy.
    int source = open(source_path, O_RDONLY | O_CLOEXEC);
    // ASSERT_GE would need a function returning void; after a failed open the call goes on with
    // -1.
    EXPECT_GE(source, 0) << source_path;
    uint64_t copied = 0;
    bool ok = drive_copy_in(drive, source, source_path, name, verify, &copied, error);
    close(source);
    return ok;
}

// Fixture with a directory object of its own for each test and helpers that turn a setting into a
// configured drive. Settings such as floppy or disk.img are relative paths, so the helpers count
// on the test's directory being the current one.
class drive_test : public ::testing::Test {
protected:
    temp_dir dir;
    drive_environment environment;

    void SetUp() override {
        // Drive settings and the check belong to the process, not to the fixture. Configuring both
        // drives here, before a test sets its own variables, drops what the test before left; the
        // reason for a failure is of no interest, hence the null error.
        set_drive_interrupt_check(nullptr);
        drive_configure(1, nullptr);
        drive_configure(2, nullptr);
    }
    void TearDown() override { set_drive_interrupt_check(nullptr); }

    // The variable must be set before drive_configure, which reads it. ASSERT_TRUE leaves this
    // helper alone, not the test that called it, so the steps after it still run and may fail in
    // their turn.
    void use(int drive, const std::string& value) {
        environment.set(drive_variables[drive], value);
        std::string error;
        ASSERT_TRUE(drive_configure(drive, &error)) << error;
    }

    // After a failure the test goes on with whatever the struct holds, since EXPECT_TRUE only
    // records the error; it is zeroed first so that the figures are not left undefined.
    drive_space_info space_of(int drive) {
        drive_space_info space{};
        std::string error;
        EXPECT_TRUE(drive_space(drive, &space, &error)) << error;
        return space;
    }

    std::vector<std::string> listing(int drive) { return medium_names(drive); }

    // A drive of the given medium, made in the test's directory.
    void use_medium(int drive, drive_medium medium) {
        // Neither branch removes what is there: a test that asks for the same medium again deletes
        // floppy and disk.img beforehand, to start with an empty one.
        if (medium == medium_directory) {
            fs::create_directory(dir.path / "floppy");
            use(drive, "floppy");
        } else {
            make_image("disk.img", {"-f", "1440"});
            use(drive, "disk.img");
        }
    }
};

struct floppy_format {
    int kilobytes;
    uint64_t cluster_bytes;
    uint64_t root_entries;  // mformat's figure for the format
};

TEST_F(drive_test, space_of_each_floppy_format_matches_mtools) {
    SKIP_WITHOUT_MTOOLS();
    const floppy_format formats[] = {
        {360, 1024, 112}, {720, 1024, 112}, {1200, 512, 224}, {1440, 512, 224}, {2880, 1024, 240}};
    // No cluster size in the table divides 3000, so the last cluster of the copy is partly filled
    // and the rounding is tested.
    const size_t file_size = 3000;
    dir.write("payload", binary_content(file_size));
    for (const auto& f : formats) {
        SCOPED_TRACE(f.kilobytes);
        std::string image = "f" + std::to_string(f.kilobytes) + ".img";
        make_image(image, {"-f", std::to_string(f.kilobytes)});
        use(1, image);
        drive_space_info blank = space_of(1);
        uint64_t cluster = blank.sectors_per_cluster * blank.bytes_per_sector;
        EXPECT_EQ(cluster, mtools_cluster_bytes(image));
        EXPECT_EQ(cluster, f.cluster_bytes);
        // On a blank diskette every data cluster is free, so mtools' free
        // bytes give its count of clusters too.
        EXPECT_EQ(blank.total_clusters * cluster, mtools_free_bytes(image));
        EXPECT_EQ(blank.available_clusters, blank.total_clusters);
        EXPECT_EQ(blank.free_root_entries, f.root_entries);
        EXPECT_EQ(blank.root_files, 0u);

        drive_error error{};
        ASSERT_TRUE(copy_in(1, "payload", "PAYLOAD", false, &error)) << error.reason;
        drive_space_info used = space_of(1);
        // Rounds up: (3000 + 511) / 512 is 6 and (3000 + 1023) / 1024 is 3, where plain division
        // would give 5 and 2.
        uint64_t file_clusters = (file_size + cluster - 1) / cluster;
        EXPECT_EQ(used.available_clusters, blank.available_clusters - file_clusters);
        EXPECT_EQ(used.available_clusters * cluster, mtools_free_bytes(image));
        EXPECT_EQ(used.total_clusters, blank.total_clusters);
        EXPECT_EQ(used.free_root_entries, f.root_entries - 1) << "the copy took one entry";
        EXPECT_EQ(used.root_files, 1u);

        // get_floppy answers through 16-bit slots: drive_letter goes in, the figures come out, and
        // 1 means success. Its results must agree with those of drive_space for the same image.
        int16 misc_data[misc_slot_count] = {};
        misc_data[drive_letter] = 'A';
        EXPECT_EQ(get_floppy(misc_data), 1) << floppy_error();
        EXPECT_EQ(misc_data[disk_clusters], static_cast<int16>(used.total_clusters));
        EXPECT_EQ(misc_data[free_clusters], static_cast<int16>(used.available_clusters));
        EXPECT_EQ(misc_data[cluster_bytes], static_cast<int16>(cluster));
        EXPECT_EQ(misc_data[free_entries], static_cast<int16>(f.root_entries - 1));
    }
}

// disk02 holds a file of an earlier run (a 720 KB image: one that holds
// files is passed over whatever its format), disk03 is an empty 360 KB
// image made beforehand, the others are made by the run in its 360 KB
// format, each once a file is copied onto it.
TEST_F(drive_test, an_image_set_makes_new_images_uses_empty_ones_and_passes_over_full_ones) {
    SKIP_WITHOUT_MTOOLS();
    fs::create_directory(dir.path / "set");
    make_image("set/disk02.img", {"-f", "720"});
    make_image("set/disk03.img", {"-f", "360"});
    dir.write("old.txt", "written before the run");
    mtools_output({"mcopy", "-i", "set/disk02.img", "old.txt", "::OLD.TXT"});
    const std::string disk02_before = file_content(dir.path / "set/disk02.img");
    environment.set("VELMORA_FORMAT", "360");
    use(1, "set/disk%02d.img");

    drive_next_diskette(1);
    EXPECT_EQ(drive_describe(1), "A: (set/disk01.img)");
    drive_space_info first = space_of(1);
    EXPECT_EQ(first.total_clusters, 354u) << "the figures of a blank 360 KB image";
    EXPECT_EQ(first.available_clusters, 354u);
    EXPECT_FALSE(fs::exists(dir.path / "set/disk01.img")) << "measured, not made";
    // An image that got nothing is the next diskette again: no blank
    // images are left behind.
    drive_next_diskette(1);
    EXPECT_EQ(drive_describe(1), "A: (set/disk01.img)");
    drive_error error{};
    ASSERT_TRUE(copy_in(1, "old.txt", "OLD.TXT", false, &error)) << error.reason;
    EXPECT_EQ(fs::file_size(dir.path / "set/disk01.img"), 368640u) << "a 360 KB image";
    EXPECT_EQ((first.total_clusters - 1) * 1024, mtools_free_bytes("set/disk01.img"));
    std::string passed_first, passed_last;
    EXPECT_FALSE(drive_passed_images(1, &passed_first, &passed_last));

    // disk02 holds a file: a run never adds to it.
    drive_next_diskette(1);
    EXPECT_EQ(drive_describe(1), "A: (set/disk03.img)");
    ASSERT_TRUE(drive_passed_images(1, &passed_first, &passed_last));
    EXPECT_EQ(passed_first, "set/disk02.img");
    EXPECT_EQ(passed_last, "set/disk02.img");
    drive_space_info third = space_of(1);
    EXPECT_EQ(third.total_clusters * 1024, mtools_free_bytes("set/disk03.img"))
        << "the empty image, used as it is";
    EXPECT_EQ(third.total_clusters, 354u);
    ASSERT_TRUE(copy_in(1, "old.txt", "OLD.TXT", false, &error)) << error.reason;

    drive_next_diskette(1);
    space_of(1);
    EXPECT_EQ(files_in(dir.path / "set"),
              (std::set<std::string>{"disk01.img", "disk02.img", "disk03.img"}))
        << "no temporary file and no blank image is left beside the images";
    EXPECT_EQ(file_content(dir.path / "set/disk02.img"), disk02_before);

    // A new run passes over every image that holds files, and takes the
    // missing disk04.
    use(1, "set/disk%02d.img");
    drive_next_diskette(1);
    EXPECT_EQ(drive_describe(1), "A: (set/disk04.img)");
    ASSERT_TRUE(drive_passed_images(1, &passed_first, &passed_last));
    EXPECT_EQ(passed_first, "set/disk01.img");
    EXPECT_EQ(passed_last, "set/disk03.img");
}

TEST_F(drive_test, without_a_setting_each_drive_has_its_image_set_below_the_current_directory) {
    SKIP_WITHOUT_MTOOLS();
    for (int drive = 1; drive <= 2; ++drive) {
        drive_next_diskette(drive);
        drive_space_info space = space_of(drive);
        // Of 2880 sectors, 1 boot sector, 18 for two FATs and 14 for 224 root entries go, and 2847
        // clusters of one sector remain.
        EXPECT_EQ(space.total_clusters, 2847u) << "a 1.44 MB diskette";
        EXPECT_EQ(space.sectors_per_cluster * space.bytes_per_sector, 512u);
    }
    EXPECT_EQ(drive_describe(1), "A: (velmora-a/disk01.img)");
    EXPECT_EQ(drive_describe(2), "B: (velmora-b/disk01.img)");
    EXPECT_FALSE(fs::exists(dir.path / "velmora-a")) << "nothing is made before a copy";
    dir.write("payload", "data");
    drive_error error{};
    ASSERT_TRUE(copy_in(1, "payload", "PAYLOAD", false, &error)) << error.reason;
    EXPECT_EQ(fs::file_size(dir.path / "velmora-a/disk01.img"), 1474560u);
    // Drive B was measured but got no copy, so its directory must not exist; the copy onto A
    // created velmora-a alone.
    EXPECT_FALSE(fs::exists(dir.path / "velmora-b"));
    drive_next_diskette(1);
    EXPECT_EQ(drive_describe(1), "A: (velmora-a/disk02.img)");
}

TEST_F(drive_test, settings_that_cannot_be_used_are_refused_with_a_reason) {
    mkfifo((dir.path / "pipe").c_str(), 0600);
    const struct {
        const char* variable;
        const char* value;
        const char* message;
    } cases[] = {
        {"VELMORA_FORMAT", "1000",
         "VELMORA_FORMAT is \"1000\"; it must be 360, 720, 1200, 1440 or 2880"},
        {"VELMORA_FORMAT", "1.44", "VELMORA_FORMAT is \"1.44\""},
        {"VELMORA_DRIVE_A", "disk%s.img", "VELMORA_DRIVE_A: \"disk%s.img\" has a \"%\""},
        {"VELMORA_DRIVE_A", "a%d/b%d.img", "more than one number field"},
        {"VELMORA_DRIVE_A", "pipe",
         "VELMORA_DRIVE_A names pipe, which is neither a directory, an image file nor a block "
         "device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Both variables are cleared so that a case is refused for its own setting and not for one
        // left by the case before.
        unsetenv("VELMORA_FORMAT");
        unsetenv("VELMORA_DRIVE_A");
        environment.set(c.variable, c.value);
        std::string error;
        EXPECT_FALSE(drive_configure(1, &error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;

        int16 misc_data[misc_slot_count] = {};
        misc_data[drive_letter] = 'A';
        // A non-zero figure put in beforehand shows that get_floppy clears the slot on failure
        // instead of leaving it. The reason given for the refused setting must come out of
        // floppy_error as well.
        misc_data[disk_clusters] = 9;
        EXPECT_EQ(get_floppy(misc_data), 0);
        EXPECT_EQ(misc_data[disk_clusters], 0);
        EXPECT_NE(std::string(floppy_error()).find(c.message), std::string::npos);
    }
    std::string error;
    EXPECT_FALSE(drive_configure(3, &error));
    EXPECT_EQ(error, "there is no drive number 3");
}

TEST_F(drive_test, a_directory_drive_measures_its_file_system) {
    fs::create_directory(dir.path / "floppy");
    use(1, (dir.path / "floppy").string());
    // Free space is read before and after the measurement, as it may move in between; the result
    // has to lie between the two readings, give or take the slack.
    struct statvfs before;
    ASSERT_EQ(statvfs(dir.path.c_str(), &before), 0);
    drive_space_info space = space_of(1);
    struct statvfs after;
    ASSERT_EQ(statvfs(dir.path.c_str(), &after), 0);
    // statvfs counts its blocks in units of f_frsize, so that size is the cluster and f_blocks the
    // number of clusters.
    EXPECT_EQ(space.sectors_per_cluster * space.bytes_per_sector, before.f_frsize);
    EXPECT_EQ(space.total_clusters, before.f_blocks);
    // Other programs may write to the same file system meanwhile.
    uint64_t slack = before.f_blocks / 100;
    // The slack is added on the left instead of taken from the right, since these figures are
    // unsigned and on a nearly full disk the subtraction would wrap below zero.
    EXPECT_GE(space.available_clusters + slack, std::min(before.f_bavail, after.f_bavail));
    EXPECT_LE(space.available_clusters, std::max(before.f_bavail, after.f_bavail) + slack);
    EXPECT_EQ(drive_medium_kind(1), medium_directory);
    // A directory has no root of fixed size, so drive_space reports no_entry_limit; get_floppy
    // further down gives unlimited_entries for it in its 16-bit slot.
    EXPECT_EQ(space.free_root_entries, no_entry_limit);
    EXPECT_EQ(space.root_files, 0u);

    // Its regular files are what it holds; a directory in it is none.
    dir.write("floppy/ONE.ZIP", "1");
    dir.write("floppy/TWO.ZIP", "2");
    fs::create_directory(dir.path / "floppy" / "SUB");
    EXPECT_EQ(space_of(1).root_files, 2u);
    if (before.f_frsize < 512 || before.f_frsize >= 32768)
        return;  // clusters get_floppy refuses
    int16 misc_data[misc_slot_count] = {};
    misc_data[drive_letter] = 'A';
    misc_data[unit_bytes] = 512;
    ASSERT_EQ(get_floppy(misc_data), 1) << floppy_error();
    EXPECT_EQ(misc_data[free_entries], unlimited_entries);
}

TEST_F(drive_test, get_floppy_counts_at_most_32767_clusters) {
    fs::create_directory(dir.path / "floppy");
    use(1, (dir.path / "floppy").string());
    struct statvfs figures;
    ASSERT_EQ(statvfs(dir.path.c_str(), &figures), 0);
    // The cap shows only on a file system of more than 32767 blocks, and get_floppy accepts
    // clusters of 512 to 32767 bytes; elsewhere there is nothing to test.
    if (figures.f_blocks <= 32767 || figures.f_frsize >= 32768 || figures.f_frsize < 512)
        GTEST_SKIP() << "the temporary directory's file system is too small for this test";
    int16 misc_data[misc_slot_count] = {};
    misc_data[drive_letter] = 'A';
    misc_data[unit_bytes] = 512;
    ASSERT_EQ(get_floppy(misc_data), 1) << floppy_error();
    EXPECT_EQ(misc_data[disk_clusters], 32767);
    // Twice the cap leaves room for other programs to use up space between statvfs and get_floppy;
    // with less free, the count might rightly be under 32767.
    if (figures.f_bavail > 2 * 32767) {
        EXPECT_EQ(misc_data[free_clusters], 32767);
    }
    EXPECT_EQ(misc_data[cluster_bytes], static_cast<int16>(figures.f_frsize));
    EXPECT_EQ(misc_data[unit_bytes], 512) << "other slots are left alone";
}

TEST_F(drive_test, drive_letter_a_asks_drive_1_and_any_other_letter_drive_2) {
    SKIP_WITHOUT_MTOOLS();
    make_image("a.img", {"-f", "1440"});
    make_image("b.img", {"-f", "720"});
    use(1, "a.img");
    use(2, "b.img");
    // The two images differ in both figures, so an answer from the wrong drive cannot pass. The
    // small a goes to drive 2, because only the capital A selects drive 1.
    const struct {
        char letter;
        int total;
        int cluster;
    } cases[] = {{'A', 2847, 512}, {'B', 713, 1024}, {'D', 713, 1024}, {'a', 713, 1024}};
    for (const auto& c : cases) {
        int16 misc_data[misc_slot_count] = {};
        misc_data[drive_letter] = c.letter;
        EXPECT_EQ(get_floppy(misc_data), 1) << floppy_error();
        EXPECT_EQ(misc_data[disk_clusters], c.total) << c.letter;
        EXPECT_EQ(misc_data[free_clusters], c.total) << c.letter;
        EXPECT_EQ(misc_data[cluster_bytes], c.cluster) << c.letter;
    }
}

TEST_F(drive_test, a_diskette_that_cannot_be_used_is_not_ready_and_leaves_the_slots_zero) {
    SKIP_WITHOUT_MTOOLS();
    dir.write("text.img", std::string(8192, 'x'));
    dir.write("blocker", "a file where a directory would have to be");
    // 64 sectors of 512 bytes: clusters too large for cluster_bytes.
    make_image("huge.img", {"-T", "131072", "-c", "64", "-h", "16", "-s", "32"});
    struct not_ready_case {
        std::string setting;
        std::string message;
    };
    std::vector<not_ready_case> cases = {
        {"missing.img",
         "Drive A: (missing.img) is not ready: cannot open missing.img: No such file or directory"},
        {"text.img", "Drive A: (text.img) is not ready: text.img is not a FAT file system"},
        {"blocker/disk%02d.img",
         "Drive A: (blocker/disk01.img) is not ready: cannot create blocker/disk01.img: Not a "
         "directory"},
        {"huge.img",
         "Drive A: (huge.img) is not ready: its clusters of 32768 bytes are outside 512 to 32767 "
         "bytes"},
    };
    if (geteuid() != 0) {
        // Root writes through permissions, so this case only means something
        // for other users.
        fs::create_directory(dir.path / "locked");
        // Reading and entering stay allowed but writing does not, so creating disk01.img in it
        // fails with Permission denied.
        fs::permissions(dir.path / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        cases.push_back({"locked/disk%02d.img",
                         "Drive A: (locked/disk01.img) is not ready: cannot create "
                         "locked/disk01.img: Permission denied"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        use(1, c.setting);
        drive_next_diskette(1);
        // The slots start with values other than zero so that clearing them can be seen;
        // unit_bytes starts at 512 and must come through unchanged.
        int16 misc_data[misc_slot_count] = {77, 77, 77, 512};
        misc_data[drive_letter] = 'A';
        misc_data[free_entries] = 77;
        EXPECT_EQ(get_floppy(misc_data), 0);
        EXPECT_EQ(misc_data[free_entries], 0);
        EXPECT_EQ(misc_data[disk_clusters], 0);
        EXPECT_EQ(misc_data[free_clusters], 0);
        EXPECT_EQ(misc_data[cluster_bytes], 0);
        EXPECT_EQ(misc_data[unit_bytes], 512);
        // Only the start is compared, because more may follow, such as the reason in brackets
        // after "is not a FAT file system".
        EXPECT_EQ(std::string(floppy_error()).substr(0, c.message.size()), c.message);
    }
    if (geteuid() != 0) {
        EXPECT_TRUE(files_in(dir.path / "locked").empty());
    }
}

TEST_F(drive_test, without_mtools_an_image_drive_is_not_ready) {
    SKIP_WITHOUT_MTOOLS();
    make_image("disk.img", {"-f", "1440"});
    dir.write("payload", "data");
    fs::create_directory(dir.path / "empty-bin");
    // The image is made before PATH is changed, since making it takes mtools itself. With PATH
    // leading to an empty directory, no mtools program is found from here on.
    environment.set("PATH", (dir.path / "empty-bin").string());

    int16 misc_data[misc_slot_count] = {};
    misc_data[drive_letter] = 'A';
    drive_next_diskette(1);
    EXPECT_EQ(get_floppy(misc_data), 0);
    EXPECT_EQ(std::string(floppy_error()),
              "Drive A: (velmora-a/disk01.img) is not ready: mtools is not installed (mformat "
              "not found)");
    drive_error error{};
    EXPECT_FALSE(copy_in(1, "payload", "PAYLOAD", false, &error));
    EXPECT_EQ(error.kind, drive_error_not_ready);
    // An image that is yet to be made needs mformat first, so that is the program named; for the
    // existing disk.img below it is mcopy.
    EXPECT_EQ(error.reason, "mtools is not installed (mformat not found)");
    EXPECT_FALSE(fs::exists(dir.path / "velmora-a")) << "no half-made image";

    // The space could be read without mtools, but nothing could be copied
    // onto that diskette: it is not ready either.
    use(1, "disk.img");
    EXPECT_EQ(get_floppy(misc_data), 0);
    EXPECT_EQ(std::string(floppy_error()),
              "Drive A: (disk.img) is not ready: mtools is not installed (mcopy not found)");
    EXPECT_FALSE(copy_in(1, "payload", "PAYLOAD", false, &error));
    EXPECT_EQ(error.kind, drive_error_not_ready);
    EXPECT_EQ(error.reason, "mtools is not installed (mcopy not found)");
}

struct copy_case {
    drive_medium medium;
    bool verify;
};

TEST_F(drive_test, copies_arrive_whole_with_and_without_verification) {
    SKIP_WITHOUT_MTOOLS();
    const copy_case cases[] = {
        {medium_image, false}, {medium_image, true}, {medium_directory, false}, {medium_directory, true}};
    const std::string content = binary_content(200000);
    // A source name that mtools would read as an option, or as a DOS drive.
    dir.write("-o:data.bin", content);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.medium == medium_image ? "image" : "directory") +
                     (c.verify ? ", verified" : ""));
        fs::remove_all(dir.path / "floppy");
        fs::remove(dir.path / "disk.img");
        use_medium(1, c.medium);
        drive_error error{};
        ASSERT_TRUE(copy_in(1, "-o:data.bin", "data.bin", c.verify, &error)) << error.reason;
        std::string back = medium_file(1, "data.bin");
        EXPECT_TRUE(back == content) << "read back " << back.size() << " bytes";
        EXPECT_EQ(listing(1), std::vector<std::string>{"data.bin"});
    }
    EXPECT_EQ(file_content(dir.path / "-o:data.bin"), content) << "the source is unchanged";
}

// On one diskette a name is this run's own: a second copy of it, in
// capitals or not, is refused before anything is written.
TEST_F(drive_test, a_diskette_takes_one_file_of_a_name_whatever_its_case) {
    SKIP_WITHOUT_MTOOLS();
    dir.write("first", binary_content(5000));
    dir.write("second", "shorter");
    for (drive_medium medium : {medium_image, medium_directory}) {
        SCOPED_TRACE(medium == medium_image ? "an image" : "a directory");
        use_medium(1, medium);
        drive_error error{};
        ASSERT_TRUE(copy_in(1, "first", "A.ZIP", false, &error)) << error.reason;
        EXPECT_FALSE(copy_in(1, "second", "a.zip", true, &error));
        EXPECT_EQ(error.kind, drive_error_name_taken);
        EXPECT_EQ(listing(1), std::vector<std::string>{"A.ZIP"});
        EXPECT_EQ(medium_file(1, "A.ZIP"), binary_content(5000));
    }
}

TEST_F(drive_test, a_directory_copy_that_reads_back_wrong_is_not_kept) {
    fs::create_directory(dir.path / "floppy");
    use(1, "floppy");
    const std::string content = binary_content(300000);
    dir.write("payload", content);
    // These four values have to be in place before the check is installed, as the copy may call it
    // from its first poll on.
    watched_directory = dir.path / "floppy";
    changing_source = dir.path / "payload";
    whole_size = content.size();
    source_changed = false;
    set_drive_interrupt_check(change_source_once_copied);
    drive_error error{};
    EXPECT_FALSE(copy_in(1, "payload", "PAYLOAD", true, &error));
    // Shows that the check found the whole temporary copy and changed the source; the expected
    // verify error rests on that.
    ASSERT_TRUE(source_changed);
    EXPECT_EQ(error.kind, drive_error_verify) << error.reason;
    EXPECT_TRUE(files_in(dir.path / "floppy").empty());
}

// A file of the copy's name that comes while the copy is written is not
// replaced when the copy takes its name: the copy goes, the file stays.
TEST_F(drive_test, a_directory_copy_never_takes_the_name_of_a_file_that_came_meanwhile) {
    fs::create_directory(dir.path / "floppy");
    use(1, "floppy");
    const std::string content = binary_content(300000);
    dir.write("payload", content);
    watched_directory = dir.path / "floppy";
    whole_size = content.size();
    namesake_put = false;
    set_drive_interrupt_check(put_namesake_once_copied);
    drive_error error{};
    EXPECT_FALSE(copy_in(1, "payload", "PAYLOAD", true, &error));
    ASSERT_TRUE(namesake_put);
    EXPECT_EQ(error.kind, drive_error_name_taken) << error.reason;
    EXPECT_EQ(files_in(dir.path / "floppy"), std::set<std::string>{"PAYLOAD"});
    EXPECT_EQ(file_content(dir.path / "floppy/PAYLOAD"), "another program's");
}

TEST_F(drive_test, a_copy_that_does_not_fit_leaves_nothing_behind) {
    SKIP_WITHOUT_MTOOLS();
    make_image("small.img", {"-f", "360", "-r", "1"});  // 16 root entries
    use(1, "small.img");
    dir.write("keep", "kept");
    // 400000 bytes exceed the 368640 of a 360 KB image, so the copy cannot fit whatever else is on
    // it.
    dir.write("big", binary_content(400000));
    drive_error error{};
    ASSERT_TRUE(copy_in(1, "keep", "KEEP.TXT", false, &error)) << error.reason;
    uint64_t free_before = space_of(1).available_clusters;

    EXPECT_FALSE(copy_in(1, "big", "BIG.BIN", true, &error));
    EXPECT_EQ(error.kind, drive_error_disk_full);
    EXPECT_NE(error.reason.find("Disk full"), std::string::npos) << error.reason;
    EXPECT_EQ(listing(1), std::vector<std::string>{"KEEP.TXT"});
    EXPECT_EQ(space_of(1).available_clusters, free_before) << "no clusters lost";

    // The root directory runs out before the space does. Names in small
    // letters are stored in capitals, taking one entry each.
    for (int i = 2; i <= 16; ++i)
        ASSERT_TRUE(copy_in(1, "keep", ("f" + std::to_string(i)).c_str(), false, &error))
            << error.reason;
    // KEEP.TXT and the 15 names f2 to f16 fill the 16 root entries, so this copy fails although
    // clusters are free.
    EXPECT_FALSE(copy_in(1, "keep", "ONEMORE", false, &error));
    EXPECT_EQ(error.kind, drive_error_disk_full);
    EXPECT_EQ(listing(1).size(), 16u);
}

TEST_F(drive_test, a_write_protected_medium_refuses_the_copy) {
    SKIP_WITHOUT_MTOOLS();
    dir.write("payload", "data");
    make_image("disk.img", {"-f", "720"});
    fs::create_directory(dir.path / "floppy");
    std::string image_before = file_content(dir.path / "disk.img");
    fs::permissions(dir.path / "disk.img", fs::perms::owner_read | fs::perms::group_read |
                                               fs::perms::others_read);
    fs::permissions(dir.path / "floppy", fs::perms::owner_read | fs::perms::owner_exec |
                                             fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
    // The child below may run as another user, who must be able to enter the test's directory to
    // reach the payload and the media; write permission stays with the owner.
    fs::permissions(dir.path, fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec);
    for (const char* medium : {"disk.img", "floppy"}) {
        SCOPED_TRACE(medium);
        use(1, medium);
        // Root writes through permissions; the copy then runs in a child
        // process as an ordinary user.
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The group goes first: after setuid the process has no right left to change it.
            // Status 100 tells the parent that this failed, 101 that the copy went through, and
            // another value is the kind of the error.
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                _exit(100);
            drive_error error{};
            bool copied = copy_in(1, "payload", "PAYLOAD", false, &error);
            // _exit ends the child at once, without running the destructors and exit handlers it
            // got as a copy from the parent.
            _exit(copied ? 101 : error.kind);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 100)
            GTEST_SKIP() << "cannot become an ordinary user to test write protection";
        EXPECT_EQ(WEXITSTATUS(status), drive_error_write_protected);
    }
    EXPECT_TRUE(file_content(dir.path / "disk.img") == image_before);
    EXPECT_TRUE(files_in(dir.path / "floppy").empty());
}

TEST_F(drive_test, names_a_medium_cannot_hold_are_refused) {
    SKIP_WITHOUT_MTOOLS();
    dir.write("payload", "data");
    const struct {
        drive_medium medium;
        const char* name;
    } cases[] = {
        {medium_image, "X*Y.Z"},     {medium_image, "A:B.TXT"},     {medium_image, "Q?.ZIP"},
        {medium_image, "TAB\t.ZIP"}, {medium_image, "\xFF.TXT"},   {medium_image, "NAME."},
        {medium_image, ". ."},       {medium_image, ""},            {medium_directory, "a/b"},
        {medium_directory, ".."},    {medium_directory, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path / "floppy");
        fs::remove(dir.path / "disk.img");
        use_medium(1, c.medium);
        drive_error error{};
        EXPECT_FALSE(copy_in(1, "payload", c.name, false, &error));
        EXPECT_EQ(error.kind, drive_error_bad_name);
        EXPECT_NE(error.reason.find(c.name), std::string::npos) << error.reason;
        // The medium was made empty for this case, so even a file under a changed name would show
        // here.
        EXPECT_TRUE(listing(1).empty());
    }
}

TEST_F(drive_test, an_interrupted_copy_leaves_no_partial_file) {
    SKIP_WITHOUT_MTOOLS();
    // A million bytes fit on the 1.44 MB image, so a lack of space cannot end the copy, and they
    // give the directory copy the more than three polls that its first case needs.
    dir.write("payload", binary_content(1000000));
    const struct {
        drive_medium medium;
        int polls;  // how many polls pass before the interruption
    } cases[] = {{medium_directory, 3}, {medium_directory, 0}, {medium_image, 0}, {medium_image, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.polls);
        fs::remove_all(dir.path / "floppy");
        fs::remove(dir.path / "disk.img");
        use_medium(1, c.medium);
        uint64_t free_before = space_of(1).available_clusters;
        polls_left = c.polls;
        set_drive_interrupt_check(interrupt_after_polls);
        drive_error error{};
        EXPECT_FALSE(copy_in(1, "payload", "PAYLOAD", false, &error));
        // polls_left stays below zero, so the check would go on interrupting; it is removed before
        // the medium is looked at.
        set_drive_interrupt_check(nullptr);
        EXPECT_EQ(error.kind, drive_error_interrupted) << error.reason;
        EXPECT_TRUE(listing(1).empty());
        if (c.medium == medium_directory) {
            EXPECT_TRUE(files_in(dir.path / "floppy").empty()) << "no temporary file either";
        } else {
            // Clusters the broken copy had taken must be free again; a missing name alone would
            // not show that.
            EXPECT_EQ(space_of(1).available_clusters, free_before);
        }
    }
}

// --- two runs, and entries of a set that are not its own -------------------------

// A descriptor holding a lock on a file, as another run filling it would.
struct other_run {
    // A flock belongs to one opening of a file, not to the process, so this second opening
    // conflicts with the drive layer's own just as a foreign process would. Closing the descriptor
    // in the destructor gives the lock back, which ties it to the scope of the object.
    int fd = -1;
    explicit other_run(const fs::path& path) {
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0) << path;
        EXPECT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    }
    ~other_run() {
        if (fd >= 0)
            close(fd);
    }
};

// Puts the refused images into one string, a line for each, in the order given. The call takes the
// list away, so a second call without a new search gives an empty string.
std::string passed_notes(int drive) {
    std::string notes;
    for (const auto& image : drive_take_refused_images(drive))
        notes += image.path + ": " + image.why + "\n";
    return notes;
}

// Every entry that is not a regular image of the set's format holding no
// file, or that another run holds, is passed over with why and never
// opened for writing; the first missing image is taken. Temporary images
// of runs that have ended are removed, those of a run still formatting
// are not.
TEST_F(drive_test, an_image_set_passes_over_what_is_not_its_own_to_fill) {
    SKIP_WITHOUT_MTOOLS();
    fs::create_directory(dir.path / "set");
    mkfifo((dir.path / "set/disk01.img").c_str(), 0600);
    make_image("outside.img", {"-f", "1440"});
    fs::create_symlink(dir.path / "outside.img", dir.path / "set/disk02.img");
    fs::create_directory(dir.path / "set/disk03.img");
    make_image("set/disk04.img", {"-f", "1440"});
    other_run filling(dir.path / "set/disk04.img");
    dir.write("set/disk05.img", std::string(4096, 'x'));
    make_image("set/disk06.img", {"-f", "720"});
    dir.write("set/disk07.img.a1B2c3", "left by a run that was killed while it formatted");
    dir.write("set/disk07.img.Zz9Yy8", "a run formatting now");
    other_run formatting(dir.path / "set/disk07.img.Zz9Yy8");
    const std::string outside_before = file_content(dir.path / "outside.img");
    use(1, "set/disk%02d.img");

    drive_next_diskette(1);
    EXPECT_EQ(drive_describe(1), "A: (set/disk07.img)");
    EXPECT_EQ(passed_notes(1),
              "set/disk01.img: it is a FIFO\n"
              "set/disk02.img: it is a symbolic link\n"
              "set/disk03.img: it is a directory\n"
              "set/disk04.img: another run fills it\n"
              "set/disk05.img: it cannot be used: set/disk05.img is not a FAT file system (no "
              "boot sector jump)\n"
              "set/disk06.img: it is 720 KB, not the set's 1440 KB\n");
    EXPECT_EQ(passed_notes(1), "") << "each is told once";
    std::string first, last;
    EXPECT_FALSE(drive_passed_images(1, &first, &last)) << "none of them holds files";
    EXPECT_EQ(files_in(dir.path / "set"),
              (std::set<std::string>{"disk01.img", "disk02.img", "disk03.img", "disk04.img",
                                     "disk05.img", "disk06.img", "disk07.img.Zz9Yy8"}));

    dir.write("payload", "data");
    drive_error error{};
    ASSERT_TRUE(copy_in(1, "payload", "PAYLOAD", false, &error)) << error.reason;
    EXPECT_EQ(listing(1), std::vector<std::string>{"PAYLOAD"});
    EXPECT_EQ(file_content(dir.path / "outside.img"), outside_before);
    EXPECT_TRUE(fs::is_fifo(dir.path / "set/disk01.img"));
    EXPECT_TRUE(fs::is_symlink(dir.path / "set/disk02.img"));
}

// The image taken at the Floppy Request may be changed before the pass:
// what stands under its name then is looked at afresh when it is
// measured, and a copy never goes into an image no name leads to any more.
TEST_F(drive_test, an_image_changed_after_it_was_taken_is_looked_at_again) {
    SKIP_WITHOUT_MTOOLS();
    fs::create_directory(dir.path / "set");
    make_image("set/disk01.img", {"-f", "1440"});
    make_image("outside.img", {"-f", "1440"});
    const std::string outside_before = file_content(dir.path / "outside.img");
    dir.write("payload", "data");
    use(1, "set/disk%02d.img");
    drive_next_diskette(1);
    EXPECT_EQ(drive_describe(1), "A: (set/disk01.img)");
    fs::remove(dir.path / "set/disk01.img");
    fs::create_symlink(dir.path / "outside.img", dir.path / "set/disk01.img");
    // Measuring finds a link where the taken image stood, so the drive moves on by itself to
    // disk02 and notes why.
    space_of(1);
    EXPECT_EQ(drive_describe(1), "A: (set/disk02.img)");
    EXPECT_EQ(passed_notes(1), "set/disk01.img: it is a symbolic link\n");

    drive_error error{};
    ASSERT_TRUE(copy_in(1, "payload", "ONE", false, &error)) << error.reason;
    // The measured image lives on under another name, where an open descriptor would still reach
    // it; the copy must be refused all the same, as set/disk02.img no longer leads to it.
    fs::rename(dir.path / "set/disk02.img", dir.path / "set/moved.img");
    EXPECT_FALSE(copy_in(1, "payload", "TWO", false, &error));
    EXPECT_EQ(error.kind, drive_error_not_ready);
    EXPECT_EQ(error.reason, "set/disk02.img was removed or replaced since it was measured");
    EXPECT_EQ(file_content(dir.path / "outside.img"), outside_before);
    // The moved image is opened under its new name to show that ONE arrived and TWO did not.
    use(1, "set/moved.img");
    EXPECT_EQ(listing(1), std::vector<std::string>{"ONE"});
}

// The image a run fills is its own until the next diskette: a second run
// passes it over. Two runs that both take a missing image race to make
// it; the one that loses is told, and takes the next one.
TEST_F(drive_test, an_image_being_filled_is_passed_over_by_another_run) {
    SKIP_WITHOUT_MTOOLS();
    dir.write("payload", "data");
    // Drives 1 and 2 of this process play the two runs; both get the same pattern, so both search
    // the same set.
    use(1, "set/disk%02d.img");
    use(2, "set/disk%02d.img");
    drive_next_diskette(1);
    drive_error error{};
    ASSERT_TRUE(copy_in(1, "payload", "PAYLOAD", false, &error)) << error.reason;

    drive_next_diskette(2);
    EXPECT_EQ(drive_describe(2), "B: (set/disk02.img)");
    EXPECT_EQ(passed_notes(2), "set/disk01.img: another run fills it\n");
    space_of(2);
    ASSERT_TRUE(copy_in(2, "payload", "PAYLOAD", false, &error)) << error.reason;

    drive_next_diskette(1);
    EXPECT_EQ(drive_describe(1), "A: (set/disk03.img)");
    EXPECT_EQ(passed_notes(1), "set/disk02.img: another run fills it\n");
    // disk03 does not exist yet, so there is nothing to lock and both drives settle on it. Drive 1
    // copies first and makes it; drive 2 then finds an image it did not make and fails as not
    // ready.
    drive_next_diskette(2);
    EXPECT_EQ(drive_describe(2), "B: (set/disk03.img)") << "it is missing for both";
    ASSERT_TRUE(copy_in(1, "payload", "PAYLOAD", false, &error)) << error.reason;
    EXPECT_FALSE(copy_in(2, "payload", "PAYLOAD", false, &error));
    EXPECT_EQ(error.kind, drive_error_not_ready);
    EXPECT_EQ(error.reason, "set/disk03.img was made by another program meanwhile");
    drive_next_diskette(2);
    EXPECT_EQ(drive_describe(2), "B: (set/disk04.img)");
    EXPECT_EQ(passed_notes(2), "set/disk03.img: another run fills it\n");
    // Drive 2 has settled on disk04 without copying anything, so that image is not there.
    EXPECT_EQ(files_in(dir.path / "set"),
              (std::set<std::string>{"disk01.img", "disk02.img", "disk03.img"}));
}

// A named image is the user's own: another run that has it makes it not
// ready rather than written by two at once.
TEST_F(drive_test, a_named_image_in_use_by_another_run_is_not_ready) {
    SKIP_WITHOUT_MTOOLS();
    make_image("disk.img", {"-f", "1440"});
    use(1, "disk.img");
    {
        other_run filling(dir.path / "disk.img");
        drive_space_info space{};
        std::string error;
        EXPECT_FALSE(drive_space(1, &space, &error));
        EXPECT_EQ(error, "disk.img is in use by another run, which fills it");
    }
    // The block above has ended and with it the lock, so the same drive must now measure without
    // error.
    space_of(1);
}

// A directory drive is held from its first look in a pass to the next
// diskette: another run on it (here drive B: on the same directory) is
// not ready meanwhile, whatever it asks, and has it once the first run
// moves on; the lock of a run that ended is gone with it.
TEST_F(drive_test, a_directory_drive_is_held_for_the_pass) {
    fs::create_directory(dir.path / "floppy");
    dir.write("payload", "data");
    use(1, "floppy");
    use(2, "floppy");
    drive_next_diskette(1);
    drive_error error{};
    ASSERT_TRUE(copy_in(1, "payload", "ONE", false, &error)) << error.reason;

    drive_next_diskette(2);
    drive_space_info space{};
    std::string why;
    EXPECT_FALSE(drive_space(2, &space, &why));
    EXPECT_EQ(why, "floppy is in use by another run");
    drive_contents held{};
    EXPECT_FALSE(drive_contents_of(2, &held, &why));
    EXPECT_FALSE(copy_in(2, "payload", "TWO", false, &error));
    EXPECT_EQ(error.kind, drive_error_not_ready);
    EXPECT_EQ(files_in(dir.path / "floppy"), std::set<std::string>{"ONE"});

    drive_next_diskette(1);
    space_of(2);
    ASSERT_TRUE(copy_in(2, "payload", "TWO", false, &error)) << error.reason;
    drive_configure(2, nullptr);
    {
        other_run copying_from_it(dir.path / "floppy");
        EXPECT_FALSE(drive_space(1, &space, &why)) << "a run that copies from it holds it too";
    }
    space_of(1);
}

struct replace_case {
    const char* name;
    const char* setting;      // the drive, made by `make`
    void (*make)(temp_dir* dir);
    const char* there;        // the name of the older file on the diskette
    bool replaced;
    const char* why;          // the failure when it is not replaced
};

void make_named_image(temp_dir*) {
    make_image("disk.img", {"-f", "1440"});
}
void make_directory(temp_dir* dir) {
    fs::create_directory(dir->path / "floppy");
}
void make_set(temp_dir* dir) {
    fs::create_directory(dir->path / "set");
    make_image("set/disk01.img", {"-f", "1440"});
}

// The older file is put on the diskette once the run has measured it.
void put_older(int drive, const char* name, const std::string& bytes, temp_dir* dir) {
    dir->write("older", bytes);
    if (drive_medium_kind(drive) == medium_directory)
        dir->write(drive_medium_path(drive) + "/" + name, bytes);
    else
        mtools_output({"mcopy", "-i", drive_medium_path(drive), "older", std::string("::") + name});
}

// A file of the copy's name on an image the user named is replaced, as DOS
// COPY replaces it, and the copy says so with its size. On an image of a
// set, which held no file when the run took it, the file is another
// program's; on a directory drive it may be the only copy of an earlier
// run's file (moved there with E): neither is replaced, whatever the case
// of its letters, and the copy fails as a name taken.
TEST_F(drive_test, a_copy_replaces_a_file_of_its_name_only_on_an_image_the_user_named) {
    SKIP_WITHOUT_MTOOLS();
    const replace_case cases[] = {
        {"a named image", "disk.img", make_named_image, "A.ZIP", true, ""},
        {"a directory", "floppy", make_directory, "A.ZIP", false,
         "floppy holds a A.ZIP that this run did not put there"},
        {"a directory, the older name in small letters", "floppy", make_directory, "a.zip", false,
         "floppy holds a a.zip that this run did not put there"},
        {"an image of a set", "set/disk%02d.img", make_set, "A.ZIP", false,
         "set/disk01.img holds a A.ZIP that this run did not put there"},
    };
    const std::string older = binary_content(7000);
    dir.write("newer", binary_content(300));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(dir.path / "floppy");
        fs::remove_all(dir.path / "set");
        fs::remove(dir.path / "disk.img");
        c.make(&dir);
        use(1, c.setting);
        drive_next_diskette(1);
        space_of(1);
        put_older(1, c.there, older, &dir);
        drive_error error{};
        EXPECT_EQ(copy_in(1, "newer", "A.ZIP", true, &error), c.replaced) << error.reason;
        std::string older_name;
        uint64_t older_bytes = 0;
        if (c.replaced) {
            ASSERT_TRUE(drive_copy_replaced(1, &older_name, &older_bytes));
            EXPECT_EQ(older_name + " " + std::to_string(older_bytes), "A.ZIP 7000");
            EXPECT_EQ(medium_file(1, "A.ZIP"), binary_content(300));
        } else {
            EXPECT_EQ(error.kind, drive_error_name_taken);
            EXPECT_EQ(error.reason, c.why);
            EXPECT_EQ(medium_file(1, c.there), older);
        }
        EXPECT_EQ(listing(1).size(), 1u) << "no temporary file is left";
        ASSERT_TRUE(copy_in(1, "newer", "B.ZIP", false, &error)) << error.reason;
        EXPECT_FALSE(drive_copy_replaced(1, &older_name, &older_bytes));
    }
}

}  // namespace

namespace {

// Files to keep are handed to drive_delete_files as identities, not as names; this finds the one
// behind a path, which must exist.
file_identity identity(const fs::path& path) {
    file_identity id{};
    EXPECT_TRUE(path_identity(path.string(), &id)) << path;
    return id;
}

// A directory drive loses the regular files at its top only: a link (to a
// file that is not the medium's), a directory and what it holds stay. One
// that holds a file to keep loses nothing.
TEST_F(drive_test, deleting_a_directory_drives_files_takes_its_top_regular_files_only) {
    fs::create_directories(dir.path / "floppy/SUB");
    dir.write("floppy/A.TXT", "a");
    dir.write("floppy/B.TXT", "b");
    dir.write("floppy/SUB/IN.TXT", "in");
    dir.write("outside.txt", "mine");
    fs::create_symlink("../outside.txt", dir.path / "floppy/LINK.TXT");
    use(1, "floppy");
    drive_contents held{};
    std::string error;
    ASSERT_TRUE(drive_contents_of(1, &held, &error)) << error;
    // These are A.TXT and B.TXT; the link, the directory SUB and the file inside it do not count.
    EXPECT_EQ(held.files, 2u);

    // One file to keep stops the whole deletion: A.TXT stays too, as the listing below shows. The
    // same holds when the directory itself is to be kept.
    EXPECT_FALSE(drive_delete_files(1, {identity(dir.path / "floppy/B.TXT")}, &error));
    EXPECT_NE(error.find("B.TXT"), std::string::npos) << error;
    EXPECT_FALSE(drive_delete_files(1, {identity(dir.path / "floppy")}, &error));
    EXPECT_EQ(files_in(dir.path / "floppy"),
              (std::set<std::string>{"A.TXT", "B.TXT", "LINK.TXT", "SUB"}));

    // LINK.TXT leads to the file to keep, yet the deletion goes ahead, for the link is neither
    // followed nor removed.
    ASSERT_TRUE(drive_delete_files(1, {identity(dir.path / "outside.txt")}, &error)) << error;
    EXPECT_EQ(files_in(dir.path / "floppy"), (std::set<std::string>{"LINK.TXT", "SUB"}));
    EXPECT_EQ(file_content(dir.path / "outside.txt"), "mine");
    EXPECT_EQ(file_content(dir.path / "floppy/SUB/IN.TXT"), "in");
}

// An image loses every file and directory and keeps its label; an image
// that is itself a file to keep loses nothing.
TEST_F(drive_test, deleting_an_images_files_keeps_its_label) {
    SKIP_WITHOUT_MTOOLS();
    make_image("disk.img", {"-f", "1440", "-v", "KEEPME"});
    dir.write("payload", "data");
    mtools_output({"mcopy", "-i", "disk.img", "payload", "::ONE"});
    mtools_output({"mmd", "-i", "disk.img", "::DIR"});
    mtools_output({"mcopy", "-i", "disk.img", "payload", "::DIR/TWO"});
    use(1, "disk.img");
    drive_contents held{};
    std::string error;
    ASSERT_TRUE(drive_contents_of(1, &held, &error)) << error;
    // An image is counted down through its directories, here ONE and DIR/TWO, unlike a directory
    // drive, which counts its top only.
    EXPECT_EQ(held.files, 2u);
    EXPECT_EQ(held.directories, 1u);

    EXPECT_FALSE(drive_delete_files(1, {identity(dir.path / "disk.img")}, &error));
    EXPECT_EQ(listing(1).size(), 2u);
    // With an empty list nothing is to be kept, so the deletion goes through, DIR and its contents
    // included.
    ASSERT_TRUE(drive_delete_files(1, {}, &error)) << error;
    ASSERT_TRUE(drive_contents_of(1, &held, &error)) << error;
    EXPECT_EQ(held.files + held.directories, 0u);
    EXPECT_NE(mtools_output({"mlabel", "-s", "-i", "disk.img", "::"}).find("KEEPME"),
              std::string::npos);
    // The label takes a root entry and no cluster, so the emptied image has its clusters free
    // again, DIR's own among them.
    EXPECT_EQ(space_of(1).available_clusters, space_of(1).total_clusters);
}

struct linked_image_case {
    const char* name;
    const char* setting;
    const char* image;  // the drive's image, a hard link to the user's mine.img
};

// An image that another name leads to as well is emptied for nobody: its
// files are the user's under that name too. It is refused, by its name,
// before anything is asked or deleted; an image of one link is not.
TEST_F(drive_test, an_image_that_is_a_hard_link_is_not_emptied) {
    SKIP_WITHOUT_MTOOLS();
    const linked_image_case cases[] = {
        {"an image of the set", "set/disk%02d.img", "set/disk01.img"},
        {"a named image", "disk.img", "disk.img"},
    };
    dir.write("payload", "data");
    fs::create_directory(dir.path / "set");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir.path / "mine.img");
        make_image("mine.img", {"-f", "1440"});
        mtools_output({"mcopy", "-i", "mine.img", "payload", "::MINE.TXT"});
        fs::create_hard_link(dir.path / "mine.img", dir.path / c.image);
        const std::string before = file_content(dir.path / "mine.img");
        use(1, c.setting);
        drive_take_filled_images(1, true);
        drive_next_diskette(1);
        ASSERT_EQ(drive_medium_path(1), c.image);
        std::string why;
        EXPECT_TRUE(drive_delete_refused(1, {}, &why));
        EXPECT_EQ(why, std::string(c.image) + " has 2 links: nothing is deleted");
        EXPECT_FALSE(drive_delete_files(1, {}, &why));
        EXPECT_EQ(file_content(dir.path / "mine.img"), before);

        fs::remove(dir.path / c.image);
        use(1, c.setting);
        drive_take_filled_images(1, true);
        drive_next_diskette(1);
        make_image(c.image, {"-f", "1440"});
        mtools_output({"mcopy", "-i", c.image, "payload", "::ONE.TXT"});
        EXPECT_FALSE(drive_delete_refused(1, {}, &why)) << why;
        ASSERT_TRUE(drive_delete_files(1, {}, &why)) << why;
        EXPECT_EQ(listing(1), std::vector<std::string>{});
        fs::remove(dir.path / c.image);
    }
}

// A directory drive is named, before its files are deleted, as the system
// resolves it: "..", "." and links in the setting say little of where it
// leads.
TEST_F(drive_test, a_directory_drive_is_named_as_it_resolves) {
    fs::create_directories(dir.path / "real/sub");
    fs::create_directory_symlink(dir.path / "real", dir.path / "link");
    use(1, "link/sub/../.");
    EXPECT_EQ(drive_resolved_directory(1), fs::canonical(dir.path / "real").string());
    use(1, "disk.img");
    EXPECT_EQ(drive_resolved_directory(1), "");
}

// The label goes on an image at once; on an image of the set that is not
// made yet, when it is made. A directory takes none.
TEST_F(drive_test, a_label_is_written_on_an_image_and_refused_by_a_directory) {
    SKIP_WITHOUT_MTOOLS();
    std::string error;
    use(1, "set/disk%02d.img");
    drive_next_diskette(1);
    ASSERT_TRUE(drive_write_label(1, "GAMES 01", &error)) << error;
    EXPECT_FALSE(fs::exists(dir.path / "set/disk01.img"));
    // Measured as it will be made: the label takes a root entry.
    EXPECT_EQ(space_of(1).free_root_entries, 223u);
    std::string label, serial;
    ASSERT_TRUE(drive_volume(1, &label, &serial));
    EXPECT_EQ(label, "GAMES 01");
    dir.write("payload", "data");
    drive_error failure{};
    ASSERT_TRUE(copy_in(1, "payload", "PAYLOAD", false, &failure)) << failure.reason;
    EXPECT_NE(mtools_output({"mlabel", "-s", "-i", "set/disk01.img", "::"}).find("GAMES 01"),
              std::string::npos);
    fs::create_directory(dir.path / "made");
    make_image("made/disk01.img", {"-f", "1440"});
    use(1, "made/disk%02d.img");
    drive_next_diskette(1);
    ASSERT_TRUE(drive_write_label(1, "GAMES 02", &error)) << error;
    EXPECT_EQ(drive_label_written(1), "GAMES 02");
    EXPECT_NE(mtools_output({"mlabel", "-s", "-i", "made/disk01.img", "::"}).find("GAMES 02"),
              std::string::npos);

    fs::create_directory(dir.path / "floppy");
    use(2, "floppy");
    EXPECT_FALSE(drive_takes_label(2));
    EXPECT_FALSE(drive_write_label(2, "GAMES 01", &error));
    EXPECT_EQ(drive_label_written(2), "");
}

// A rerun that deletes what the diskettes hold takes the set's first image
// again; one that does not passes over it.
TEST_F(drive_test, an_image_set_takes_an_image_that_holds_files_only_when_told) {
    SKIP_WITHOUT_MTOOLS();
    fs::create_directory(dir.path / "set");
    make_image("set/disk01.img", {"-f", "1440"});
    dir.write("payload", "data");
    mtools_output({"mcopy", "-i", "set/disk01.img", "payload", "::ONE"});
    use(1, "set/disk%02d.img");
    drive_next_diskette(1);
    EXPECT_EQ(drive_medium_path(1), "set/disk02.img");
    use(1, "set/disk%02d.img");
    drive_take_filled_images(1, true);
    drive_next_diskette(1);
    EXPECT_EQ(drive_medium_path(1), "set/disk01.img");
    // ... but never one of another format, full or not.
    fs::remove(dir.path / "set/disk01.img");
    make_image("set/disk01.img", {"-f", "720"});
    mtools_output({"mcopy", "-i", "set/disk01.img", "payload", "::ONE"});
    use(1, "set/disk%02d.img");
    drive_take_filled_images(1, true);
    drive_next_diskette(1);
    EXPECT_EQ(drive_medium_path(1), "set/disk02.img");
    EXPECT_EQ(passed_notes(1), "set/disk01.img: it is 720 KB, not the set's 1440 KB\n");
}

// The reading back of a copy tells a copy that holds its source's bytes
// from one that does not, on both kinds of medium.
TEST_F(drive_test, a_copy_read_back_is_compared_with_its_source) {
    SKIP_WITHOUT_MTOOLS();
    dir.write("payload", binary_content(70000));
    // The length is the same and only the last byte differs: the pattern has 0x1A at 69999, here
    // it is '#'. A comparison that stops early or looks at sizes alone would not notice.
    dir.write("other", binary_content(69999) + "#");
    for (drive_medium medium : {medium_directory, medium_image}) {
        SCOPED_TRACE(medium == medium_directory ? "directory" : "image");
        use_medium(1, medium);
        drive_error error{};
        ASSERT_TRUE(copy_in(1, "payload", "PAYLOAD", false, &error)) << error.reason;
        int source = open("payload", O_RDONLY | O_CLOEXEC);
        int other = open("other", O_RDONLY | O_CLOEXEC);
        // The copy was made without verification, so drive_read_back does the comparing here; the
        // descriptors are opened anew because copy_in has closed its own.
        EXPECT_TRUE(drive_read_back(1, source, "payload", "PAYLOAD", &error)) << error.reason;
        EXPECT_FALSE(drive_read_back(1, other, "other", "PAYLOAD", &error));
        EXPECT_EQ(error.kind, drive_error_verify);
        close(source);
        close(other);
    }
}

}  // namespace
