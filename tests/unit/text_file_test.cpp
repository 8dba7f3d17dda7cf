/*
 * Runs the text file functions against real files in a temporary directory: splitting, appending,
 * refusing special files and reading up to a limit. Bare names such as "log" must resolve inside
 * that directory, so the temp_dir is created first. The last test forks a child that appends under
 * a file size limit and reports through its exit status, after which the parent reads what the
 * file holds.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/text_file.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

TEST(text_file, a_text_is_split_at_each_line_end) {
    const struct {
        const char* text;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"one", {"one"}},
        {"one\n", {"one"}},
        {"one\n\ntwo", {"one", "", "two"}},
        {"one\r\n two \n", {"one\r", " two "}},
        {"\n", {""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A line end closes a line and opens none: "one\n" gives one line and "\n" one empty line.
        // The '\r' of a "\r\n" stays in its line.
        EXPECT_EQ(text_lines(c.text), c.lines);
    }
}

TEST(text_file, lines_are_appended_as_given) {
    temp_dir dir;
    dir.write("log", "one\r\n");
    std::string error;
    text_file* file = text_append_open("log", &error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_TRUE(text_append_lines(file, "two\r\nthree\n", &error)) << error;
    // The size covers what was there before the append: 5 + 5 + 6 bytes.
    EXPECT_EQ(text_size(file), 16);
    EXPECT_TRUE(text_close(file, &error));
    EXPECT_EQ(read_file(dir.path / "log"), "one\r\ntwo\r\nthree\n");
}

TEST(text_file, a_link_a_directory_or_a_fifo_is_refused) {
    temp_dir dir;
    dir.write("elsewhere", "keep");
    fs::create_symlink(dir.path / "elsewhere", dir.path / "link");
    fs::create_directory(dir.path / "directory");
    // Opening a FIFO for writing normally waits for a reader. There is none here, so the refusal
    // must come without that wait or the test hangs.
    ASSERT_EQ(mkfifo("fifo", 0600), 0);
    const struct {
        const char* name;
        const char* why;
    } cases[] = {
        {"link", "it is a symbolic link"},
        {"directory", "Is a directory"},
        {"fifo", "it is not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_EQ(text_append_open(c.name, &error), nullptr);
        EXPECT_EQ(error, c.why);
        std::string contents;
        bool cut = false, missing = false;
        EXPECT_FALSE(text_read_whole(c.name, 100, &contents, &cut, &missing, &error));
        EXPECT_FALSE(missing);
    }
    EXPECT_EQ(read_file(dir.path / "elsewhere"), "keep");
}

TEST(text_file, a_whole_read_says_when_it_was_cut_or_there_is_no_file) {
    temp_dir dir;
    dir.write("text", "0123456789");
    std::string contents, error;
    bool cut = false, missing = false;
    EXPECT_TRUE(text_read_whole("text", 4, &contents, &cut, &missing, &error));
    EXPECT_EQ(contents, "0123");
    EXPECT_TRUE(cut);
    // cut is still true from the call before, so this call has to clear it. A limit equal to the
    // 10 bytes held cuts nothing.
    EXPECT_TRUE(text_read_whole("text", 10, &contents, &cut, &missing, &error));
    EXPECT_FALSE(cut);
    EXPECT_FALSE(text_read_whole("none", 10, &contents, &cut, &missing, &error));
    EXPECT_TRUE(missing);
}

struct short_write_case {
    const char* name;
    std::string before;  // what the file holds
    std::string append;  // what is asked to go after it
    long limit;          // the file size limit of the writing process
    bool written;
    std::string after;
};

// The process's file size limit cuts a write short at its bytes: the file
// must end as it was, at a line end, never in the middle of the new line.
const short_write_case short_write_cases[] = {
    {"room for all", "one\n", "two\n", 100, true, "one\ntwo\n"},
    {"cut inside the line", "one\n", "a line too long for the room\n", 12, false, "one\n"},
    {"cut inside the second line", "one\n", "two\nthree and more\n", 12, false, "one\n"},
    {"no room at all", "one\n", "two\n", 4, false, "one\n"},
    {"a file that ended inside a line", "one\ntw", "three and more\n", 12, false, "one\n"},
};

void PrintTo(const short_write_case& c, std::ostream* out) {
    *out << c.name;
}

class text_file_short_write : public ::testing::TestWithParam<short_write_case> {};

// The write runs in a child process of its own, which alone gets the limit.
TEST_P(text_file_short_write, leaves_whole_lines_only) {
    const short_write_case& c = GetParam();
    temp_dir dir;
    dir.write("log", c.before);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Has to come before the append: by default a write past the limit raises SIGXFSZ, which
        // would end the child before it could report.
        text_size_limit_fails_writes();
        rlimit limit = {static_cast<rlim_t>(c.limit), static_cast<rlim_t>(c.limit)};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::string error;
        text_file* file = text_append_open("log", &error);
        bool written = file && text_append_lines(file, c.append, &error);
        // Taken before text_close, which gets the same error string and could fill it.
        bool told = written || !error.empty();
        text_close(file, &error);
        // _exit runs no destructors, so the child's copy of temp_dir cannot remove the directory
        // the parent still reads. Status 3 means a failure without a message, which matches
        // neither expected status.
        _exit(!told ? 3 : written ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), c.written ? 0 : 1);
    // With 4 bytes held and a limit of 12, 8 more fit. Of "two\nthree and more\n" that is
    // "two\nthre", yet "two" must go as well: a failed append leaves none of its lines. The "tw"
    // of an unfinished last line goes too.
    EXPECT_EQ(read_file(dir.path / "log"), c.after);
}

INSTANTIATE_TEST_SUITE_P(limits, text_file_short_write, ::testing::ValuesIn(short_write_cases),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

}  // namespace
