// What the drives and their media speak of: the kinds of medium, the space
// figures of a diskette and the ways a copy can fail. Apart from the drive
// operations, so that the media code needs nothing of drive.h.
#pragma once

#include <cstdint>
#include <string>

enum drive_medium { medium_directory, medium_image, medium_image_set };

// free_root_entries for a medium whose top directory takes any number of
// files: a FAT32 image or device, a mounted directory.
constexpr uint64_t no_entry_limit = UINT64_MAX;

struct drive_space_info {
    uint64_t sectors_per_cluster;
    uint64_t bytes_per_sector;
    uint64_t available_clusters;
    uint64_t total_clusters;
    // Free slots of a FAT12 or FAT16 root directory, where each file copied
    // takes one (copies get plain 8.3 entries, no long-name pieces).
    uint64_t free_root_entries;
    uint64_t root_files;  // regular files in the top directory already
};

enum drive_error_kind {
    drive_error_none,
    drive_error_invalid,          // no such drive, or its setting is wrong
    drive_error_not_ready,        // no medium, unreadable, not FAT, no mtools
    drive_error_disk_full,        // no room for the data or no root entry left
    drive_error_write_protected,  // write-protected or read-only
    drive_error_verify,           // the copy read back is not the source
    drive_error_source,           // the source is missing or unreadable
    drive_error_not_found,        // no file of that name on the diskette
    drive_error_bad_name,         // a name the medium cannot hold
    drive_error_name_taken,       // this run put a file of that name on the diskette
    drive_error_same_file,        // the target is the source itself
    drive_error_interrupted,      // the interrupt check asked to stop
    drive_error_other,
};

struct drive_error {
    drive_error_kind kind;
    std::string reason;  // for the user; includes mtools' own words
};

// An image of a set that was passed over, and why ("it is a symbolic
// link", "another run fills it").
struct drive_passed_image {
    std::string path;
    std::string why;
};

// What a diskette holds that deleting its files takes away: on a FAT
// medium every file and directory at any depth, on a mounted directory the
// regular files at its top.
struct drive_contents {
    uint64_t files;
    uint64_t directories;
};

// A file by device and inode, whatever name leads to it.
struct file_identity {
    uint64_t device;
    uint64_t inode;
};

// Polled while a copy runs; true asks for it to be abandoned.
typedef bool (*interrupt_check)();
