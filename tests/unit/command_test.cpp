#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/command.h"
#include "support/drive_env.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class command_test : public ::testing::Test {
protected:
    temp_dir dir;
    fs::path floppy = dir.path / "floppy";
    drive_env env{(fs::create_directory(floppy), floppy.string())};

    command_result run(const char* line, bool expected_ok) {
        command_result result;
        EXPECT_EQ(run_command(line, &result), expected_ok) << line << ": " << result.message;
        return result;
    }
};

TEST_F(command_test, copy_puts_the_file_on_the_diskette_and_says_so) {
    dir.write("A.ZIP", "zip bytes");
    for (const char* line : {"copy A.ZIP A: > velmora.bb ", "copy A.ZIP A: /V > velmora.bb "}) {
        command_result result = run(line, true);
        EXPECT_EQ(result.failure, command_ok);
        EXPECT_EQ(read_file(floppy / "A.ZIP"), "zip bytes");
        EXPECT_EQ(read_file(dir.path / "velmora.bb"), "        1 file(s) copied\r\n");
    }
}

TEST_F(command_test, copy_replaces_a_file_of_the_same_name) {
    dir.write("A.ZIP", "new");
    std::ofstream(floppy / "A.ZIP") << "old and longer";
    run("copy A.ZIP A:", true);
    EXPECT_EQ(read_file(floppy / "A.ZIP"), "new");
}

struct failing_case {
    const char* line;
    command_failure failure;
    const char* message;
};

TEST_F(command_test, failures_are_told_in_the_dos_manner) {
    dir.write("A.ZIP", "x");
    fs::create_directory(dir.path / "SUB.ZIP");
    const failing_case cases[] = {
        {"copy GONE.ZIP A: > velmora.bb ", command_file_not_found, "File not found - GONE.ZIP\r\n"},
        {"copy SUB.ZIP A: > velmora.bb ", command_file_not_found, "File not found - SUB.ZIP\r\n"},
        {"copy ../A.ZIP A: > velmora.bb ", command_file_not_found, "File not found - ../A.ZIP\r\n"},
        {"copy A.ZIP C: > velmora.bb ", command_invalid_drive, "Invalid drive specification\r\n"},
        {"copy A.ZIP : > velmora.bb ", command_invalid_drive, "Invalid drive specification\r\n"},
        {"copy A.ZIP > velmora.bb ", command_bad_command, "Invalid number of parameters\r\n"},
        {"copy A.ZIP A: /Q > velmora.bb ", command_bad_command, "Invalid switch - /Q\r\n"},
        {"format A: > velmora.bb ", command_bad_command, "Bad command or file name\r\n"},
        {"erase GONE.ZIP > velmora.bb ", command_file_not_found, "File not found - GONE.ZIP\r\n"},
    };
    for (const auto& c : cases) {
        command_result result = run(c.line, false);
        EXPECT_EQ(result.failure, c.failure) << c.line;
        EXPECT_EQ(read_file(dir.path / "velmora.bb"), c.message) << c.line;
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
    run("DEL X.TMP", true);
    EXPECT_FALSE(fs::exists(dir.path / "X.TMP"));

    fs::create_directory(dir.path / "keep");
    std::ofstream(dir.path / "keep" / "K.TXT") << "k";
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
        dir.write(name, name);
        std::string line = std::string("copy ") + name + " A: /V > velmora.bb ";
        run(line.c_str(), true);
        EXPECT_EQ(read_file(floppy / name), name);
    }
    EXPECT_EQ(fs::directory_iterator(floppy) == fs::directory_iterator(), false);
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(floppy)) {
        (void)entry;
        ++count;
    }
    EXPECT_EQ(count, std::size(names)) << "nothing else appeared on the diskette";
}

TEST_F(command_test, a_redirection_that_cannot_be_written_is_reported_not_fatal) {
    dir.write("A.ZIP", "x");
    fs::create_directory(dir.path / "velmora.bb");
    command_result result = run("copy A.ZIP A: > velmora.bb ", true);
    EXPECT_FALSE(result.redirect_error.empty());
    result = run("copy A.ZIP A: > sub/out.txt", true);
    EXPECT_FALSE(result.redirect_error.empty());
    EXPECT_FALSE(fs::exists(dir.path / "sub"));
}

}  // namespace
