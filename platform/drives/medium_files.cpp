/*
 * Reads a diskette back from the path that names it. medium_kind_at sorts the path by its file
 * type, and the caller hands that kind to medium_list and medium_read, which send a mounted
 * directory to ordinary file calls and anything else to mtools child processes. medium_volume and
 * medium_entries take no kind and go through the FAT reader instead. No state is kept between
 * calls: each one opens the path afresh, so a diskette changed in between shows up as different
 * results.
 */
#include "platform/drives/medium_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/fd_read.h"
#include "platform/drives/fat_image.h"
#include "platform/drives/fat_root_names.h"
#include "platform/drives/mtools.h"

namespace {

// "mdir -b" lists one "::/NAME" a line, a directory with a "/" after it.
bool list_fat(const std::string& path, std::vector<std::string>* names, std::string* error) {
    // "-i" makes "::" stand for the image or device at `path`, and "-a" brings hidden files into
    // the listing.
    std::vector<std::string> arguments = {"mdir", "-b", "-a", "-i", path, "::"};
    mtools_run run;
    if (!run_mtools(arguments, true, nullptr, &run)) {
        // An empty root makes mdir say "No files" and fail.
        if (run.started && run.errors.find("No files") != std::string::npos)
            return true;
        *error = mtools_failure_text(arguments, run);
        return false;
    }
    for (std::string line : mtools_lines(run.output)) {
        // "::/README.TXT" becomes "README.TXT"; "::/SUB/" becomes "SUB/", whose last character
        // then keeps it out of the list.
        if (line.rfind("::/", 0) == 0)
            line.erase(0, 3);
        if (!line.empty() && line.back() != '/')
            names->push_back(line);
    }
    return true;
}

bool list_directory(const std::string& path, std::vector<std::string>* names,
                    std::string* error) {
    DIR* directory = opendir(path.c_str());
    if (!directory) {
        *error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    while (dirent* entry = readdir(directory)) {
        // The type is taken without following links, so a link is left out here just as
        // read_directory_file refuses to open one. The test for a leading dot also drops "." and
        // "..".
        struct stat info;
        if (entry->d_name[0] != '.' &&
            fstatat(dirfd(directory), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode))
            names->push_back(entry->d_name);
    }
    closedir(directory);
    return true;
}

bool read_fat_file(const std::string& path, const std::string& name, std::string* bytes,
                   bool* missing, std::string* error) {
    std::vector<std::string> arguments = {"mtype", "-i", path, "::" + name};
    mtools_run run;
    // Only a program that did start can tell that the file is absent; a failed start leaves
    // *missing false.
    if (!run_mtools(arguments, true, nullptr, &run)) {
        *missing = run.started && run.errors.find("not found") != std::string::npos;
        *error = mtools_failure_text(arguments, run);
        return false;
    }
    *bytes = run.output;
    return true;
}

// A name of the top directory only, never followed through a link.
bool read_directory_file(const std::string& path, const std::string& name, std::string* bytes,
                         bool* missing, std::string* error) {
    if (name.find('/') != std::string::npos || name == "." || name == "..") {
        *missing = true;
        *error = name + " is no name of a file in " + path;
        return false;
    }
    std::string file = path + "/" + name;
    // O_NONBLOCK keeps a FIFO of that name from holding the open until a writer comes. The type is
    // then checked on the open descriptor, so the file checked is the file read.
    int fd = open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *missing = fd < 0 ? errno == ENOENT : true;
        *error = "cannot read " + file + ": " +
                 (fd < 0 ? std::strerror(errno) : "it is not a regular file");
        if (fd >= 0)
            close(fd);
        return false;
    }
    int number = 0;
    // The error number is kept in `number` because close may change errno before the message is
    // made.
    bool read = read_whole(fd, bytes, &number);
    close(fd);
    if (!read)
        *error = "cannot read " + file + ": " + std::strerror(number);
    return read;
}

}  // namespace

medium_found medium_kind_at(const std::string& path) {
    struct stat info;
    // stat follows links, so a link to an image or a device counts as what it points to.
    if (stat(path.c_str(), &info) != 0)
        return found_nothing;
    if (S_ISDIR(info.st_mode))
        return found_directory;
    if (S_ISREG(info.st_mode))
        return found_image;
    return S_ISBLK(info.st_mode) ? found_device : found_other;
}

bool medium_volume(const std::string& path, std::string* label, std::string* serial,
                   std::string* error) {
    fat_space figures;
    if (!fat_read_space(path.c_str(), &figures, error))
        return false;
    *label = figures.label;
    *serial = figures.has_serial ? fat_serial_text(figures.serial) : "";
    return true;
}

bool medium_list(const std::string& path, medium_found kind, std::vector<std::string>* names,
                 std::string* error) {
    // Both listers only append, so names from an earlier call must go first.
    names->clear();
    return kind == found_directory ? list_directory(path, names, error)
                                   : list_fat(path, names, error);
}

bool medium_read(const std::string& path, medium_found kind, const std::string& name,
                 std::string* bytes, bool* missing, std::string* error) {
    // *missing needs its start value here, since the readers set it only on some of their failures
    // and never on success.
    bytes->clear();
    *missing = false;
    return kind == found_directory ? read_directory_file(path, name, bytes, missing, error)
                                   : read_fat_file(path, name, bytes, missing, error);
}

bool medium_entries(const std::string& path, std::vector<medium_entry>* files,
                    std::string* error) {
    files->clear();
    std::vector<fat_root_name> names;
    if (!fat_read_root_names(path.c_str(), &names, error))
        return false;
    for (const auto& name : names)
        if (!name.directory)
            files->push_back({name.short_name, name.long_name, name.size});
    return true;
}
