/*
 * Sorts system error numbers into the drive's kinds of failure, tells whether two files are one,
 * and works out the modes of new files.
 */
#include "platform/drives/media_common.h"

#include <sys/stat.h>

#include <cerrno>

// Returns false in every case, so a caller can record the failure and return it in one statement.
bool drive_fail(drive_error* error, drive_error_kind kind, const std::string& reason) {
    error->kind = kind;
    error->reason = reason;
    return false;
}

drive_error_kind medium_error_kind(int error_number) {
    switch (error_number) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return drive_error_disk_full;
    case EROFS:
    case EACCES:
    case EPERM:
        return drive_error_write_protected;
    case ENOENT:
    case ENOTDIR:
    case EIO:
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
    case ESTALE:
        return drive_error_not_ready;
    default:
        return drive_error_other;
    }
}

bool same_file(int fd, int other_fd) {
    struct stat one, other;
    return fstat(fd, &one) == 0 && fstat(other_fd, &other) == 0 && one.st_dev == other.st_dev &&
           one.st_ino == other.st_ino;
}

// stat follows symbolic links, so a link to the open file counts as that file; a path that cannot
// be examined counts as another.
bool same_file(int fd, const std::string& path) {
    struct stat one, other;
    return fstat(fd, &one) == 0 && stat(path.c_str(), &other) == 0 &&
           one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

mode_t copy_mode(int source) {
    struct stat info;
    mode_t bits = fstat(source, &info) == 0 ? (info.st_mode & 0777) : 0666;
    // The umask can only be read by setting it, hence the second call to put it back. A 0644
    // source under umask 027 gives 0640.
    mode_t mask = umask(0);
    umask(mask);
    return bits & ~mask;
}

mode_t new_file_mode() {
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
