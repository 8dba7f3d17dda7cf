// A drive that is a mounted directory. A copy is written under a temporary
// name next to its target, flushed, optionally read back, and only then
// renamed over the target, so a failed or interrupted copy never leaves a
// half-written file under the real name. Each copy makes a temporary name
// of its own, an 8.3 one (a medium mounted without long names takes it
// too), and holds a lock on it while it writes: two runs onto one drive
// never share one. A temporary file whose lock is free was left by a run
// that was killed, and is removed when the drive is measured; a file of
// any other name is never removed, nor replaced: a file on the drive may
// be the only copy there is (an earlier run's, moved there with E). The
// directory itself is locked for the diskette, as an image is, so that
// two runs never fill it at once.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/dos/dos_pattern.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/long_names.h"
#include "platform/drives/drive_media.h"

namespace {

constexpr size_t copy_chunk = 64 * 1024;
// A temporary name is "~VM", five of these and ".TMP": "~VM3K9QZ.TMP".
const char name_characters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr size_t name_characters_count = sizeof name_characters - 1;
constexpr size_t varying_characters = 5;
constexpr int name_attempts = 100;


std::string join(const std::string& directory, const char* name) {
    if (!directory.empty() && directory.back() == '/')
        return directory + name;
    return directory + "/" + name;
}

std::string temporary_name() {
    unsigned char noise[varying_characters];
    if (getrandom(noise, sizeof noise, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof noise)) {
        // A clock and the process number differ from run to run as well;
        // O_EXCL settles the rest.
        static unsigned counter = 0;
        unsigned mixed = static_cast<unsigned>(getpid()) * 2654435761u ^
                         static_cast<unsigned>(time(nullptr)) ^ (++counter * 40503u);
        for (auto& byte : noise) {
            byte = static_cast<unsigned char>(mixed);
            mixed = mixed * 1103515245u + 12345u;
        }
    }
    std::string name = "~VM";
    for (unsigned char byte : noise)
        name += name_characters[byte % name_characters_count];
    return name + ".TMP";
}

bool is_name_character(char c) {
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// A mounted FAT medium may show a name in small letters.
bool has_temporary_form(const std::string& name) {
    if (name.size() != 3 + varying_characters + 4)
        return false;
    std::string start = name.substr(0, 3), end = name.substr(3 + varying_characters);
    return (start == "~VM" || start == "~vm") && (end == ".TMP" || end == ".tmp") &&
           std::all_of(name.begin() + 3, name.begin() + 3 + varying_characters,
                       is_name_character);
}

// A new temporary file of its own name, locked before anything is written.
int open_temporary(const std::string& directory, std::string* temp_path) {
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < name_attempts; ++attempt) {
        *temp_path = join(directory, temporary_name().c_str());
        fd = open(temp_path->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return -1;
    }
    if (fd >= 0)
        lock_exclusive(fd);
    return fd;
}

// The temporary files of runs that have ended: one of a run that is still
// copying is locked and stays, and no other name is looked at.
void remove_stale_temporaries(const std::string& directory) {
    DIR* stream = opendir(directory.c_str());
    if (!stream)
        return;
    std::vector<std::string> stale;
    while (dirent* entry = readdir(stream))
        if (has_temporary_form(entry->d_name))
            stale.push_back(entry->d_name);
    closedir(stream);
    for (const auto& name : stale)
        remove_when_unlocked(join(directory, name.c_str()));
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
// It is read through the descriptor it was written through, from its start.
bool verify_copy(int source, int copy, const char* source_path, interrupt_check pending,
                 drive_error* error) {
    if (lseek(copy, 0, SEEK_SET) != 0 || lseek(source, 0, SEEK_SET) != 0)
        return drive_fail(error, drive_error_verify,
                          "cannot read the copy back: " + std::string(std::strerror(errno)));
    std::vector<char> expected(copy_chunk), actual(copy_chunk);
    bool same = true;
    std::string why = "the copy differs from " + std::string(source_path);
    for (;;) {
        if (stop_requested(pending, error))
            return false;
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
    return same || drive_fail(error, drive_error_verify, why);
}

// Writes the copy into its temporary file; the caller renames or removes it.
bool write_temporary(int source, int target, const char* source_path,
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
    // The copy's bytes reach the medium before it takes its name, and a
    // write the page cache took but the medium then refused (a full or
    // failing diskette, an unplugged stick) is told here, as close() would
    // not tell it. Without this line only a loss of power, or a medium
    // pulled after the run called the file copied, shows a difference: a
    // name with no data, or less. No test can do that, so none fails when
    // the line goes; it stays for the diskette's sake.
    if (fsync(target) != 0)
        return write_failure(error, shown_target);
    if (!verify)
        return true;
    // Dropping the cached pages makes the read back come from the medium.
    posix_fadvise(target, 0, 0, POSIX_FADV_DONTNEED);
    return verify_copy(source, target, source_path, pending, error);
}

// The name a copy took lives in the directory, which the copy's own fsync
// does not write: like it, this is for a loss of power after the run, which
// no test makes.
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
        // Another run's copy under way is no file of the diskette yet.
        if (name != "." && name != ".." && !has_temporary_form(name) &&
            stat(join(directory, name.c_str()).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            names->push_back(name);
    }
    closedir(stream);
    std::sort(names->begin(), names->end());
    return true;
}

}  // namespace

namespace {

bool name_taken(drive_error* error, const std::string& directory, const std::string& name) {
    return drive_fail(error, drive_error_name_taken,
                      directory + " holds a " + name + " that this run did not put there");
}

// A file of the name, in any case of its letters, that stands on the
// directory already: a medium mounted from FAT takes "a.zip" for "A.ZIP",
// and a diskette holds one file per name whatever the case.
bool namesake_there(const std::string& directory, const char* name, std::string* there) {
    DIR* stream = opendir(directory.c_str());
    if (!stream)
        return false;  // the copy then fails on the medium, and says why
    std::string wanted = folded_name(name);
    bool found = false;
    while (dirent* entry = found ? nullptr : readdir(stream)) {
        found = !has_temporary_form(entry->d_name) && folded_name(entry->d_name) == wanted;
        if (found)
            *there = entry->d_name;
    }
    closedir(stream);
    return found;
}

// Gives the whole copy its name, never over a file that came meanwhile.
bool publish_copy(const std::string& temp_path, const std::string& directory, const char* name,
                  drive_error* error) {
    std::string final_path = join(directory, name);
    if (renameat2(AT_FDCWD, temp_path.c_str(), AT_FDCWD, final_path.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return name_taken(error, directory, name);
    if (errno != EINVAL && errno != ENOSYS)
        return write_failure(error, final_path);
    // A file system that cannot rename without replacing: the look before
    // leaves only the moment between it and the rename, in which no other
    // run copies, since the directory is locked.
    struct stat older;
    if (lstat(final_path.c_str(), &older) == 0)
        return name_taken(error, directory, name);
    if (rename(temp_path.c_str(), final_path.c_str()) == 0)
        return true;
    return write_failure(error, final_path);
}

}  // namespace

bool directory_claim(const std::string& directory, open_medium* held, std::string* error) {
    *held = open_medium{};
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot read " + directory + ": " + std::strerror(errno);
        return false;
    }
    if (lock_exclusive(fd) == lock_held_elsewhere) {
        close(fd);
        *error = directory + " is in use by another run";
        return false;
    }
    held->fd = fd;
    return true;
}

bool directory_space(const std::string& directory, drive_space_info* space, std::string* error) {
    remove_stale_temporaries(directory);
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
    drive_error failure{drive_error_none, ""};
    std::vector<std::string> names;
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
    std::string there;
    if (namesake_there(directory, name, &there))
        return name_taken(error, directory, there);
    if (lseek(source, 0, SEEK_SET) != 0)
        return drive_fail(error, drive_error_source,
                          std::string("cannot read ") + source_name + ": " + std::strerror(errno));
    std::string temp_path;
    int target = open_temporary(directory, &temp_path);
    if (target < 0) {
        int number = errno;
        return drive_fail(error, medium_error_kind(number),
                          "cannot write to " + directory + ": " + std::strerror(number));
    }
    // Renamed while still open, and so locked: a copy given its name is no
    // stale temporary file for another run to remove.
    bool copied = write_temporary(source, target, source_name, final_path, verify, pending,
                                  copied_bytes, error) &&
                  publish_copy(temp_path, directory, name, error);
    if (!copied)
        unlink(temp_path.c_str());
    close(target);
    sync_directory(directory);
    return copied;
}

namespace {

file_identity identity_of(const struct stat& info) {
    return {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
}

// The regular files at the top of the directory, by name and identity,
// never through a link: a link is no file of the medium's own.
bool top_regular_files(int directory_fd, const std::string& directory,
                       std::vector<std::string>* names, std::vector<file_identity>* ids,
                       std::string* error) {
    int listing = dup(directory_fd);
    DIR* stream = listing >= 0 ? fdopendir(listing) : nullptr;
    if (!stream) {
        *error = "cannot read " + directory + ": " + std::strerror(errno);
        if (listing >= 0)
            close(listing);
        return false;
    }
    while (dirent* entry = readdir(stream)) {
        struct stat info;
        if (fstatat(directory_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(info.st_mode))
            continue;
        names->push_back(entry->d_name);
        ids->push_back(identity_of(info));
    }
    closedir(stream);
    return true;
}

bool kept(const std::vector<file_identity>& keep, const file_identity& id) {
    for (const auto& one : keep)
        if (one.device == id.device && one.inode == id.inode)
            return true;
    return false;
}

int open_directory(const std::string& directory, std::string* error) {
    int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        *error = "cannot read " + directory + ": " + std::strerror(errno);
    return fd;
}

// The files to delete, or false when the directory or one of them must
// stay: the caller's sources are never a diskette's files to lose.
bool files_to_delete(int fd, const std::string& directory, const std::vector<file_identity>& keep,
                     std::vector<std::string>* names, std::string* error) {
    struct stat self;
    if (fstat(fd, &self) != 0) {
        *error = "cannot read " + directory + ": " + std::strerror(errno);
        return false;
    }
    if (kept(keep, identity_of(self))) {
        *error = directory + " is a directory of the files to copy: nothing is deleted";
        return false;
    }
    std::vector<file_identity> ids;
    if (!top_regular_files(fd, directory, names, &ids, error))
        return false;
    for (size_t i = 0; i < ids.size(); ++i) {
        if (kept(keep, ids[i])) {
            *error = directory + " holds " + (*names)[i] + ", a file to copy: nothing is deleted";
            return false;
        }
    }
    return true;
}

}  // namespace

bool directory_contents(const std::string& directory, drive_contents* contents,
                        std::string* error) {
    *contents = drive_contents{0, 0};
    int fd = open_directory(directory, error);
    if (fd < 0)
        return false;
    std::vector<std::string> names;
    std::vector<file_identity> ids;
    bool listed = top_regular_files(fd, directory, &names, &ids, error);
    close(fd);
    contents->files = names.size();
    return listed;
}

bool directory_delete_files(const std::string& directory, const std::vector<file_identity>& keep,
                            std::string* error) {
    int fd = open_directory(directory, error);
    if (fd < 0)
        return false;
    std::vector<std::string> names;
    bool allowed = files_to_delete(fd, directory, keep, &names, error);
    for (size_t i = 0; allowed && i < names.size(); ++i) {
        if (unlinkat(fd, names[i].c_str(), 0) != 0 && errno != ENOENT) {
            *error = "cannot delete " + join(directory, names[i].c_str()) + ": " +
                     std::strerror(errno);
            allowed = false;
        }
    }
    if (allowed)
        fsync(fd);
    close(fd);
    return allowed;
}

bool directory_delete_refused(const std::string& directory, const std::vector<file_identity>& keep,
                              std::string* why) {
    int fd = open_directory(directory, why);
    if (fd < 0)
        return true;
    std::vector<std::string> names;
    bool allowed = files_to_delete(fd, directory, keep, &names, why);
    close(fd);
    return !allowed;
}

bool directory_read_back(const std::string& directory, int source, const char* source_name,
                         const char* name, interrupt_check pending, drive_error* error) {
    if (!plain_name(name))
        return bad_name(error, name);
    std::string path = join(directory, name);
    int copy = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (copy < 0)
        return drive_fail(error, drive_error_verify,
                          "cannot read " + path + " back: " + std::strerror(errno));
    // Dropped from the cache, so that the reading comes from the medium.
    posix_fadvise(copy, 0, 0, POSIX_FADV_DONTNEED);
    bool same = verify_copy(source, copy, source_name, pending, error);
    close(copy);
    return same;
}

bool directory_temporary_name(const std::string& name) {
    return has_temporary_form(name);
}
