// Faults during a copy run, end to end: media that cannot be written or are
// not there, a missing mtools, sources that go away, a full disk under the
// log, and a termination signal in the middle of a copy. After each the
// sources are as they were, no diskette holds a partial copy, the log names
// only files really copied, the terminal is given back and the user has
// been told.
#include <signal.h>

#include <algorithm>
#include <functional>

#include "e2e/faults_support.h"
#include "e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using mtools_support::format_image;
using mtools_support::run_tool;
using mtools_support::tool_result;

// --- the media ---------------------------------------------------------------

struct unwritable_set_case {
    const char* name;
    const char* setting;  // below the work directory, whose "ro" is read-only
    const char* first_image;
};

const unwritable_set_case unwritable_set_cases[] = {
    {"the set's directory is read-only", "ro/disk%02d.img", "ro/disk01.img"},
    {"the set's directory cannot be made", "ro/set/disk%02d.img", "ro/set/disk01.img"},
};

TEST(e2e_faults, an_image_set_whose_directory_cannot_be_written) {
    for (const auto& c : unwritable_set_cases) {
        SCOPED_TRACE(c.name);
        fault_run run;
        run.add_source("alpha.zip", 1000);
        run.add_source("beta.zip", 3000);
        fs::create_directory(run.at("ro"));
        run.set("VELMORA_DRIVE_A", c.setting);
        unprivileged(&run);
        fs::permissions(run.at("ro"), fs::perms::owner_all | fs::perms::group_read |
                                          fs::perms::group_exec | fs::perms::others_read |
                                          fs::perms::others_exec);
        run.start();
        ASSERT_TRUE(wait_for_request(&run));
        send_key(&run.p, key::enter);
        ASSERT_TRUE(wait_for_notice(&run, "Not ready reading drive A"));
        ASSERT_TRUE(quits(&run));
        EXPECT_EQ(joined(entries_of(run.at("ro"))), "") << "nothing may be left in ro/";
        expect_aftermath(&run, {});
    }
}

TEST(e2e_faults, an_image_made_read_only_between_two_diskettes) {
    fault_run run;
    // A filler takes the room of the larger source on the first diskette;
    // it is removed before the second, so that the larger one is then
    // chosen for the same image, which has become read-only.
    ASSERT_TRUE(format_image(run.at("disk.img"), 1440));
    write_file(run.at("filler.bin"), sources_support::known_bytes(large, 99));
    tool_result filled = run_tool({"mcopy", "-i", run.at("disk.img").string(),
                                   run.at("filler.bin").string(), "::FILLER.BIN"});
    ASSERT_TRUE(filled.ok()) << filled.errors;
    fs::remove(run.at("filler.bin"));
    run.add_source("small.zip", medium);
    run.add_source("large.zip", large);
    run.set("VELMORA_DRIVE_A", "disk.img");
    unprivileged(&run);
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_logged(&run, 1));

    tool_result emptied = run_tool({"mdel", "-i", run.at("disk.img").string(), "::FILLER.BIN"});
    ASSERT_TRUE(emptied.ok()) << emptied.errors;
    fs::permissions(run.at("disk.img"),
                    fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&run, "Write protect error writing drive A"));
    ASSERT_TRUE(quits(&run));
    expect_aftermath(&run, {image_files(run.at("disk.img"))});
    EXPECT_EQ(image_files(run.at("disk.img")).count("small.zip"), 1u);
}

struct vanished_image_case {
    const char* name;
    std::function<void(const fs::path&)> act;
    bool image_left;  // the image is still there afterwards
};

const vanished_image_case vanished_image_cases[] = {
    {"deleted", [](const fs::path& image) { fs::remove(image); }, false},
    {"truncated to 100 bytes", [](const fs::path& image) { fs::resize_file(image, 100); }, true},
};

TEST(e2e_faults, an_image_deleted_or_truncated_while_the_floppy_request_is_shown) {
    for (const auto& c : vanished_image_cases) {
        SCOPED_TRACE(c.name);
        fault_run run;
        ASSERT_TRUE(format_image(run.at("disk.img"), 1440));
        run.add_source("first.zip", large);
        run.add_source("second.zip", large);
        run.set("VELMORA_DRIVE_A", "disk.img");
        run.start();
        ASSERT_TRUE(wait_for_request(&run));
        send_key(&run.p, key::enter);
        ASSERT_TRUE(wait_for_logged(&run, 1));
        // The first diskette is kept for the checks, as the user would keep
        // it; the drive then holds a damaged one, or none.
        write_file(run.at("first.img"), read_file(run.at("disk.img")));
        c.act(run.at("disk.img"));
        send_key(&run.p, key::enter);
        ASSERT_TRUE(wait_for_notice(&run, "Not ready reading drive A"));
        ASSERT_TRUE(quits(&run));
        expect_aftermath(&run, {image_files(run.at("first.img"))});
        std::error_code error;
        EXPECT_EQ(fs::exists(run.at("disk.img"), error), c.image_left);
        if (c.image_left) {
            EXPECT_EQ(fs::file_size(run.at("disk.img")), 100u) << "a damaged image is not written";
        }
    }
}

struct not_fat_case {
    const char* name;
    const char* setting;  // relative to the work directory, or a device
    bool make_file;
    bool random;
    const char* notice;
};

// A character device is no medium at all: its setting is refused.
const not_fat_case not_fat_cases[] = {
    {"an image of random bytes", "noise.img", true, true, "Not ready reading drive A"},
    {"an image of zeros", "blank.img", true, false, "Not ready reading drive A"},
    {"a device", "/dev/zero", false, false, "Invalid drive specification"},
};

TEST(e2e_faults, a_drive_that_is_not_fat) {
    for (const auto& c : not_fat_cases) {
        SCOPED_TRACE(c.name);
        fault_run run;
        run.add_source("alpha.zip", 1000);
        uint64_t image_sum = 0;
        if (c.make_file) {
            std::string bytes =
                c.random ? sources_support::known_bytes(1474560, 7) : std::string(1474560, '\0');
            write_file(run.at(c.setting), bytes);
            image_sum = faults::checksum(bytes);
        }
        run.set("VELMORA_DRIVE_A", c.setting);
        run.start();
        ASSERT_TRUE(wait_for_request(&run));
        send_key(&run.p, key::enter);
        ASSERT_TRUE(wait_for_notice(&run, c.notice));
        ASSERT_TRUE(quits(&run));
        expect_aftermath(&run, {});
        if (c.make_file) {
            EXPECT_EQ(faults::checksum(read_file(run.at(c.setting))), image_sum)
                << "the image that is not FAT was written";
        }
    }
}

// An image cut short (a download that stopped, a disk that filled) would
// be grown by the first copy onto it, over data that was never there. It
// is not ready, and the Floppy Request says how long it is and should be.
TEST(e2e_faults, a_truncated_image_is_refused_and_left_as_it_is) {
    fault_run run;
    ASSERT_TRUE(format_image(run.at("disk.img"), 1440));
    fs::resize_file(run.at("disk.img"), 700000);
    const uint64_t image_sum = faults::checksum(read_file(run.at("disk.img")));
    run.add_source("alpha.zip", 1000);
    run.set("VELMORA_DRIVE_A", "disk.img");
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&run, "Not ready reading drive A"));
    ASSERT_TRUE(wait_for_text_at(&run.p, notice_row + 3, text_col,
                                 "disk.img: truncated, 700000 of 1474560 bytes"));
    // Asked again, it is still refused: nothing was written in between.
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&run, "Not ready reading drive A"));
    ASSERT_TRUE(quits(&run));
    expect_aftermath(&run, {});
    EXPECT_EQ(fs::file_size(run.at("disk.img")), 700000u);
    EXPECT_EQ(faults::checksum(read_file(run.at("disk.img"))), image_sum)
        << "the truncated image was written";
}

struct no_mtools_case {
    const char* name;
    bool formatted_image;  // a ready image; otherwise the default image set
};

const no_mtools_case no_mtools_cases[] = {
    {"an image set to be made", false},
    {"an image made beforehand", true},
};

TEST(e2e_faults, mtools_not_installed) {
    for (const auto& c : no_mtools_cases) {
        SCOPED_TRACE(c.name);
        fault_run run;
        run.add_source("alpha.zip", 1000);
        run.add_source("beta.zip", 3000);
        if (c.formatted_image) {
            ASSERT_TRUE(format_image(run.at("disk.img"), 1440));
            run.set("VELMORA_DRIVE_A", "disk.img");
        }
        // The program finds mtools through PATH and needs nothing else there.
        fs::create_directory(run.at("bin"));
        run.set("PATH", run.at("bin").string());
        run.start();
        ASSERT_TRUE(wait_for_request(&run));
        send_key(&run.p, key::enter);
        ASSERT_TRUE(wait_for_any_notice(&run));
        // Whatever else it says, the user must learn that mtools is missing
        // where the next decision is made. The notice's first character can
        // show before the rest of it is drawn, so the wait is for the word.
        EXPECT_TRUE(wait_for_text(&run.p, "mtools"))
            << "the screen does not say that mtools is missing";
        ASSERT_TRUE(quits(&run));
        std::vector<diskette_files> diskettes;
        if (c.formatted_image)
            diskettes.push_back(image_files(run.at("disk.img")));
        else
            EXPECT_EQ(joined(entries_of(run.at("velmora-a"))), "") << "an image was half made";
        expect_aftermath(&run, diskettes);
    }
}

// --- the sources ---------------------------------------------------------------

struct source_fault_case {
    const char* name;
    std::function<void(const fs::path&)> act;
    bool removed;
    const char* notice;
};

const source_fault_case source_fault_cases[] = {
    {"made unreadable", [](const fs::path& file) { fs::permissions(file, fs::perms::none); },
     false, "Access denied - beta.zip"},
    {"removed", [](const fs::path& file) { fs::remove(file); }, true, "File not found - beta.zip"},
};

TEST(e2e_faults, a_source_unreadable_or_removed_after_the_list_was_built) {
    for (const auto& c : source_fault_cases) {
        SCOPED_TRACE(c.name);
        fault_run run;
        run.add_source("alpha.zip", 1000);
        run.add_source("beta.zip", 2000);
        run.add_source("gamma.zip", 3000);
        unprivileged(&run);
        run.start();
        // The list is built before the first Floppy Request.
        ASSERT_TRUE(wait_for_request(&run));
        c.act(run.at("beta.zip"));
        send_key(&run.p, key::enter);
        // The file is at fault, not the diskette: it leaves the run, which
        // then ends by itself with the two others copied, and says by its
        // status that not every file was.
        ASSERT_TRUE(ends_with(&run, 3));
        EXPECT_TRUE(wait_for_text(&run.p, "2 of 3 files copied onto 1 diskette"));
        EXPECT_TRUE(wait_for_text(&run.p, std::string("beta.zip: its copy failed: ") + c.notice));
        if (c.removed)
            run.sources.erase(run.sources.begin() + 1);
        diskette_files first = image_files(run.at("velmora-a/disk01.img"));
        EXPECT_EQ(first.size(), 2u);
        EXPECT_EQ(first.count("BETA.ZIP"), 0u);
        expect_aftermath(&run, {first});
    }
}

// --- the files the program writes ------------------------------------------------

struct full_disk_case {
    const char* file;    // made a link to /dev/full
    const char* notice;  // the first line the user is told
    int status;          // a log that --resume would read incomplete ends with 1
};

const full_disk_case full_disk_cases[] = {
    {"velmora.out", "The log velmora.out cannot be written.", 1},
    {"velmora.bb", "The copy messages cannot be kept.", 0},
};

// The log is never written through a link, and the scratch file replaces
// what stands under its name: a link to /dev/full stops the first, a
// directory of that name the second.
TEST(e2e_faults, a_log_or_scratch_file_that_cannot_be_written) {
    for (const auto& c : full_disk_cases) {
        SCOPED_TRACE(c.file);
        fault_run run;
        run.add_source("first.zip", large);
        run.add_source("second.zip", large);
        if (std::string(c.file) == "velmora.out")
            fs::create_symlink("/dev/full", run.at(c.file));
        else
            fs::create_directory(run.at(c.file));
        run.start();
        ASSERT_TRUE(wait_for_request(&run));
        send_key(&run.p, key::enter);
        ASSERT_TRUE(wait_for_notice(&run, c.notice));
        send_key(&run.p, key::enter);
        // The copies go on: the second diskette ends the run.
        ASSERT_TRUE(ends_with(&run, c.status));
        bool log_is_link = std::string(c.file) == "velmora.out";
        expect_aftermath(&run,
                         {image_files(run.at("velmora-a/disk01.img")),
                          image_files(run.at("velmora-a/disk02.img"))},
                         !log_is_link);
        EXPECT_EQ(image_files(run.at("velmora-a/disk01.img")).size(), 1u);
        EXPECT_EQ(image_files(run.at("velmora-a/disk02.img")).size(), 1u);
        // The last diskette's failure has no Floppy Request to be told at:
        // it must be told once the screen is given back.
        std::string after = screen_text(&run.p);
        EXPECT_NE(after.find(c.file), std::string::npos)
            << "nothing tells of " << c.file << " at the end\n" << screen_dump(&run.p);
    }
}

// --- a termination signal ----------------------------------------------------------

struct signal_case {
    const char* name;
    bool directory;  // a directory drive; otherwise an image through mtools
};

const signal_case signal_cases[] = {
    {"onto a directory", true},
    {"onto an image", false},
};

TEST(e2e_faults, sigterm_in_the_middle_of_a_copy) {
    for (const auto& c : signal_cases) {
        SCOPED_TRACE(c.name);
        fault_run run;
        run.add_source("small.zip", 1000);
        run.add_source("large.zip", large);
        fs::path drive = run.at(c.directory ? "floppy" : "disk.img");
        if (c.directory)
            fs::create_directory(drive);
        else
            ASSERT_TRUE(format_image(drive, 1440));
        run.set("VELMORA_DRIVE_A", drive.string());

        faults::read_hold hold;
        std::string why;
        if (!hold.start(run.at("large.zip"), &why))
            GTEST_SKIP() << "holding a copy in the middle needs fanotify: " << why;
        run.start();
        ASSERT_TRUE(wait_for_request(&run));
        send_key(&run.p, key::enter);
        // The first chunk goes through, the second waits: the copy has begun
        // and is not done.
        ASSERT_TRUE(hold.next_read(false));
        ASSERT_TRUE(hold.next_read(true));
        if (c.directory) {
            // The copy is written under a temporary name until it is whole.
            std::vector<std::string> names = entries_of(drive);
            bool under_way = std::any_of(names.begin(), names.end(), [](const std::string& name) {
                return name != "small.zip" && name != "large.zip";
            });
            EXPECT_TRUE(under_way) << "no copy under way in " << drive << ": " << joined(names);
        }
        send_signal(&run.p, SIGTERM);
        hold.release();
        ASSERT_TRUE(ends_with(&run, 128 + SIGTERM));
        diskette_files after = c.directory ? directory_files(drive) : image_files(drive);
        expect_aftermath(&run, {after});
        EXPECT_EQ(after.count(c.directory ? "large.zip" : "LARGE.ZIP"), 0u)
            << "the copy under way is kept";
    }
}

}  // namespace
