// Erasing a source once its copy is safe on a diskette. A source goes only
// while it is still the file that was listed (its device, inode, size,
// time of last change and its inode's time of last change, both to the
// nanosecond), and only by unlinking the name it was listed by: a link is
// removed as a link, and what it leads to stays.
#pragma once

#include <cstdint>
#include <string>

struct listed_source {
    uint64_t device;
    uint64_t inode;
    int64_t size;
    int64_t mtime_seconds;
    int32_t mtime_nanoseconds;
    // A rewrite can set the time above back to what it was, with its size;
    // the inode's change time it cannot.
    int64_t ctime_seconds;
    int32_t ctime_nanoseconds;
};

// Whether the file at `path` is still the listed one and its copy `name`
// on the current diskette of the drive has its bytes: read back from the
// medium when `read_back`, taken as read when the copy was verified as it
// was written. False, with why, otherwise.
bool source_may_go(const std::string& path, const listed_source& listed, int drive,
                   const char* name, bool read_back, std::string* why);

// Unlinks `path` when it still leads to the listed file.
bool erase_source(const std::string& path, const listed_source& listed, std::string* why);
