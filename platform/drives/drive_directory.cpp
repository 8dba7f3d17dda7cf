// A drive that is a mounted directory. A copy is written under a temporary
// name next to its target, flushed, optionally read back, and only then
// renamed over the target, so a failed or interrupted copy never leaves a
// half-written file under the real name. The temporary name is ours alone
// and an 8.3 one (a medium mounted without long names takes it too); one
// left by a run that was killed is removed when the drive is measured.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_pattern.h"
#include "platform/drives/drive_media.h"

namespace {

constexpr size_t copy_chunk = 64 * 1024;
const char temporary_name[] = "~VELMORA.TMP";


std::string join(const std::string& directory, const char* name) {
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

bool write_all(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t put = write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

ssize_t read_some(int fd, char* into, size_t size) {
    ssize_t got;
    while ((got = read(fd, into, size)) < 0 && errno == EINTR) {
    }
    return got;
}

// Reads up to `size` bytes, fewer only at end of file.
ssize_t read_full(int fd, char* into, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t got = read_some(fd, into + done, size - done);
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

bool stop_requested(interrupt_check pending, drive_error* error) {
    if (!pending || !pending())
        return false;
    drive_fail(error, drive_error_interrupted, "the copy was interrupted");
    return true;
}

bool write_failure(drive_error* error, const std::string& target) {
    int number = errno;
    return drive_fail(error, medium_error_kind(number),
                      "cannot write " + target + ": " + std::strerror(number));
}

bool copy_data(int source, int target, const char* source_path, const std::string& target_path,
               interrupt_check pending, uint64_t* copied_bytes, drive_error* error) {
    std::vector<char> buffer(copy_chunk);
    for (;;) {
        if (stop_requested(pending, error))
            return false;
        ssize_t got = read_some(source, buffer.data(), buffer.size());
        if (got < 0)
            return drive_fail(error, drive_error_source,
                              std::string("cannot read ") + source_path + ": " +
                                  std::strerror(errno));
        if (got == 0)
            return true;
        if (!write_all(target, buffer.data(), static_cast<size_t>(got)))
            return write_failure(error, target_path);
        *copied_bytes += static_cast<uint64_t>(got);
    }
}

// A source that grew or shrank while it was read gave a copy of no size it
// ever had.
bool size_kept(int source, uint64_t copied_bytes, const char* source_path, drive_error* error) {
    struct stat info;
    if (fstat(source, &info) == 0 && static_cast<uint64_t>(info.st_size) == copied_bytes)
        return true;
    return drive_fail(error, drive_error_source,
                      std::string(source_path) + " changed while it was copied");
}

// Compares the copy, as the medium holds it, with the source byte for byte.
bool verify_copy(int source, const std::string& copy_path, const char* source_path,
                 interrupt_check pending, drive_error* error) {
    int copy = open(copy_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (copy < 0 || lseek(source, 0, SEEK_SET) != 0) {
        int number = errno;
        if (copy >= 0)
            close(copy);
        return drive_fail(error, drive_error_verify,
                          "cannot read the copy back: " + std::string(std::strerror(number)));
    }
    std::vector<char> expected(copy_chunk), actual(copy_chunk);
    bool same = true;
    std::string why = "the copy differs from " + std::string(source_path);
    for (;;) {
        if (stop_requested(pending, error)) {
            close(copy);
            return false;
        }
        ssize_t want = read_full(source, expected.data(), copy_chunk);
        ssize_t got = read_full(copy, actual.data(), copy_chunk);
        if (want < 0 || got < 0) {
            why = "cannot read the copy back: " + std::string(std::strerror(errno));
            same = false;
            break;
        }
        if (want != got || std::memcmp(expected.data(), actual.data(), static_cast<size_t>(got)) != 0) {
            same = false;
            break;
        }
        if (got == 0)
            break;
    }
    close(copy);
    return same || drive_fail(error, drive_error_verify, why);
}

// Writes the copy under temp_path; the caller renames or removes it.
bool write_temporary(int source, int target, const char* source_path, const std::string& temp_path,
                     const std::string& shown_target, bool verify, interrupt_check pending,
                     uint64_t* copied_bytes, drive_error* error) {
    if (!copy_data(source, target, source_path, shown_target, pending, copied_bytes, error) ||
        !size_kept(source, *copied_bytes, source_path, error))
        return false;
    struct stat source_stat;
    // Permissions and times are kept as DOS copy keeps the date; a medium
    // that cannot hold them (a FAT mount) is no reason to fail the copy.
    fchmod(target, copy_mode(source));
    if (fstat(source, &source_stat) == 0) {
        timespec times[2] = {source_stat.st_atim, source_stat.st_mtim};
        futimens(target, times);
    }
    if (fsync(target) != 0)
        return write_failure(error, shown_target);
    if (!verify)
        return true;
    // Dropping the cached pages makes the read back come from the medium.
    posix_fadvise(target, 0, 0, POSIX_FADV_DONTNEED);
    return verify_copy(source, temp_path, source_path, pending, error);
}

void sync_directory(const std::string& directory) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool bad_name(drive_error* error, const char* name) {
    return drive_fail(error, drive_error_bad_name,
                      std::string(1, '"').append(name).append("\" is not a plain file name"));
}

// The regular files of the directory, sorted.
bool directory_list(const std::string& directory, std::vector<std::string>* names,
                    drive_error* error) {
    DIR* stream = opendir(directory.c_str());
    if (!stream)
        return drive_fail(error, drive_error_not_ready,
                          "cannot read " + directory + ": " + std::strerror(errno));
    names->clear();
    while (dirent* entry = readdir(stream)) {
        std::string name = entry->d_name;
        struct stat info;
        if (name != "." && name != ".." && stat(join(directory, name.c_str()).c_str(), &info) == 0 &&
            S_ISREG(info.st_mode))
            names->push_back(name);
    }
    closedir(stream);
    std::sort(names->begin(), names->end());
    return true;
}

}  // namespace

bool directory_space(const std::string& directory, drive_space_info* space, std::string* error) {
    // Only a regular file or a link under our name is removed, never what
    // a user may have made a directory of.
    std::string stale = join(directory, temporary_name);
    struct stat info;
    if (lstat(stale.c_str(), &info) == 0 && (S_ISREG(info.st_mode) || S_ISLNK(info.st_mode)))
        unlink(stale.c_str());
    struct statvfs figures;
    if (statvfs(directory.c_str(), &figures) != 0) {
        *error = "cannot read the free space of " + directory + ": " + std::strerror(errno);
        return false;
    }
    uint64_t unit = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize;
    // Expressed as sectors of 512 bytes where the unit allows it, as a
    // diskette would report it.
    if (unit >= 512 && unit % 512 == 0) {
        space->bytes_per_sector = 512;
        space->sectors_per_cluster = unit / 512;
    } else {
        space->bytes_per_sector = unit;
        space->sectors_per_cluster = 1;
    }
    space->available_clusters = figures.f_bavail;
    space->total_clusters = figures.f_blocks;
    // A mounted file system does not tell how many entries its top
    // directory has left (a mounted 1.44 MB diskette still has its 224), so
    // none is assumed: a copy into a full root fails as the diskette's
    // fault and the file waits for the next one.
    space->free_root_entries = no_entry_limit;
    std::vector<std::string> names;
    drive_error failure{drive_error_none, ""};
    if (!directory_list(directory, &names, &failure)) {
        *error = failure.reason;
        return false;
    }
    space->root_files = names.size();
    return true;
}

bool directory_copy_in(const std::string& directory, int source, const char* source_name,
                       const char* name, bool verify, interrupt_check pending,
                       uint64_t* copied_bytes, drive_error* error) {
    if (!plain_name(name))
        return bad_name(error, name);
    std::string final_path = join(directory, name);
    if (same_file(source, final_path))
        return drive_fail(error, drive_error_same_file,
                          final_path + " is " + source_name + " itself");
    if (lseek(source, 0, SEEK_SET) != 0)
        return drive_fail(error, drive_error_source,
                          std::string("cannot read ") + source_name + ": " + std::strerror(errno));
    std::string temp_path = join(directory, temporary_name);
    int target = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (target < 0) {
        int number = errno;
        return drive_fail(error, medium_error_kind(number),
                          "cannot write to " + directory + ": " + std::strerror(number));
    }
    bool copied = write_temporary(source, target, source_name, temp_path, final_path, verify,
                                  pending, copied_bytes, error);
    if (close(target) != 0 && copied)
        copied = write_failure(error, final_path);
    if (copied && rename(temp_path.c_str(), final_path.c_str()) != 0)
        copied = write_failure(error, final_path);
    if (!copied)
        unlink(temp_path.c_str());
    sync_directory(directory);
    return copied;
}
