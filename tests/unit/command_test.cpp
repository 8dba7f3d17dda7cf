/*
 * Gives DOS command lines to run_command in a temporary directory whose subdirectory floppy serves
 * as drive A, and checks the result, the messages redirected to velmora.bb and the files on both
 * sides. The fixture sets up the directory and the drive for each test, and its run helper calls
 * run_command without a listed source. The tests about listed files take a command_source with
 * identity_of first and pass it along, so the copy can be held against what was listed. A
 * directory drive refuses a name it already holds, so tests that copy one name repeatedly clear
 * the drive in between.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>

#include "platform/interpreter/command.h"
#include "platform/dos/sha256.h"
#include "platform/drives/drive.h"
#include "support/drive_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// What every failed copy leaves in velmora.bb after its reason.
const std::string none = "        0 file(s) copied\r\n";

class command_test : public ::testing::Test {
protected:
    // The order of these members matters: floppy is made from dir.path and env from floppy, and
    // they are destroyed in reverse, so env goes before the directory it refers to.
    temp_dir dir;
    fs::path floppy = dir.path / "floppy";
    // The comma makes the directory before drive_env gets its path; the result of create_directory
    // is dropped.
    drive_env env{(fs::create_directory(floppy), floppy.string())};

    // A directory drive never replaces a file: each copy of the same name
    // gets an empty diskette, as a user would insert one.
    void insert_empty_diskette() {
        drive_next_diskette(1);
        // fs::remove throws on a directory that is not empty, so this works as long as tests put
        // only plain files on the diskette.
        for (const auto& entry : fs::directory_iterator(floppy))
            fs::remove(entry.path());
    }

    command_result run(const char* line, bool expected_ok) {
        command_result result;
        // EXPECT rather than ASSERT: an unexpected outcome is told with the command's own message,
        // and the caller still gets the result to check.
        EXPECT_EQ(run_command(line, &result), expected_ok) << line << ": " << result.message;
        return result;
    }
};

TEST_F(command_test, copy_puts_the_file_on_the_diskette_and_says_so) {
    dir.write("A.ZIP", "zip bytes");
    // The two lines differ only in /V, which must change neither the bytes copied nor the message.
    for (const char* line : {"copy A.ZIP A: > velmora.bb ", "copy A.ZIP A: /V > velmora.bb "}) {
        // Without this the second line would fail with command_name_taken, since the first left
        // A.ZIP on the drive.
        insert_empty_diskette();
        command_result result = run(line, true);
        EXPECT_EQ(result.failure, command_ok);
        EXPECT_EQ(read_file(floppy / "A.ZIP"), "zip bytes");
        EXPECT_EQ(read_file(dir.path / "velmora.bb"), "        1 file(s) copied\r\n");
    }
}

// A file on a directory drive may be the only copy of an earlier run's:
// it is never replaced, and the copy fails as the diskette's fault.
TEST_F(command_test, copy_leaves_a_file_of_the_same_name_on_a_directory_drive) {
    dir.write("A.ZIP", "new");
    // The host may keep a.zip and A.ZIP side by side, so the name has to be compared without
    // regard to case. The old text is also longer than the new, so a partial overwrite would show.
    std::ofstream(floppy / "a.zip") << "old and longer";
    command_result result = run("copy A.ZIP A: > velmora.bb ", false);
    EXPECT_EQ(result.failure, command_name_taken);
    EXPECT_EQ(read_file(dir.path / "velmora.bb"), "Duplicate file name - A.ZIP\r\n" + none);
    EXPECT_EQ(read_file(floppy / "a.zip"), "old and longer");
}

// The message is the whole content of velmora.bb. A failed copy has its reason followed by the
// line in `none`; erase and an unknown command have the reason alone.
struct failing_case {
    const char* line;
    command_failure failure;
    std::string message;
};

TEST_F(command_test, failures_are_told_in_the_dos_manner) {
    dir.write("A.ZIP", "x");
    fs::create_directory(dir.path / "SUB.ZIP");
    // A path with .. in it is refused even where it would lead back here, and so is one that
    // starts at the root with a backslash. One that starts with a slash is read as a switch, hence
    // "Invalid switch - /etc/passwd". A directory such as SUB.ZIP counts as no file, and a colon
    // without a letter as no drive.
    const failing_case cases[] = {
        {"copy GONE.ZIP A: > velmora.bb ", command_file_not_found, "File not found - GONE.ZIP\r\n" + none},
        {"copy SUB.ZIP A: > velmora.bb ", command_file_not_found, "File not found - SUB.ZIP\r\n" + none},
        {"copy ../A.ZIP A: > velmora.bb ", command_file_not_found, "File not found - ../A.ZIP\r\n" + none},
        {"copy sub/../A.ZIP A: > velmora.bb ", command_file_not_found, "File not found - sub/../A.ZIP\r\n" + none},
        {"copy /etc/passwd A: > velmora.bb ", command_bad_command, "Invalid switch - /etc/passwd\r\n" + none},
        {"copy \\A.ZIP A: > velmora.bb ", command_file_not_found, "File not found - \\A.ZIP\r\n" + none},
        {"copy A.ZIP C: > velmora.bb ", command_invalid_drive, "Invalid drive specification\r\n" + none},
        {"copy A.ZIP : > velmora.bb ", command_invalid_drive, "Invalid drive specification\r\n" + none},
        {"copy A.ZIP > velmora.bb ", command_bad_command, "Invalid number of parameters\r\n" + none},
        {"copy A.ZIP A: /Q > velmora.bb ", command_bad_command, "Invalid switch - /Q\r\n" + none},
        {"format A: > velmora.bb ", command_bad_command, "Bad command or file name\r\n"},
        {"erase GONE.ZIP > velmora.bb ", command_file_not_found, "File not found - GONE.ZIP\r\n"},
    };
    for (const auto& c : cases) {
        command_result result = run(c.line, false);
        EXPECT_EQ(result.failure, c.failure) << c.line;
        EXPECT_EQ(read_file(dir.path / "velmora.bb"), c.message) << c.line;
        // The reason must be in the result too, since the message itself went into the redirected
        // file.
        EXPECT_FALSE(result.reason.empty()) << c.line;
    }
    EXPECT_FALSE(fs::exists(floppy / "GONE.ZIP"));
    EXPECT_EQ(read_file(dir.path / "A.ZIP"), "x");
}

TEST_F(command_test, erase_and_del_remove_a_file_of_this_directory_only) {
    dir.write("velmora.bb", "old messages");
    run("erase velmora.bb", true);
    EXPECT_FALSE(fs::exists(dir.path / "velmora.bb"));
    dir.write("X.TMP", "");
    // In capitals, as the command word is matched without regard to case.
    run("DEL X.TMP", true);
    EXPECT_FALSE(fs::exists(dir.path / "X.TMP"));

    fs::create_directory(dir.path / "keep");
    std::ofstream(dir.path / "keep" / "K.TXT") << "k";
    // The current directory belongs to the whole process, so it is set back to dir.path below,
    // before the fixture removes the tree.
    fs::current_path(dir.path / "keep");
    run("erase ../velmora.out", false);
    run("erase /tmp", false);
    fs::current_path(dir.path);
    EXPECT_TRUE(fs::exists(dir.path / "keep" / "K.TXT"));
}

TEST_F(command_test, names_a_shell_would_act_on_are_taken_literally) {
    const char* names[] = {"$A&B.ZIP", "'Q'.ZIP", "`X`.ZIP", "(1)!.ZIP", "~#%.ZIP",
                           "{}^@.ZIP", "$(ID).ZIP"};
    for (const char* name : names) {
        // Each file holds its own name, so a copy that took the wrong source would show in its
        // content. A shell would end the command at the & of $A&B.ZIP and replace $(ID) by a
        // command's output.
        dir.write(name, name);
        std::string line = std::string("copy ") + name + " A: /V > velmora.bb ";
        run(line.c_str(), true);
        EXPECT_EQ(read_file(floppy / name), name);
    }
    EXPECT_EQ(fs::directory_iterator(floppy) == fs::directory_iterator(), false);
    // Seven names must give seven files: a name split in two, or expanded, would leave a further
    // entry that the loop above does not look for.
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(floppy)) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, std::size(names)) << "nothing else appeared on the diskette";
}

TEST_F(command_test, a_redirection_that_cannot_be_written_is_reported_not_fatal) {
    dir.write("A.ZIP", "x");
    // A directory cannot be opened for writing, so the redirection fails while the copy itself
    // succeeds. The failure is told in redirect_error alone, and run still expects true.
    fs::create_directory(dir.path / "velmora.bb");
    command_result result = run("copy A.ZIP A: > velmora.bb ", true);
    EXPECT_FALSE(result.redirect_error.empty());
    insert_empty_diskette();
    result = run("copy A.ZIP A: > sub/out.txt", true);
    EXPECT_FALSE(result.redirect_error.empty());
    // The missing directory of a redirection is not made on the way.
    EXPECT_FALSE(fs::exists(dir.path / "sub"));
}

}  // namespace

namespace {

// Takes the identity of the file as it stands now, so it must be called before anything is done to
// the file. Setting digest asks the copy for a SHA-256 as well.
command_source identity_of(const fs::path& path, bool digest = false) {
    struct stat info;
    EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
    return {info.st_dev, info.st_ino, info.st_size, digest};
}

struct swapped_case {
    const char* name;
    std::function<void(const fs::path& source)> swap;  // what befalls the listed file
};

// The file listed is the file copied, or nothing is: whatever stands under
// its name when the copy comes is checked on the open file itself.
TEST_F(command_test, a_copy_takes_only_the_file_that_was_listed) {
    dir.write("OUTSIDE", "secret");
    // The rows break the identity in different ways. Opening a FIFO for reading normally waits for
    // a writer, so a copy that opened it plainly would hang here. The grown file keeps its device
    // and inode, and only its size tells: 9 bytes listed, 13 after "more" is added.
    const swapped_case cases[] = {
        {"replaced by a link", [&](const fs::path& source) {
             fs::remove(source);
             fs::create_symlink(dir.path / "OUTSIDE", source);
         }},
        {"replaced by a FIFO", [](const fs::path& source) {
             fs::remove(source);
             ASSERT_EQ(mkfifo(source.c_str(), 0600), 0);
         }},
        {"replaced by another file", [&](const fs::path& source) {
             fs::remove(source);
             // A file system may give the new file the inode just freed. Its 5 bytes against the 9
             // listed still tell the two apart.
             dir.write("A.ZIP", "other");
         }},
        {"grown", [&](const fs::path& source) { std::ofstream(source, std::ios::app) << "more"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        drive_next_diskette(1);
        fs::remove(floppy / "A.ZIP");
        // This removes the link or FIFO the last row left, not what it points to. Without it, the
        // write below would go through the link into OUTSIDE.
        fs::remove(dir.path / "A.ZIP");
        dir.write("A.ZIP", "zip bytes");
        // Listed before the swap, as a run does: the list is made first and the copy comes later.
        command_source listed = identity_of(dir.path / "A.ZIP");
        c.swap(dir.path / "A.ZIP");
        command_result result;
        EXPECT_FALSE(run_command("copy A.ZIP A: > velmora.bb ", &listed, &result));
        EXPECT_EQ(result.failure, command_source_changed);
        EXPECT_TRUE(command_failure_of_the_file(result.failure));
        EXPECT_EQ(read_file(dir.path / "velmora.bb"), "File changed - A.ZIP\r\n" + none);
        EXPECT_FALSE(fs::exists(floppy / "A.ZIP"));
    }
    // Neither the swaps nor the refused copies may have written through the link.
    EXPECT_EQ(read_file(dir.path / "OUTSIDE"), "secret");
}

// The digest of the bytes copied only where it was asked for: nothing
// reads it otherwise, and it costs a second reading of them.
TEST_F(command_test, the_listed_file_is_copied_with_the_size_it_has_and_its_digest_if_asked) {
    dir.write("A.ZIP", "zip bytes");
    for (bool digest : {false, true}) {
        insert_empty_diskette();
        command_source listed = identity_of(dir.path / "A.ZIP", digest);
        command_result result;
        EXPECT_TRUE(run_command("copy A.ZIP A: > velmora.bb ", &listed, &result)) << result.message;
        EXPECT_EQ(result.copied_bytes, 9u);
        EXPECT_EQ(read_file(floppy / "A.ZIP"), "zip bytes");
        EXPECT_EQ(result.sha256, digest ? sha256_of("zip bytes") : "") << digest;
    }
}

// A source below the current directory is copied under its own name; the
// name beside it in the current directory is not touched.
TEST_F(command_test, a_source_below_the_current_directory_keeps_its_own_name) {
    fs::create_directories(dir.path / "sub" / "deep");
    // The two files differ in length, 5 bytes against 4, so copied_bytes alone shows which one was
    // taken.
    dir.write("sub/deep/A.ZIP", "below");
    dir.write("A.ZIP", "here");
    // Both separators must lead to the same file, and only the last part of the path becomes the
    // name on the diskette.
    for (const char* line : {"copy sub/deep/A.ZIP A: /V", "copy sub\\deep\\A.ZIP A: /V"}) {
        insert_empty_diskette();
        command_result result = run(line, true);
        EXPECT_EQ(result.copied_bytes, 5u);
        EXPECT_EQ(read_file(floppy / "A.ZIP"), "below");
    }
}

TEST_F(command_test, names_no_diskette_takes_are_the_files_fault_copies_onto_themselves_refused) {
    // A device name is refused in either case and with any extension: aux.zip is still AUX. The
    // host takes such names, so the source files can be made.
    for (const char* name : {"NUL", "aux.zip", "CON.TXT", "prn", "COM1", "lpt9.doc"}) {
        SCOPED_TRACE(name);
        dir.write(name, "device?");
        std::string line = std::string("copy ") + name + " A: > velmora.bb ";
        command_result result = run(line.c_str(), false);
        EXPECT_EQ(result.failure, command_bad_name);
        EXPECT_TRUE(command_failure_of_the_file(result.failure));
        EXPECT_FALSE(fs::exists(floppy / name));
    }
    // Near misses of the device names, which must copy: the digit runs from 1 to 9, so COM0 and
    // COM10 are plain, as is LPT without a digit. Their names differ, so no empty diskette is
    // needed between them.
    for (const char* name : {"COM0", "COM10", "NULL.ZIP", "LPT"}) {
        dir.write(name, "plain");
        std::string line = std::string("copy ") + name + " A: > velmora.bb ";
        run(line.c_str(), true);
    }
    // The diskette's own file, copied onto itself through a link.
    dir.write("floppy/ON.ZIP", "on the diskette");
    // The drive already holds ON.ZIP, so command_name_taken would fit as well. The test wants
    // command_onto_itself, so sameness has to be found before the name is looked at.
    fs::create_symlink(floppy / "ON.ZIP", dir.path / "ON.ZIP");
    command_result result = run("copy ON.ZIP A: > velmora.bb ", false);
    EXPECT_EQ(result.failure, command_onto_itself);
    EXPECT_EQ(read_file(floppy / "ON.ZIP"), "on the diskette");
}

struct fault_kind_case {
    command_failure failure;
    bool of_the_file;
};

TEST(command_failure, of_the_file_or_of_the_diskette) {
    // A fault of the file stays with it on whatever diskette comes next; one of the diskette may
    // be gone with another. A new command_failure value needs a row here on one side or the other.
    const fault_kind_case cases[] = {
        {command_file_not_found, true},   {command_access_denied, true},
        {command_source_changed, true},   {command_bad_name, true},
        {command_onto_itself, false},     {command_not_ready, false},
        {command_disk_full, false},       {command_write_protected, false},
        {command_verify_error, false},    {command_name_taken, false},
        {command_invalid_drive, false},   {command_failed, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(command_failure_of_the_file(c.failure), c.of_the_file) << c.failure;
}

// Whatever stood under velmora.bb is replaced, not written through.
TEST_F(command_test, the_scratch_file_replaces_a_link_in_its_place) {
    dir.write("A.ZIP", "x");
    dir.write("TARGET", "keep me");
    // The hard link is the harder case: is_symlink says nothing of it, and truncating the file in
    // place would empty TARGET. Only TARGET's unchanged content shows that the name was replaced.
    for (bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link");
        insert_empty_diskette();
        // Creating a link throws where the name exists, and the first round leaves a velmora.bb
        // behind.
        fs::remove(dir.path / "velmora.bb");
        if (hard)
            fs::create_hard_link(dir.path / "TARGET", dir.path / "velmora.bb");
        else
            fs::create_symlink(dir.path / "TARGET", dir.path / "velmora.bb");
        run("copy A.ZIP A: > velmora.bb ", true);
        EXPECT_EQ(read_file(dir.path / "TARGET"), "keep me");
        EXPECT_FALSE(fs::is_symlink(dir.path / "velmora.bb"));
        EXPECT_EQ(read_file(dir.path / "velmora.bb"), "        1 file(s) copied\r\n");
    }
}

}  // namespace
