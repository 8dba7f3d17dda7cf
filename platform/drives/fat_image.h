// The layout and space of a FAT file system, read straight from an image
// file or a block device: the boot sector's parameter block for the
// layout, the first FAT for the free clusters, the root directory for its
// free entries, the files it holds and its label, and the volume's label
// and serial number. FAT12, FAT16 and FAT32 are understood. The root's
// names are fat_root_names.h's, the undo of a failed copy fat_undo.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct fat_layout {
    uint32_t bytes_per_sector;
    uint32_t sectors_per_cluster;
    uint32_t reserved_sectors;
    uint32_t fat_count;
    uint32_t root_entries;     // 0 on FAT32, whose root is a cluster chain
    uint64_t total_sectors;
    uint64_t fat_sectors;      // of one FAT
    uint64_t total_clusters;   // data clusters, numbered from 2
    int fat_bits;              // 12, 16 or 32
    uint32_t root_cluster;     // FAT32: first cluster of the root; 0 otherwise
};

// Reads the parameter block of a boot sector (its first 512 bytes at
// least). False when it does not describe a FAT file system; `why` then
// says what is wrong with it.
bool fat_parse_boot_sector(const unsigned char* sector, size_t size, fat_layout* layout,
                           std::string* why);

// Counts the entries of a FAT that mark a cluster free, for clusters 2 to
// total_clusters + 1. `fat` holds the start of the table, at least as many
// bytes as those entries take.
uint64_t fat_count_free(const unsigned char* fat, size_t size, const fat_layout& layout);

// What a directory's 32-byte entries hold, added up over as many pieces of
// the directory as are given in turn.
struct fat_root_tally {
    uint64_t free_entries;  // first byte 0x00 or 0xE5, and all after the end
    uint64_t files;         // regular files: no label, directory or long-name piece
    bool ended;             // an entry starting with 0x00 ends the directory
    std::string label;      // the volume label entry's name, trailing blanks cut
    // A name to look for among the files: the 11 bytes of an entry's name
    // and extension, blank-padded ("A       ZIP"); null for none.
    const char* wanted = nullptr;
    bool found = false;        // a regular file of that name is there
    uint64_t found_size = 0;   // ... of this many bytes
};

// Adds the whole entries of `entries` to `tally`. Every entry takes a slot,
// whatever it is: a volume label, a directory, each piece of a long name.
// Once an entry starting with 0x00 has been met, it and all entries after it
// are free, as DOS never looks past it.
void fat_tally_root(const unsigned char* entries, size_t size, fat_root_tally* tally);

struct fat_space {
    fat_layout layout;
    uint64_t free_clusters;
    // FAT12 and FAT16 have a root directory of root_entries fixed slots, and
    // a file needs one of them; a FAT32 root is a cluster chain that grows
    // as long as there are free clusters.
    bool root_limited;
    uint64_t free_root_entries;  // meaningful when root_limited
    uint64_t root_files;         // the regular files in the root
    // The volume as DOS names it: the label of the root's label entry (or
    // of the boot sector, where the root has none), and the serial number
    // of the boot sector's extended parameter block, where it has one.
    std::string label;
    bool has_serial;
    uint32_t serial;
};

// The serial number as DOS shows it: "1A2B-3C4D".
std::string fat_serial_text(uint32_t serial);

// The label and serial number of the boot sector's extended parameter
// block (at 38 for FAT12 and FAT16, at 66 for FAT32), where it has one;
// "NO NAME" is no label.
void fat_boot_volume(const unsigned char* sector, const fat_layout& layout, std::string* label,
                     bool* has_serial, uint32_t* serial);

// Reads the boot sector, the first FAT and the root directory of the file
// system in `path`.
// Errors: "cannot open PATH: REASON", "cannot read PATH: REASON",
// "PATH is not a FAT file system (WHY)", and for an image file shorter than
// its boot sector says "NAME: truncated, LENGTH of SIZE bytes" (NAME the
// last part of PATH).
bool fat_read_space(const char* path, fat_space* space, std::string* error);
// The same from a file the caller has open (`path` names it in messages).
bool fat_read_space_fd(int fd, const char* path, fat_space* space, std::string* error);

// Whether the root of the open file system holds a regular file of the DOS
// name `dos_name` ("A.ZIP", in capitals), and its size.
bool fat_find_root_file(int fd, const char* path, const std::string& dos_name, bool* found,
                        uint64_t* size, std::string* error);
