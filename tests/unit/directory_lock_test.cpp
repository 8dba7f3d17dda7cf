#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/dos/directory_lock.h"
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

}  // namespace
