// Whole-file advisory locks (flock) between processes that agree to take
// them: a lock lives as long as the open file it was taken on, so the
// lock of a process that was killed is free again at once. What a lock
// guards is the caller's business; here are only the locks (on an open
// file, and on a directory for the whole life of the process), the
// opening of a name that must be a regular file, and the removal of a
// file whose owner has gone.
#pragma once

#include <sys/stat.h>

#include <string>

enum lock_result {
    lock_taken,          // this process holds it now
    lock_held_elsewhere, // another open file holds it: another process
    lock_unavailable,    // no such file, or its file system takes no lock
};

// An exclusive lock on the open file, taken without waiting.
lock_result lock_exclusive(int fd);

// An exclusive lock on the directory `path`, taken without waiting and
// held by this process until it ends (however it ends: the system drops
// it with the process). The process holds at most one such lock: taking
// another gives up the one before, and taking the same directory again
// keeps it.
lock_result lock_directory(const char* path, std::string* why);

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
