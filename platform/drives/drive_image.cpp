// A drive that is a FAT image file or a block device, read and written by
// the mtools programs with an argument vector each. The space figures come
// from our own reading of the boot sector and the FAT.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_pattern.h"
#include "platform/drives/drive_media.h"
#include "platform/drives/fat_image.h"
#include "platform/drives/mtools.h"

namespace {

bool bad_dos_name(drive_error* error, const char* name) {
    return drive_fail(error, drive_error_bad_name,
                      std::string(1, '"').append(name).append("\" is not a DOS file name (8.3)"));
}

bool says(const mtools_run& run, const char* words) {
    return run.errors.find(words) != std::string::npos;
}

drive_error_kind kind_of_run(const mtools_run& run) {
    if (!run.started)
        return drive_error_not_ready;
    if (run.interrupted)
        return drive_error_interrupted;
    if (says(run, "Disk full") || says(run, "No directory slots") || says(run, "No free"))
        return drive_error_disk_full;
    if (says(run, "Read-only") || says(run, "Permission denied") || says(run, "write protect"))
        return drive_error_write_protected;
    if (says(run, "not found"))
        return drive_error_not_found;
    if (says(run, "Can't open") || says(run, "Cannot initialize") || says(run, "boot sector"))
        return drive_error_not_ready;
    return drive_error_other;
}

bool run_failed(drive_error* error, const std::vector<std::string>& arguments,
                const mtools_run& run) {
    return drive_fail(error, kind_of_run(run), mtools_failure_text(arguments, run));
}

// Removes what a failed copy may have left. Not interruptible: it is the
// clean-up after an interruption.
void remove_quietly(const std::string& image, const std::string& dos) {
    mtools_run run;
    run_mtools({"mdel", "-i", image, "::" + dos}, false, nullptr, &run);
}

// Opened for writing by us first, so that a missing or write-protected
// medium is told apart precisely instead of from mtools' wording.
int open_medium_for_writing(const std::string& image, drive_error* error) {
    int fd = open(image.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0)
        return fd;
    int number = errno;
    drive_error_kind kind = medium_error_kind(number);
    if (kind == drive_error_write_protected)
        drive_fail(error, kind, image + " is write-protected: " + std::strerror(number));
    else
        drive_fail(error, kind, "cannot open " + image + ": " + std::strerror(number));
    return -1;
}

bool verify_image_copy(const std::string& image, int medium, int source, const char* source_path,
                       const std::string& dos, interrupt_check pending, drive_error* error) {
    // Flushed and dropped from the cache, so that the read back comes from
    // the medium itself.
    fsync(medium);
    posix_fadvise(medium, 0, 0, POSIX_FADV_DONTNEED);
    std::vector<std::string> arguments = {"mtype", "-i", image, "::" + dos};
    mtools_run run;
    if (!run_mtools(arguments, true, pending, &run)) {
        drive_error_kind kind = run.interrupted ? drive_error_interrupted : drive_error_verify;
        return drive_fail(error, kind, "cannot read " + dos + " back: " +
                                           mtools_failure_text(arguments, run));
    }
    std::string expected;
    int number = 0;
    if (lseek(source, 0, SEEK_SET) != 0 || !read_whole(source, &expected, &number))
        return drive_fail(error, drive_error_source,
                          std::string("cannot read ") + source_path + ": " + std::strerror(number));
    if (expected != run.output)
        return drive_fail(error, drive_error_verify,
                          dos + " on " + image + " differs from " + source_path);
    return true;
}

bool make_parent_directories(const std::string& path, int* error_number) {
    for (size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string directory = path.substr(0, slash);
        if (mkdir(directory.c_str(), 0777) != 0 && errno != EEXIST) {
            *error_number = errno;
            return false;
        }
    }
    return true;
}

// Every image gets a serial number of its own, as DOS gave every diskette
// it formatted, so that the diskettes of a set can be told apart later;
// mformat's own, taken from the clock, is the same for the images of one
// second.
std::string new_serial() {
    std::random_device source;
    char text[16];
    std::snprintf(text, sizeof text, "%08x", static_cast<unsigned>(source()));
    return text;
}

// Formats a sized temporary file next to `path`, then gives it the name.
// A run stopped half-way leaves no half-formatted image under the name,
// and an image that appeared meanwhile is never replaced.
bool format_new_image(const std::string& path, int format_kb, interrupt_check pending,
                      std::string* error) {
    std::string temp_path = path + ".XXXXXX";
    int fd = mkostemp(temp_path.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    bool sized = ftruncate(fd, static_cast<off_t>(format_kb) * 1024) == 0;
    int number = errno;
    fchmod(fd, new_file_mode());
    close(fd);
    if (!sized) {
        unlink(temp_path.c_str());
        *error = "cannot create " + path + ": " + std::strerror(number);
        return false;
    }
    std::vector<std::string> arguments = {"mformat", "-i", temp_path, "-f",
                                          std::to_string(format_kb), "-N", new_serial(), "::"};
    mtools_run run;
    if (!run_mtools(arguments, false, pending, &run)) {
        unlink(temp_path.c_str());
        *error = "cannot create " + path + ": " + mtools_failure_text(arguments, run);
        return false;
    }
    if (link(temp_path.c_str(), path.c_str()) == 0 || errno == EEXIST) {
        unlink(temp_path.c_str());
        return true;
    }
    // A file system without hard links (a FAT mount, for one).
    if (rename(temp_path.c_str(), path.c_str()) != 0) {
        number = errno;
        unlink(temp_path.c_str());
        *error = "cannot create " + path + ": " + std::strerror(number);
        return false;
    }
    return true;
}

}  // namespace

bool image_create(const std::string& path, int format_kb, interrupt_check pending,
                  bool* created, std::string* error) {
    *created = false;
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return true;
    int number = errno;
    if (number != ENOENT || !make_parent_directories(path, &number)) {
        *error = "cannot create " + path + ": " + std::strerror(number);
        return false;
    }
    *created = format_new_image(path, format_kb, pending, error);
    return *created;
}

bool image_space(const std::string& image, drive_space_info* space, std::string* error) {
    if (!mtools_program_found("mcopy")) {
        *error = "mtools is not installed (mcopy not found)";
        return false;
    }
    fat_space figures;
    if (!fat_read_space(image.c_str(), &figures, error))
        return false;
    space->sectors_per_cluster = figures.layout.sectors_per_cluster;
    space->bytes_per_sector = figures.layout.bytes_per_sector;
    space->available_clusters = figures.free_clusters;
    space->total_clusters = figures.layout.total_clusters;
    space->free_root_entries = figures.root_limited ? figures.free_root_entries : no_entry_limit;
    space->root_files = figures.root_files;
    return true;
}

bool image_empty_space(const std::string& image, drive_space_info* space, std::string* error) {
    fat_space figures;
    if (!fat_read_space(image.c_str(), &figures, error))
        return false;
    space->sectors_per_cluster = figures.layout.sectors_per_cluster;
    space->bytes_per_sector = figures.layout.bytes_per_sector;
    space->available_clusters = figures.layout.total_clusters;
    space->total_clusters = figures.layout.total_clusters;
    space->free_root_entries = figures.root_limited ? figures.layout.root_entries : no_entry_limit;
    space->root_files = 0;
    return true;
}

bool image_holds_no_file(const std::string& image) {
    fat_space figures;
    std::string ignored;
    return fat_read_space(image.c_str(), &figures, &ignored) && figures.root_files == 0;
}

off_t size_of(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 ? info.st_size : -1;
}

bool image_copy_in(const std::string& image, int source, const char* source_name,
                   const char* name, bool verify, interrupt_check pending,
                   uint64_t* copied_bytes, drive_error* error) {
    std::string dos;
    if (!dos_name_in_capitals(name, &dos))
        return bad_dos_name(error, name);
    int medium = open_medium_for_writing(image, error);
    if (medium < 0)
        return false;
    if (same_file(source, medium)) {
        close(medium);
        return drive_fail(error, drive_error_same_file,
                          std::string(source_name) + " is the image " + image + " itself");
    }
    // mcopy reads the open source as its standard input, never by name: a
    // name swapped for a link or a FIFO meanwhile changes nothing.
    off_t size_before = size_of(source);
    std::vector<std::string> arguments = {
        "mcopy", "-i", image, "-o", "-D", "o", "-m", "/dev/fd/0", "::" + dos};
    mtools_run run;
    bool copied = run_mtools(arguments, false, pending, &run, source);
    if (!copied) {
        run_failed(error, arguments, run);
        if (error->kind == drive_error_not_found)
            error->kind = drive_error_source;
    } else if (size_of(source) != size_before) {
        copied = drive_fail(error, drive_error_source,
                            std::string(source_name) + " changed while it was copied");
    } else if (verify) {
        copied = verify_image_copy(image, medium, source, source_name, dos, pending, error);
    }
    if (!copied && run.started)
        remove_quietly(image, dos);
    if (copied)
        *copied_bytes = static_cast<uint64_t>(size_before);
    close(medium);
    return copied;
}

