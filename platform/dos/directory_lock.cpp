#include "platform/dos/directory_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// The open directory that carries the lock. Close-on-exec: a child that
// outlived this process must not keep the lock alive.
int held_fd = -1;

bool same_directory(int fd, int other) {
    struct stat a, b;
    return fstat(fd, &a) == 0 && fstat(other, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

}  // namespace

directory_lock_result lock_directory(const char* path, std::string* why) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *why = std::strerror(errno);
        return lock_unavailable;
    }
    if (held_fd >= 0 && same_directory(fd, held_fd)) {
        close(fd);
        return lock_taken;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int number = errno;
        close(fd);
        *why = std::strerror(number);
        return number == EWOULDBLOCK ? lock_held_elsewhere : lock_unavailable;
    }
    if (held_fd >= 0)
        close(held_fd);
    held_fd = fd;
    return lock_taken;
}
