// Whole-file advisory locks (flock) between processes that agree to take
// them: a lock lives as long as the open file it was taken on, so the
// lock of a process that was killed is free again at once. What a lock
// guards is the caller's business; here are only the lock, the opening of
// a name that must be a regular file, and the removal of a file whose
// owner has gone.
#pragma once

#include <sys/stat.h>

#include <string>

enum lock_outcome {
    lock_taken,     // the caller holds the lock now
    lock_busy,      // another open file holds it
    lock_unusable,  // the file system has no locks, or another error
};

// An exclusive lock on the open file, taken without waiting.
lock_outcome lock_exclusive(int fd);

// What a directory entry is, by its type bits, for a message:
// "a symbolic link", "a FIFO", "a device", "a directory", "a socket",
// "a regular file".
const char* file_kind(mode_t mode);

// Opens the regular file at `path` without following a link and without
// waiting on a FIFO (flags: O_RDONLY or O_RDWR, O_CLOEXEC is added). A
// FIFO, a device or a directory is looked at with lstat first and never
// opened; a name swapped between that look and the open is refused too.
// -1 otherwise, with errno set (ELOOP for a link, EINVAL for anything else
// that is not a regular file) and `why` saying what is there ("is a
// FIFO", "No such file or directory").
int open_regular(const std::string& path, int flags, std::string* why);

// Removes `path` when it is a regular file, not a link, and no process
// holds a lock on it: a file left by a process that died. True when it
// was removed.
bool remove_when_unlocked(const std::string& path);
