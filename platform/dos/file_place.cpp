/*
 * Creates files below a directory without replacing what is there, and reads them back. Both
 * directions split the relative path at its slashes, walk to the parent directory by descriptor
 * and then work on the last name relative to that descriptor, so a directory renamed meanwhile
 * does not divert them. Writing goes through a scratch file in that same parent, which is filled,
 * synced and dated before it takes the final name. The errno travels back through `number`, since
 * the closing calls in between may change it.
 */
#include "platform/dos/file_place.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos/fd_read.h"

namespace {

// The result holds at least one name, even for an empty path, so callers may use back(). Empty
// names are kept: "sub1//A.ZIP" gives "sub1", "" and "A.ZIP".
std::vector<std::string> names_of(const std::string& relative) {
    std::vector<std::string> names;
    size_t start = 0;
    for (;;) {
        size_t end = relative.find('/', start);
        names.push_back(relative.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return names;
        start = end + 1;
    }
}

// Refusing empty names also refuses an absolute path or a doubled or trailing slash; ".." would
// climb out of the directory.
bool is_plain_name(const std::string& name) {
    return !name.empty() && name != "." && name != "..";
}

std::string failure(const std::string& what, int number) {
    return what + ": " + std::strerror(number);
}

// The directory that holds the last name of `names`, open; -1 with why
// and the errno. Each name is opened below the one before, never through
// a link.
int open_parent(const std::string& directory, const std::vector<std::string>& names, bool make,
                std::string* error, int* number) {
    // The starting directory itself may be reached through a link; O_NOFOLLOW applies from the
    // next name on.
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *number = errno;
        *error = failure("cannot open " + directory, *number);
        return -1;
    }
    std::string reached = directory;
    for (size_t i = 0; i + 1 < names.size(); ++i) {
        reached += "/" + names[i];
        int next = openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        // A directory just made is opened with the same flags, so a link put in its place
        // meanwhile is still refused. When mkdirat fails, its errno is the one reported.
        if (next < 0 && errno == ENOENT && make && mkdirat(fd, names[i].c_str(), 0777) == 0)
            next = openat(fd, names[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        *number = errno;
        close(fd);
        if (next < 0) {
            *error = *number == ELOOP || *number == ENOTDIR
                         ? reached + " is not a directory"
                         : failure("cannot open " + reached, *number);
            return -1;
        }
        fd = next;
    }
    return fd;
}

bool write_all(int fd, const std::string& bytes, int* number) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of nothing counts as a full disk, otherwise the loop could go round forever.
        if (written <= 0) {
            *number = written < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(written);
    }
    return true;
}

// The new file, written whole under a name of our own, with its time.
bool write_beside(int parent, const std::string& scratch, const std::string& bytes,
                  int64_t seconds, int32_t nanoseconds, int* number) {
    // O_EXCL makes the open fail when the scratch name exists already, so no other file's bytes
    // are overwritten.
    int fd = openat(parent, scratch.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        *number = errno;
        return false;
    }
    struct timespec times[2] = {{0, UTIME_NOW}, {static_cast<time_t>(seconds), nanoseconds}};
    // The time is set after the last write, which would otherwise move it. Each comma expression
    // saves the errno and yields false, ending the chain at the first failure.
    bool written = write_all(fd, bytes, number) && (fsync(fd) == 0 || (*number = errno, false)) &&
                   (futimens(fd, times) == 0 || (*number = errno, false));
    // An error of close counts as a failed write, but does not hide an earlier errno.
    if (close(fd) != 0 && written) {
        *number = errno;
        written = false;
    }
    return written;
}

// The scratch file takes the name unless something has it. Where the file
// system cannot refuse to replace in one step, a hard link does; where it
// has no links either (FAT), the name is looked at just before.
place_result take_the_name(int parent, const std::string& scratch, const std::string& name,
                           int* number) {
    if (renameat2(parent, scratch.c_str(), parent, name.c_str(), RENAME_NOREPLACE) == 0)
        return place_done;
    if (errno == EEXIST)
        return place_exists;
    if (errno != EINVAL && errno != ENOSYS) {
        *number = errno;
        return place_failed;
    }
    // linkat fails with EEXIST instead of replacing. Once it succeeds the file has both names, and
    // dropping the scratch one leaves the data in place.
    if (linkat(parent, scratch.c_str(), parent, name.c_str(), 0) == 0) {
        unlinkat(parent, scratch.c_str(), 0);
        return place_done;
    }
    if (errno == EEXIST)
        return place_exists;
    struct stat info;
    if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
        return place_exists;
    if (renameat(parent, scratch.c_str(), parent, name.c_str()) == 0)
        return place_done;
    *number = errno;
    return place_failed;
}

// Between the scratch file's making and its end, a termination signal
// waits, so that none leaves it behind.
struct signals_held {
    sigset_t before;
    signals_held() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &before);
    }
    // A signal that arrived meanwhile is delivered when the old mask returns.
    ~signals_held() { sigprocmask(SIG_SETMASK, &before, nullptr); }
};

}  // namespace

bool directory_make(const std::string& path, std::string* error) {
    // "/a/b" splits into "", "a" and "b", so the root must be put in front here; the loop skips
    // the empty name and reaches "/a", then "/a/b".
    std::string reached = path.compare(0, 1, "/") == 0 ? "/" : "";
    for (const auto& name : names_of(path)) {
        if (name.empty())
            continue;
        reached += reached.empty() || reached.back() == '/' ? name : "/" + name;
        struct stat info;
        if (stat(reached.c_str(), &info) == 0) {
            if (S_ISDIR(info.st_mode))
                continue;
            *error = reached + " is not a directory";
            return false;
        }
        // EEXIST is accepted because another process may make the directory between the stat and
        // this call.
        if (mkdir(reached.c_str(), 0777) != 0 && errno != EEXIST) {
            *error = failure("cannot make " + reached, errno);
            return false;
        }
    }
    return true;
}

place_result file_place_new(const std::string& directory, const std::string& relative,
                            const std::string& bytes, int64_t mtime_seconds,
                            int32_t mtime_nanoseconds, std::string* error) {
    std::vector<std::string> names = names_of(relative);
    for (const auto& name : names)
        if (!is_plain_name(name)) {
            *error = relative + " is no path below " + directory;
            return place_failed;
        }
    int number = 0;
    int parent = open_parent(directory, names, true, error, &number);
    if (parent < 0)
        return place_failed;
    const std::string& name = names.back();
    struct stat info;
    // This early look spares writing the bytes for nothing; take_the_name still decides, as the
    // name may appear later. A dangling link counts as existing too.
    if (fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        close(parent);
        return place_exists;
    }
    // The process number keeps concurrent processes apart, the counter successive calls within one
    // process.
    static unsigned counter = 0;
    char scratch[64];
    std::snprintf(scratch, sizeof scratch, ".velmora-%ld-%u.part", static_cast<long>(getpid()),
                  ++counter);
    place_result result = place_failed;
    {
        // The block ends after the unlinkat below, so signals stay held until the scratch name is
        // gone.
        signals_held held;
        if (write_beside(parent, scratch, bytes, mtime_seconds, mtime_nanoseconds, &number))
            result = take_the_name(parent, scratch, name, &number);
        if (result != place_done)
            unlinkat(parent, scratch, 0);
    }
    close(parent);
    if (result == place_failed)
        *error = failure("cannot write " + directory + "/" + relative, number);
    return result;
}

bool file_read_below(const std::string& directory, const std::string& relative,
                     size_t max_bytes, std::string* bytes, bool* missing, std::string* error) {
    *missing = false;
    std::vector<std::string> names = names_of(relative);
    int number = 0;
    int parent = open_parent(directory, names, false, error, &number);
    // A missing directory on the way counts as a missing file; other failures leave *missing
    // false.
    if (parent < 0) {
        *missing = number == ENOENT;
        return false;
    }
    // O_NONBLOCK keeps the open from waiting on a FIFO. The type is then checked on the open
    // descriptor, so the file examined is the one read.
    int fd = openat(parent, names.back().c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    number = errno;
    close(parent);
    std::string path = directory + "/" + relative;
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *missing = fd < 0 && number == ENOENT;
        *error = fd < 0 ? failure("cannot read " + path, number)
                        : path + " is not a regular file";
        if (fd >= 0)
            close(fd);
        return false;
    }
    bool cut = false;
    // With max_bytes 100, a result of 101 bytes tells the caller the file is too long; `cut` is
    // not passed on.
    bool read = read_to_end(fd, max_bytes + 1, bytes, &cut, &number);
    close(fd);
    if (!read)
        *error = failure("cannot read " + path, number);
    return read;
}
