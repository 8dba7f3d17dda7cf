/*
 * Takes flock locks without waiting and opens names only when they lead to regular files. A lock
 * stays with its open descriptor, so the directory lock keeps its descriptor in held_directory,
 * and the removal of a leftover file keeps its own open until the unlink is done. Where errno
 * carries the reason for a failure, it is read or saved before a later close can change it.
 */
#include "platform/dos/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

lock_result lock_exclusive(int fd) {
    int result;
    while ((result = flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (result == 0)
        return lock_taken;
    return errno == EWOULDBLOCK ? lock_held_elsewhere : lock_unavailable;
}

namespace {

// The open directory that carries the directory lock. Close-on-exec: a
// child that outlived this process must not keep the lock alive.
int held_directory = -1;

bool same_directory(int fd, int other) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

lock_result lock_directory(const char* path, std::string* why) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return lock_unavailable;
    }
    // A second open of the same directory would clash with this process's own lock and look held
    // elsewhere, so identity is compared before locking.
    if (held_directory >= 0 && same_directory(fd, held_directory)) {
        close(fd);
        return lock_taken;
    }
    lock_result result = lock_exclusive(fd);
    if (result != lock_taken) {
        *why = std::strerror(errno);
        close(fd);
        return result;
    }
    // The old lock goes only once the new one is held; a failed attempt leaves it in place.
    if (held_directory >= 0)
        close(held_directory);
    held_directory = fd;
    return lock_taken;
}

const char* file_kind(mode_t mode) {
    if (S_ISLNK(mode))
        return "a symbolic link";
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISBLK(mode) || S_ISCHR(mode))
        return "a device";
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISSOCK(mode))
        return "a socket";
    return "a regular file";
}

namespace {

int refuse(std::string* why, mode_t mode) {
    *why = std::string("is ") + file_kind(mode);
    // Set last, because building the text may change errno.
    errno = S_ISLNK(mode) ? ELOOP : EINVAL;
    return -1;
}

}  // namespace

int open_regular(const std::string& path, int flags, std::string* why) {
    struct stat entry;
    if (lstat(path.c_str(), &entry) != 0) {
        *why = std::strerror(errno);
        return -1;
    }
    if (!S_ISREG(entry.st_mode))
        return refuse(why, entry.st_mode);
    // O_NONBLOCK keeps a FIFO swapped in after the lstat from blocking the open, and O_NOFOLLOW
    // turns a swapped-in link into ELOOP.
    int fd = open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int number = errno;
        *why = number == ELOOP ? "is a symbolic link" : std::strerror(number);
        errno = number;
        return -1;
    }
    struct stat opened;
    if (fstat(fd, &opened) != 0) {
        int number = errno;
        close(fd);
        *why = std::strerror(number);
        errno = number;
        return -1;
    }
    if (!S_ISREG(opened.st_mode)) {
        close(fd);
        return refuse(why, opened.st_mode);
    }
    // The flag was needed for the open alone; the caller gets a descriptor in ordinary blocking
    // mode.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The lock is taken on the file the name led to; the name is removed only
// while it still leads there, so a file made meanwhile under the same name
// is left alone.
bool remove_when_unlocked(const std::string& path) {
    std::string ignored;
    int fd = open_regular(path, O_RDONLY, &ignored);
    if (fd < 0)
        return false;
    bool removed = false;
    struct stat held, named;
    if (lock_exclusive(fd) == lock_taken && fstat(fd, &held) == 0 &&
        lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        removed = unlink(path.c_str()) == 0;
    // Closing drops the lock, so it comes after the unlink.
    close(fd);
    return removed;
}
