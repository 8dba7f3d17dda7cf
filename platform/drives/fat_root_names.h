// The names in the root directory of a FAT image or device, read and
// written: each file's 8.3 entry and the VFAT long entries before it,
// whose checksum ties them to it, and where they lie on the medium.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One file or directory of a root directory, as its entries hold it.
struct fat_root_name {
    std::string short_name;  // the 8.3 entry's name as "BASE.EXT", its bytes as they are
    std::string long_name;   // from its long entries, in UTF-8; "" when it has none
    // Where each of its long entries lies on the medium, in bytes: the
    // first piece of the name first.
    std::vector<uint64_t> long_offsets;
    int entries;             // the slots it takes, its long entries included
    bool directory;
    uint64_t size;           // of a file, in bytes
};

// The files and directories of the root of the file system in `path`, in
// the order of their entries; long entries whose checksum does not match
// the entry after them are no part of its name. Errors as fat_read_space.
bool fat_read_root_names(const char* path, std::vector<fat_root_name>* names, std::string* error);
// The same from a file the caller has open (`path` names it in messages).
bool fat_read_root_names_fd(int fd, const char* path, std::vector<fat_root_name>* names,
                            std::string* error);

// Writes `name` into the long entries of `entry` on the file system open
// for writing in `fd`, which must have as many as the name needs; only
// the name's characters change, so the entries keep their order and
// checksum. Flushed to the medium before it returns.
bool fat_write_long_name(int fd, const char* path, const fat_root_name& entry,
                         const std::u16string& name, std::string* error);
