/*
 * Compares a source with the stat values kept from its listing, and unlinks it on request.
 * source_may_go can first have the copy read back against the open source; erase_source repeats
 * only the check of the file, so it relies on its caller having asked source_may_go about the
 * copy. Nothing is remembered between the two calls.
 */
#include "platform/interpreter/source_erase.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/drives/drive.h"

namespace {

// A directory or FIFO does not match, whatever its numbers.
bool same_file(const struct stat& info, const listed_source& listed) {
    return S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_dev) == listed.device &&
           static_cast<uint64_t>(info.st_ino) == listed.inode;
}

bool same_times(const struct stat& info, const listed_source& listed) {
    return info.st_mtim.tv_sec == listed.mtime_seconds &&
           info.st_mtim.tv_nsec == listed.mtime_nanoseconds &&
           info.st_ctim.tv_sec == listed.ctime_seconds &&
           info.st_ctim.tv_nsec == listed.ctime_nanoseconds;
}

bool is_listed(const struct stat& info, const listed_source& listed) {
    return same_file(info, listed) && info.st_size == listed.size && same_times(info, listed);
}

// stat follows a link, so the values compared are those of the file it leads to.
bool still_listed(const std::string& path, const listed_source& listed, std::string* why) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        *why = "cannot look at " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!is_listed(info, listed)) {
        *why = path + " changed since it was listed";
        return false;
    }
    return true;
}

}  // namespace

bool source_may_go(const std::string& path, const listed_source& listed, int drive,
                   const char* name, bool read_back, std::string* why) {
    if (!read_back)
        return still_listed(path, listed, why);
    // Opened once, without waiting on a FIFO put under the name, and
    // compared from that open file.
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *why = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info;
    // A failed fstat is reported as a change too.
    bool same = fstat(fd, &info) == 0 && is_listed(info, listed);
    if (!same)
        *why = path + " changed since it was listed";
    drive_error error{drive_error_none, ""};
    if (same && !drive_read_back(drive, fd, path.c_str(), name, &error)) {
        *why = "its copy could not be read back equal: " + error.reason;
        same = false;
    }
    close(fd);
    // The descriptor stays on the file first opened; the name is looked up again because it may
    // lead elsewhere, or the file may have been rewritten, while the copy was being read.
    return same && still_listed(path, listed, why);
}

bool erase_source(const std::string& path, const listed_source& listed, std::string* why) {
    if (!still_listed(path, listed, why))
        return false;
    if (unlink(path.c_str()) == 0)
        return true;
    *why = "cannot erase " + path + ": " + std::strerror(errno);
    return false;
}
