/*
 * Searches a directory in the DOS find-first, find-next manner, but from a snapshot taken at the
 * start. findfirst clears the block, splits the path, reads the whole directory through consider,
 * sorts what was kept and ends by calling findnext for the first match. findnext then only walks
 * ff_matches by ff_next without going back to the disk, so it needs a block that findfirst has
 * filled. The block carries all the state between calls. The last two functions stand apart and
 * deal with the current directory.
 */
#include "platform/dos/dirsearch.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/dos/dos_pattern.h"
#include "platform/dos/long_names.h"

namespace {

constexpr size_t skipped_names_kept = 500;

// Splits at the last "/": "sub/x/*.zip" is directory "sub/x" and pattern
// "*.zip", "/*.zip" is the root, "*.zip" the current directory.
void split_path(const char* path, std::string* directory, const char** pattern) {
    // The pattern points into path rather than being copied, so path must outlive it.
    const char* slash = std::strrchr(path, '/');
    if (!slash) {
        *directory = ".";
        *pattern = path;
    } else if (slash == path) {
        *directory = "/";
        *pattern = slash + 1;
    } else {
        directory->assign(path, static_cast<std::size_t>(slash - path));
        *pattern = slash + 1;
    }
}

int32_t size_in_32_bits(off_t size) {
    // A file of 3,221,225,472 bytes is given as 2,147,483,647, so that value means "this size or
    // larger".
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

// Looks at one directory entry and keeps it when it is a matching regular
// file whose name a diskette can hold.
void consider(int directory_fd, const char* name, const char* pattern, ffblk* block) {
    // Leaves out "." and "..", and with them every dot file, which is not counted among the
    // skipped names either.
    if (name[0] == '.')
        return;
    std::string why;
    name_kind kind = block->ff_any_bytes ? classify_name_of_any_bytes(name, &why)
                                         : classify_name(name, &why);
    if (!dos_match(pattern, name))
        return;
    // stat, not lstat: a link stands for the file it leads to; a dangling
    // link fails here and is passed over like anything else that is gone.
    struct stat info;
    if (fstatat(directory_fd, name, &info, 0) != 0 || !S_ISREG(info.st_mode))
        return;
    if (kind == name_unholdable) {
        // Counted all, named only so far: a directory of a million such
        // names must not fill the memory.
        if (block->ff_skipped.size() < skipped_names_kept) {
            // Name and reason share an index in the two lists; sort_skipped relies on their equal
            // length.
            block->ff_skipped.push_back(name);
            block->ff_skipped_reasons.push_back(why);
        }
        // With 700 such names the lists stop at 500 while this count reaches 700.
        ++block->ff_skipped_names;
        return;
    }
    ff_match match;
    // The zero fill ends the name after strncpy below, which writes at most all but the last byte.
    std::memset(match.name, 0, sizeof match.name);
    if (kind == name_short) {
        std::strcpy(match.name, name);  // a valid 8.3 name has at most 12 characters
    } else {
        match.long_name = name;
        // The callback answers false to everything, so the alias is made without regard to the
        // directory's other files; long_name keeps the full name.
        std::string alias = short_alias(name, [](const std::string&) { return false; });
        std::strncpy(match.name, alias.c_str(), sizeof match.name - 1);
    }
    match.size = size_in_32_bits(info.st_size);
    match.device = info.st_dev;
    match.inode = info.st_ino;
    match.mtime_seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    match.mtime_nanoseconds = static_cast<int32_t>(info.st_mtim.tv_nsec);
    match.ctime_seconds = static_cast<int64_t>(info.st_ctim.tv_sec);
    match.ctime_nanoseconds = static_cast<int32_t>(info.st_ctim.tv_nsec);
    block->ff_matches.push_back(match);
}

void read_directory(DIR* directory, const char* pattern, ffblk* block) {
    int fd = dirfd(directory);
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared every round because a failed fstatat in consider may have set it.
        errno = 0;
        dirent* entry = readdir(directory);
        if (!entry) {
            block->ff_error = errno;
            return;
        }
        consider(fd, entry->d_name, pattern, block);
    }
}

const char* whole_name(const ff_match& match) {
    return match.long_name.empty() ? match.name : match.long_name.c_str();
}

// Byte order puts "B.TXT" (0x42) before "a.txt" (0x61), whatever order readdir gave.
bool name_before(const ff_match& a, const ff_match& b) {
    return std::strcmp(whole_name(a), whole_name(b)) < 0;
}

// In byte order too, so that the report names them alike every time.
void sort_skipped(ffblk* block) {
    std::vector<std::pair<std::string, std::string>> skipped;
    for (size_t i = 0; i < block->ff_skipped.size(); ++i)
        skipped.emplace_back(block->ff_skipped[i], block->ff_skipped_reasons[i]);
    std::sort(skipped.begin(), skipped.end());
    for (size_t i = 0; i < skipped.size(); ++i) {
        block->ff_skipped[i] = skipped[i].first;
        block->ff_skipped_reasons[i] = skipped[i].second;
    }
}

}  // namespace

int findfirst(const char* path, ffblk* block, int attrib) {
    std::memset(block->ff_name, 0, sizeof block->ff_name);
    block->ff_fsize = 0;
    block->ff_device = 0;
    block->ff_inode = 0;
    block->ff_mtime_seconds = 0;
    block->ff_mtime_nanoseconds = 0;
    block->ff_ctime_seconds = 0;
    block->ff_ctime_nanoseconds = 0;
    block->ff_skipped_names = 0;
    block->ff_skipped.clear();
    block->ff_skipped_reasons.clear();
    block->ff_long_name.clear();
    block->ff_error = 0;
    block->ff_matches.clear();
    block->ff_next = 0;
    // Set before the directory is read, since consider chooses its classifier by it.
    block->ff_any_bytes = (attrib & names_of_any_bytes) != 0;
    if ((attrib & ~names_of_any_bytes) != ordinary_files)
        return -1;

    std::string directory_name;
    const char* pattern;
    split_path(path, &directory_name, &pattern);
    DIR* directory = opendir(directory_name.c_str());
    if (!directory) {
        block->ff_error = errno;
        return -1;
    }
    read_directory(directory, pattern, block);
    closedir(directory);
    std::sort(block->ff_matches.begin(), block->ff_matches.end(), name_before);
    sort_skipped(block);
    // A result of -1 with ff_error 0 means nothing matched. A read that broke off leaves its errno
    // in ff_error, yet the matches found until then are still handed out.
    return findnext(block);
}

int findnext(ffblk* block) {
    // Past the end the block keeps the last file's details.
    if (block->ff_next >= block->ff_matches.size())
        return -1;
    const ff_match& match = block->ff_matches[block->ff_next++];
    std::memcpy(block->ff_name, match.name, sizeof block->ff_name);
    block->ff_long_name = match.long_name;
    block->ff_fsize = match.size;
    block->ff_device = match.device;
    block->ff_inode = match.inode;
    block->ff_mtime_seconds = match.mtime_seconds;
    block->ff_mtime_nanoseconds = match.mtime_nanoseconds;
    block->ff_ctime_seconds = match.ctime_seconds;
    block->ff_ctime_nanoseconds = match.ctime_nanoseconds;
    return 0;
}

bool get_current_dir(char* buffer, int size) {
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    if (error)
        return false;
    const std::string& text = current.native();
    // A path of 10 characters needs a size of 11 for its NUL. Sizes below 1 are refused before the
    // cast, which would turn a negative one into a huge value.
    if (size <= 0 || text.size() + 1 > static_cast<std::size_t>(size))
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

// Compares device and inode, not text, so a link to the current directory counts as it; a path
// that cannot be examined gives false.
bool is_current_dir(const char* path) {
    struct stat here, there;
    return stat(".", &here) == 0 && stat(path, &there) == 0 && S_ISDIR(there.st_mode) &&
           here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}
