#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/dos/file_lock.h"
#include "support/temp_dir.h"

namespace {

// Whether another process finds the directory locked: a child opens it
// afresh (a forked child would share this process's open directory, and
// its lock with it) and asks without waiting.
bool locked_for_another_process(const std::string& path) {
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
        _exit(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

// Another process holding the directory's lock until it is killed.
pid_t hold_in_another_process(const std::string& path) {
    int ready[2];
    if (pipe(ready) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
        char done = fd >= 0 && flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
        ssize_t ignored = write(ready[1], &done, 1);
        (void)ignored;
        pause();
        _exit(0);
    }
    char done = 'n';
    ssize_t got = read(ready[0], &done, 1);
    close(ready[0]);
    close(ready[1]);
    return got == 1 && done == 'y' ? child : -1;
}

TEST(directory_lock, one_process_at_a_time_holds_a_directory) {
    temp_dir dir;
    std::filesystem::create_directory(dir.path / "other");
    std::filesystem::create_directory(dir.path / "theirs");
    std::string why;
    ASSERT_EQ(lock_directory(".", &why), lock_taken) << why;
    EXPECT_EQ(lock_directory(dir.path.c_str(), &why), lock_taken) << "the same directory again";
    EXPECT_TRUE(locked_for_another_process("."));
    // Taking another directory gives up the first.
    ASSERT_EQ(lock_directory("other", &why), lock_taken) << why;
    EXPECT_FALSE(locked_for_another_process("."));
    EXPECT_TRUE(locked_for_another_process("other"));

    pid_t holder = hold_in_another_process("theirs");
    ASSERT_GT(holder, 0);
    EXPECT_EQ(lock_directory("theirs", &why), lock_held_elsewhere);
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(lock_directory("theirs", &why), lock_taken) << "a dead run's lock is gone";

    EXPECT_EQ(lock_directory("missing", &why), lock_unavailable);
    EXPECT_FALSE(why.empty());
}

struct leftover_case {
    const char* name;
    // Makes `path`; a lock it takes is held through `held`.
    void (*make)(const std::filesystem::path& path, int* held);
    bool removed;
    const char* opened_why;  // what open_regular says of it; empty: it opens
};

const leftover_case leftover_cases[] = {
    {"a regular file no one holds",
     [](const std::filesystem::path& path, int*) { std::ofstream(path) << "left"; }, true, ""},
    {"a regular file another open file holds",
     [](const std::filesystem::path& path, int* held) {
         std::ofstream(path) << "in use";
         *held = open(path.c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(lock_exclusive(*held), lock_taken);
     },
     false, ""},
    {"a symbolic link to a file no one holds",
     [](const std::filesystem::path& path, int*) {
         std::ofstream(path.string() + ".target") << "elsewhere";
         std::filesystem::create_symlink(path.string() + ".target", path);
     },
     false, "is a symbolic link"},
    {"a FIFO no one writes",
     [](const std::filesystem::path& path, int*) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
     false, "is a FIFO"},
    {"a directory",
     [](const std::filesystem::path& path, int*) { std::filesystem::create_directory(path); },
     false, "is a directory"},
};

// Only a regular file whose lock is free goes; a link is never followed
// and a FIFO never waited on, and both stay with what they lead to.
TEST(file_lock, only_a_regular_file_whose_lock_is_free_is_removed) {
    for (const auto& c : leftover_cases) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        std::filesystem::path path = dir.path / "leftover";
        int held = -1;
        c.make(path, &held);
        std::string why;
        int fd = open_regular(path.string(), O_RDONLY, &why);
        EXPECT_EQ(fd >= 0, std::string(c.opened_why).empty()) << why;
        if (fd >= 0)
            close(fd);
        else
            EXPECT_EQ(why, c.opened_why);
        EXPECT_EQ(remove_when_unlocked(path.string()), c.removed);
        std::error_code ignored;
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(path, ignored)),
                  !c.removed);
        if (held >= 0)
            close(held);
    }
}

}  // namespace
