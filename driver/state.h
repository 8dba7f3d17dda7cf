// The run's state record and tables. main() owns one of each for the whole
// run; every other operation receives their addresses and changes them in
// place, relying on the fixed sizes below instead of passed lengths.
#pragma once

#include <cstdint>

typedef int16_t int16;
typedef int32_t int32;

constexpr int misc_slot_count = 19;
constexpr int file_spec_count_max = 8;
constexpr int file_spec_size = 13;  // 12 characters and the NUL
constexpr int table_size = 256;     // entry 0 of each table is not a data entry
constexpr int max_files = table_size - 1;
// The name of velmora.def's VOLUME: a token's 29 characters and the NUL.
constexpr int volume_name_size = 30;

// Slot numbers of misc_data.
enum misc_slot : int {
    disk_clusters = 0,
    free_clusters = 1,
    cluster_bytes = 2,
    unit_bytes = 3,
    slack_clusters = 4,
    scan_position = 5,
    low_position = 6,
    files_left = 7,
    drive_letter = 8,
    delete_option = 9,
    erase_option = 10,
    group_option = 11,
    label_option = 12,
    track_option = 13,
    verify_option = 14,
    drive_given = 15,
    menu_skipped = 16,
    // Free root-directory entries of the diskette: each file copied takes
    // its root_entries of them. 32767 means no limit (a FAT32 medium, a
    // mounted directory).
    free_entries = 17,
    // 1: a file whose name is not 8.3 goes on under its 8.3 alias alone
    // (--short-names), with no long entries.
    short_names = 18,
};

constexpr int16 unlimited_entries = 32767;

struct FILE_INFO {
    char filename[13];  // an 8.3 name, NUL-terminated
    int32 filesize;     // bytes
    int16 clusters;     // 512-byte units, rounded up
};

typedef char file_spec_entry[file_spec_size];

// A long name whole: 255 UTF-16 characters take at most 765 bytes of UTF-8.
constexpr int long_name_size = 3 * 255 + 1;

// Where each file of filelist was found and which file it was, by the same
// entry number: a copy takes the file from that directory, and only while
// it is still that file.
// A name that is not 8.3 is kept whole in long_name, filename then holding
// its alias on an empty diskette.
struct FILE_ORIGIN {
    char directory[file_spec_size];  // the spec's directory part, "/" between parts; "" for here
    uint64_t device;
    uint64_t inode;
    int64_t mtime_seconds;  // its time of last change when it was listed
    int32 mtime_nanoseconds;
    int64_t ctime_seconds;  // ... and its inode's
    int32 ctime_nanoseconds;
    char long_name[long_name_size];  // the file's name when it is not 8.3; "" otherwise
    // The root-directory entries the file takes on a FAT diskette: 1 for
    // an 8.3 name (and for any name with short names only), 1 + one per
    // 13 UTF-16 characters for a long name, 2 for an 8.3 name of mixed
    // case ("Makefile"), which keeps its case in a long entry.
    int16 root_entries;
    // One of VELMORA's own files (velmora.out, ...): taken as it stands
    // when its copy starts, and never erased (driver/own_files.h).
    bool own_file;
};
