// A drive that is a FAT image file or a block device, read and written by
// the mtools programs with an argument vector each. The space figures come
// from our own reading of the boot sector and the FAT. The medium is opened
// once for a diskette and every program reaches it through that open file
// (mtools_medium_path), so a name swapped meanwhile for a link, a FIFO or
// another image changes nothing; an image file is locked for as long, so
// that two runs never fill one image at once.
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos/dos_pattern.h"
#include "platform/dos/file_lock.h"
#include "platform/drives/drive_media.h"
#include "platform/drives/fat_image.h"
#include "platform/drives/fat_undo.h"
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

// What mtools said, with the medium under its own name rather than the
// descriptor it was reached through.
std::string told(const std::vector<std::string>& arguments, const mtools_run& run,
                 const std::string& image) {
    std::string text = mtools_failure_text(arguments, run);
    const std::string through = mtools_medium_path;
    for (size_t at = text.find(through); at != std::string::npos;
         at = text.find(through, at + image.size()))
        text.replace(at, through.size(), image);
    return text;
}

bool run_failed(drive_error* error, const std::vector<std::string>& arguments,
                const mtools_run& run, const std::string& image) {
    return drive_fail(error, kind_of_run(run), told(arguments, run, image));
}

// Removes what a failed copy may have left. Not interruptible: it is the
// clean-up after an interruption.
void remove_quietly(const open_medium& medium, const std::string& dos) {
    mtools_run run;
    run_mtools({"mdel", "-i", mtools_medium_path, "::" + dos}, false, nullptr, &run, -1,
               medium.fd);
}

// A failed copy leaves nothing on the medium: what mcopy wrote goes by its
// name, and whatever that leaves (entries mtools cannot name, clusters of
// no file) is put back as it was before the copy. Only where even that
// fails does the reason say so.
void remove_what_is_left(const open_medium& medium, const std::string& image,
                         const std::string& dos, const fat_snapshot& before, drive_error* error) {
    remove_quietly(medium, dos);
    bool left = false;
    std::string why;
    if (!fat_left_since(medium.fd, image.c_str(), before, &left, &why) || !left)
        return;
    if (fat_undo_since(medium.fd, image.c_str(), before, &why) &&
        fat_left_since(medium.fd, image.c_str(), before, &left, &why) && !left)
        return;
    error->reason += " (and what it left on " + image + " could not be removed" +
                     (why.empty() ? std::string(")") : ": " + why + ")");
}

bool verify_image_copy(const open_medium& medium, const std::string& image, int source,
                       const char* source_path, const std::string& dos, interrupt_check pending,
                       drive_error* error) {
    // Flushed and dropped from the cache, so that the read back comes from
    // the medium itself.
    fsync(medium.fd);
    posix_fadvise(medium.fd, 0, 0, POSIX_FADV_DONTNEED);
    std::vector<std::string> arguments = {"mtype", "-i", mtools_medium_path, "::" + dos};
    mtools_run run;
    if (!run_mtools(arguments, true, pending, &run, -1, medium.fd)) {
        drive_error_kind kind = run.interrupted ? drive_error_interrupted : drive_error_verify;
        return drive_fail(error, kind,
                          "cannot read " + dos + " back: " + told(arguments, run, image));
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

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string last_part(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// mkstemp's six characters after the image's name and a dot.
bool is_temporary_of(const std::string& entry, const std::string& image_name) {
    if (entry.size() != image_name.size() + 7 || entry.compare(0, image_name.size(), image_name) != 0 ||
        entry[image_name.size()] != '.')
        return false;
    return std::all_of(entry.begin() + static_cast<long>(image_name.size()) + 1, entry.end(),
                       [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9');
                       });
}

// Gives the formatted temporary file the image's name, never over
// something that stands there by then. A file system without hard links
// (a FAT mount, for one) renames instead, where it can without replacing.
int publish(const std::string& temp_path, const std::string& path) {
    int number = link(temp_path.c_str(), path.c_str()) == 0 ? 0 : errno;
    if (number == 0 || number == EEXIST) {
        unlink(temp_path.c_str());
        return number;
    }
    number = 0;
    if (renameat2(AT_FDCWD, temp_path.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        number = errno;
        struct stat info;
        if ((number == EINVAL || number == ENOSYS) && lstat(path.c_str(), &info) != 0)
            number = rename(temp_path.c_str(), path.c_str()) == 0 ? 0 : errno;
    }
    if (number != 0)
        unlink(temp_path.c_str());
    return number;
}

// Formats a sized temporary file next to `path`, then gives it the name.
// A run stopped half-way leaves no half-formatted image under the name,
// and an image that appeared meanwhile is never replaced. The temporary
// file is locked from the start, so that another run takes it for a
// stale one only once this run has gone.
bool format_new_image(const std::string& path, int format_kb, uint32_t serial,
                      const std::string& label, interrupt_check pending, open_medium* medium, bool* made_elsewhere,
                      std::string* error) {
    std::string temp_path = path + ".XXXXXX";
    int fd = mkostemp(temp_path.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // Where the file system takes no lock, the image is made all the same.
    lock_exclusive(fd);
    bool sized = ftruncate(fd, static_cast<off_t>(format_kb) * 1024) == 0;
    int number = errno;
    fchmod(fd, new_file_mode());
    char serial_text[16];
    std::snprintf(serial_text, sizeof serial_text, "%08x", static_cast<unsigned>(serial));
    std::vector<std::string> arguments = {"mformat", "-i", mtools_medium_path, "-f",
                                          std::to_string(format_kb), "-N", serial_text};
    if (!label.empty())
        arguments.insert(arguments.end(), {"-v", label});
    arguments.push_back("::");
    mtools_run run;
    if (!sized || !run_mtools(arguments, false, pending, &run, -1, fd)) {
        std::string why = sized ? told(arguments, run, temp_path) : std::strerror(number);
        unlink(temp_path.c_str());
        close(fd);
        *error = "cannot create " + path + ": " + why;
        return false;
    }
    number = publish(temp_path, path);
    if (number != 0) {
        close(fd);
        *made_elsewhere = number == EEXIST;
        *error = number == EEXIST ? path + " was made by another program meanwhile"
                                  : "cannot create " + path + ": " + std::strerror(number);
        return false;
    }
    *medium = open_medium{fd, 0};
    return true;
}

// The figures of a file system read through the open medium.
void fill_space(const fat_space& figures, bool empty, drive_space_info* space) {
    space->sectors_per_cluster = figures.layout.sectors_per_cluster;
    space->bytes_per_sector = figures.layout.bytes_per_sector;
    space->total_clusters = figures.layout.total_clusters;
    space->available_clusters = empty ? figures.layout.total_clusters : figures.free_clusters;
    uint64_t root_free = empty ? figures.layout.root_entries : figures.free_root_entries;
    space->free_root_entries = figures.root_limited ? root_free : no_entry_limit;
    space->root_files = empty ? 0 : figures.root_files;
}

// Opens for reading and writing, or for reading only where writing is
// refused (a write-protected image is still measured, and its copies then
// fail as write-protected). An image of a set is opened as the set's own
// (a regular file, no link followed); a named one as the user named it.
int open_both_ways(const std::string& path, bool set_entry, int* write_error,
                   std::string* why) {
    *write_error = 0;
    for (int flags : {O_RDWR, O_RDONLY}) {
        int fd = set_entry ? open_regular(path, flags, why)
                           : open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        int number = errno;
        if (fd >= 0 || (number != EACCES && number != EROFS && number != EPERM))
            return fd;
        *write_error = number;
    }
    return -1;
}

// The medium's own lock, without waiting: another run filling the image
// holds it until its last copy is made.
bool lock_medium(open_medium* medium, const std::string& image, std::string* why) {
    // A file system that takes no lock cannot tell of another run either.
    if (lock_exclusive(medium->fd) != lock_held_elsewhere)
        return true;
    *why = image + " is in use by another run, which fills it";
    return false;
}

}  // namespace

namespace {

uint64_t kilobytes_of(const fat_layout& layout) {
    return layout.total_sectors * layout.bytes_per_sector / 1024;
}

}  // namespace

claim_result image_claim(const std::string& path, int format_kb, bool take_filled,
                         open_medium* medium, std::string* why) {
    image_release(medium);
    std::string reason;
    open_medium claimed;
    claimed.fd = open_both_ways(path, true, &claimed.write_error, &reason);
    if (claimed.fd < 0) {
        // Nothing there, or a directory that cannot be reached: the image
        // would have to be made, which its space query and copy then try.
        struct stat entry;
        if (lstat(path.c_str(), &entry) != 0)
            return claim_missing;
        *why = reason.rfind("is ", 0) == 0 ? "it " + reason : "it cannot be opened: " + reason;
        return claim_refused;
    }
    fat_space figures;
    if (!lock_medium(&claimed, path, &reason)) {
        *why = "another run fills it";
    } else if (!fat_read_space_fd(claimed.fd, path.c_str(), &figures, &reason)) {
        *why = "it cannot be used: " + reason;
    } else if (figures.root_files > 0 && !take_filled) {
        image_release(&claimed);
        return claim_holds_files;
    } else if (kilobytes_of(figures.layout) != static_cast<uint64_t>(format_kb)) {
        *why = "it is " + std::to_string(kilobytes_of(figures.layout)) + " KB, not the set's " +
               std::to_string(format_kb) + " KB";
    } else {
        *medium = claimed;
        return claim_taken;
    }
    image_release(&claimed);
    return claim_refused;
}

bool image_open_named(const std::string& path, open_medium* medium, std::string* error) {
    image_release(medium);
    open_medium named;
    std::string ignored;
    named.fd = open_both_ways(path, false, &named.write_error, &ignored);
    if (named.fd < 0) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (fstat(named.fd, &info) != 0 || !(S_ISREG(info.st_mode) || S_ISBLK(info.st_mode))) {
        *error = path + " is " + file_kind(info.st_mode) + ", neither an image file nor a block device";
        image_release(&named);
        return false;
    }
    fcntl(named.fd, F_SETFL, fcntl(named.fd, F_GETFL) & ~O_NONBLOCK);
    // A device is left to mtools, which may lock it in its own way.
    if (S_ISREG(info.st_mode) && !lock_medium(&named, path, error)) {
        image_release(&named);
        return false;
    }
    *medium = named;
    return true;
}

void image_release(open_medium* medium) {
    if (medium->fd >= 0)
        close(medium->fd);
    *medium = open_medium{};
}

bool image_still_named(const open_medium& medium, const std::string& path, bool follow_links) {
    struct stat held, named;
    int looked = follow_links ? stat(path.c_str(), &named) : lstat(path.c_str(), &named);
    return fstat(medium.fd, &held) == 0 && looked == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

void image_remove_stale(const std::string& path) {
    std::string directory = directory_of(path);
    std::string name = last_part(path);
    DIR* stream = opendir(directory.c_str());
    if (!stream)
        return;
    std::vector<std::string> stale;
    while (dirent* entry = readdir(stream))
        if (is_temporary_of(entry->d_name, name))
            stale.push_back(entry->d_name);
    closedir(stream);
    for (const auto& entry : stale)
        remove_when_unlocked(directory + "/" + entry);
}

// The directories that do not exist yet could be made where the last one
// that does is a directory this user may write to.
bool image_can_be_made(const std::string& path, std::string* error) {
    const char* tools[] = {"mformat", "mcopy"};
    for (const char* tool : tools) {
        if (!mtools_program_found(tool)) {
            *error = std::string("mtools is not installed (") + tool + " not found)";
            return false;
        }
    }
    std::string directory = directory_of(path);
    struct stat info;
    while (lstat(directory.c_str(), &info) != 0 && errno == ENOENT && directory != "." &&
           directory != "/")
        directory = directory_of(directory);
    int number = 0;
    if (stat(directory.c_str(), &info) != 0)
        number = errno;
    else if (!S_ISDIR(info.st_mode))
        number = ENOTDIR;
    else if (access(directory.c_str(), W_OK | X_OK) != 0)
        number = errno;
    if (number == 0)
        return true;
    *error = "cannot create " + path + ": " + std::strerror(number);
    return false;
}

// Every image gets a serial number of its own, as DOS gave every diskette
// it formatted, so that the diskettes of a set can be told apart later;
// mformat's own, taken from the clock, is the same for the images of one
// second.
uint32_t image_new_serial() {
    std::random_device source;
    return static_cast<uint32_t>(source());
}

bool image_create(const std::string& path, int format_kb, uint32_t serial,
                  const std::string& label, interrupt_check pending, open_medium* medium,
                  bool* made_elsewhere, std::string* error) {
    *made_elsewhere = false;
    int number = 0;
    // Nothing is made, not even a directory, where the image cannot be.
    if (!image_can_be_made(path, error))
        return false;
    if (!make_parent_directories(path, &number)) {
        *error = "cannot create " + path + ": " + std::strerror(number);
        return false;
    }
    return format_new_image(path, format_kb, serial, label, pending, medium, made_elsewhere,
                            error);
}

bool image_space(const open_medium& medium, const std::string& image, drive_space_info* space,
                 std::string* error) {
    if (!mtools_program_found("mcopy")) {
        *error = "mtools is not installed (mcopy not found)";
        return false;
    }
    fat_space figures;
    if (!fat_read_space_fd(medium.fd, image.c_str(), &figures, error))
        return false;
    fill_space(figures, false, space);
    return true;
}

bool image_volume(const open_medium& medium, const std::string& image, std::string* label,
                  std::string* serial, std::string* error) {
    fat_space figures;
    if (!fat_read_space_fd(medium.fd, image.c_str(), &figures, error))
        return false;
    *label = figures.label;
    *serial = figures.has_serial ? fat_serial_text(figures.serial) : "";
    return true;
}

bool image_empty_space(const std::string& image, drive_space_info* space, std::string* error) {
    fat_space figures;
    if (!fat_read_space(image.c_str(), &figures, error))
        return false;
    fill_space(figures, true, space);
    return true;
}

namespace {

off_t size_of(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 ? info.st_size : -1;
}

// The copy may start: the medium can be written and is not the source.
bool may_copy(const open_medium& medium, const std::string& image, int source,
              const char* source_name, drive_error* error) {
    if (medium.write_error != 0)
        return drive_fail(error, medium_error_kind(medium.write_error),
                          image + " is write-protected: " + std::strerror(medium.write_error));
    if (same_file(source, medium.fd))
        return drive_fail(error, drive_error_same_file,
                          std::string(source_name) + " is the image " + image + " itself");
    return true;
}

}  // namespace

bool image_copy_in(const open_medium& medium, const std::string& image, int source,
                   const char* source_name, const char* name, bool verify,
                   const copy_rules& rules, interrupt_check pending, replaced_file* replaced,
                   uint64_t* copied_bytes, std::string* stored_name, drive_error* error) {
    *replaced = replaced_file{};
    image_target target;
    replaced_file older{};
    fat_snapshot before;
    std::string why;
    if (!may_copy(medium, image, source, source_name, error) ||
        !image_prepare_name(medium, image, name, rules, &target, &older, error))
        return false;
    if (!fat_take_snapshot(medium.fd, image.c_str(), &before, &why))
        return drive_fail(error, drive_error_not_ready, why);
    // mcopy reads the open source as its standard input, never by name: a
    // name swapped for a link or a FIFO meanwhile changes nothing. A name
    // clash it is not to replace is skipped, never asked about: the
    // question would be answered from the source's bytes.
    off_t size_before = size_of(source);
    std::vector<std::string> arguments = {"mcopy", "-i", mtools_medium_path};
    if (rules.may_replace)
        arguments.insert(arguments.end(), {"-o", "-D", "o"});
    else
        arguments.insert(arguments.end(), {"-D", "s"});
    arguments.insert(arguments.end(), {"-m", "/dev/fd/0", "::" + target.given});
    mtools_run run;
    bool copied = run_mtools(arguments, false, pending, &run, source, medium.fd);
    // A skipped clash says nothing and leaves the other program's file.
    // So does an mcopy stopped by our own SIGTERM, which ends it with 1
    // too: that copy was begun and is removed like any other.
    bool skipped = !copied && !run.interrupted && !rules.may_replace && run.exit_status == 1 &&
                   run.errors.empty();
    if (skipped) {
        return drive_fail(error, drive_error_name_taken,
                          image + " holds a " + target.given + " that this run did not put there");
    } else if (!copied) {
        run_failed(error, arguments, run, image);
        if (error->kind == drive_error_not_found)
            error->kind = drive_error_source;
    } else if (size_of(source) != size_before) {
        copied = drive_fail(error, drive_error_source,
                            std::string(source_name) + " changed while it was copied");
    } else {
        copied = image_settle_name(medium, image, &target, error) &&
                 (!verify || verify_image_copy(medium, image, source, source_name, target.alias,
                                               pending, error));
    }
    if (!copied && run.started)
        remove_what_is_left(medium, image, target.alias.empty() ? target.given : target.alias,
                            before, error);
    if (copied) {
        *copied_bytes = static_cast<uint64_t>(size_before);
        *replaced = older;
        *stored_name = target.alias;
    }
    return copied;
}

namespace {

// "mdir -/ -b -a" lists every file and directory at any depth, hidden
// ones too, one path a line, a directory's ending in "/"; a root that
// holds nothing is "not found" to it.
void count_listed(const std::string& listing, drive_contents* contents) {
    for (const std::string& line : mtools_lines(listing))
        if (!line.empty())
            ++(line.back() == '/' ? contents->directories : contents->files);
}

// A medium that refuses writing is told as such before mtools is asked.
bool writable(const open_medium& medium, const std::string& image, std::string* error) {
    if (medium.write_error == 0)
        return true;
    *error = image + " is write-protected: " + std::strerror(medium.write_error);
    return false;
}

}  // namespace

bool image_contents(const open_medium& medium, const std::string& image, drive_contents* contents,
                    std::string* error) {
    *contents = drive_contents{0, 0};
    fat_space figures;
    if (!fat_read_space_fd(medium.fd, image.c_str(), &figures, error))
        return false;
    std::vector<std::string> arguments = {"mdir", "-/", "-b", "-a", "-i", mtools_medium_path,
                                          "::"};
    mtools_run run;
    if (run_mtools(arguments, true, nullptr, &run, -1, medium.fd)) {
        count_listed(run.output, contents);
        return true;
    }
    if (run.started && run.output.empty() && says(run, "not found"))
        return true;
    *error = "cannot read what " + image + " holds: " + told(arguments, run, image);
    return false;
}

bool image_delete_all(const open_medium& medium, const std::string& image,
                      interrupt_check pending, std::string* error) {
    drive_contents held;
    if (!image_contents(medium, image, &held, error))
        return false;
    if (held.files + held.directories == 0)
        return true;
    if (!writable(medium, image, error))
        return false;
    std::vector<std::string> arguments = {"mdeltree", "-i", mtools_medium_path, "::*"};
    mtools_run run;
    bool deleted = run_mtools(arguments, false, pending, &run, -1, medium.fd);
    // What mdeltree said matters less than what is left.
    if (image_contents(medium, image, &held, error) && held.files + held.directories == 0)
        return true;
    *error = "cannot delete the files on " + image + ": " +
             (deleted ? std::string("some are still there") : told(arguments, run, image));
    return false;
}

bool image_write_label(const open_medium& medium, const std::string& image,
                       const std::string& label, interrupt_check pending, std::string* error) {
    if (!writable(medium, image, error))
        return false;
    std::vector<std::string> arguments = {"mlabel", "-i", mtools_medium_path, "::" + label};
    mtools_run run;
    if (run_mtools(arguments, false, pending, &run, -1, medium.fd))
        return true;
    *error = "cannot label " + image + ": " + told(arguments, run, image);
    return false;
}

bool image_read_back(const open_medium& medium, const std::string& image, int source,
                     const char* source_name, const char* name, interrupt_check pending,
                     drive_error* error) {
    std::string dos;
    if (!dos_name_in_capitals(name, &dos))
        return bad_dos_name(error, name);
    return verify_image_copy(medium, image, source, source_name, dos, pending, error);
}

bool image_temporary_name(const std::string& name, const std::string& image_name) {
    return is_temporary_of(name, image_name);
}
