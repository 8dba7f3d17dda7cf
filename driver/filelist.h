// The list of files of a run: every file spec searched in the current
// directory, each found file recorded with its size in bytes and in 512-byte
// units, the positions ordered by ascending size, and the selection's start
// values for the first diskette.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/state.h"

// What the search found but could not put in the list, for the copy window
// to tell the user; the list itself holds only files it can copy. A file too
// large is counted as such wherever it comes and takes no place in the
// tables, so the 255 places go to the first 255 files that can be copied.
// A directory that cannot be opened is reported whatever the reason, a
// sub-directory named in a spec that does not exist included: the user
// learns why the spec found nothing.
struct list_report {
    int32 invalid_names;  // matching files whose names no diskette can hold
    int32 too_large;      // matching files above 32767 units, which no diskette holds
    int32 over_limit;     // matches past the 255th, for which the tables have no room
    bool unreadable;      // a directory to be searched could not be read
    int16 unreadable_spec;           // the file spec entry of the first such directory
    std::string unreadable_reason;   // why, as the system tells it
    // Specs with a ".." part, as written: they would reach outside the
    // current directory, where no copy takes its files, and find nothing.
    std::vector<std::string> outside_specs;
    // The names behind the counts, each with why it was passed over, for
    // the report at the end of the run (the first few hundred of them).
    std::vector<std::string> passed_names;
    std::vector<std::string> passed_reasons;
};

constexpr int path_buffer_size = 93;

// search_path (path_buffer_size characters) = cwd_path, then the spec. Every
// run of "/" or "\" in the spec becomes one "/" and its leading ones are
// dropped, since a spec is always taken relative to the current directory:
// the joined path never holds two separators in a row, not even in the root
// directory, whose text already ends in "/". An empty cwd_path leaves the
// spec alone, relative. A "\" in cwd_path is part of a Unix directory name
// and stays as it is. At most the 12 characters of a file spec entry are
// read from the spec, and what does not fit the buffer is cut.
void join_search_path(char* search_path, const char* cwd_path, const char* spec);

// Builds the list once per run. Reads file_spec and unit_bytes; writes
// filelist, file_origin, file_index, total_files, copy_list[0] and the
// slots files_left, slack_clusters, scan_position and low_position. A file
// that several specs match (the same file, by device and inode, under one
// name or through links) is listed once, where the first of them finds it.
//
// The current directory, the search path and the search record are work
// storage of this step alone and live here rather than in main. The search
// path is the current directory, one "/" and the spec with its DOS
// separators turned into "/"; when the current directory is too long for
// its buffer the spec is searched relative to it instead, which finds the
// same files.
//
// `copied_before`, where given, tells of each file found whether an earlier
// run copied it (--resume): such a file takes no place in the tables, so
// that the 255 places go to files not copied yet.
typedef std::function<bool(const FILE_INFO& file, const FILE_ORIGIN& origin)> copied_test;
void build_file_list(file_spec_entry* file_spec, FILE_INFO* filelist, FILE_ORIGIN* file_origin,
                     int16* file_index, int16* copy_list, int16* misc_data, int16* total_files,
                     list_report* report, const copied_test& copied_before = {});

// The file of the entry as it stands now, found again by its directory
// and name: its size, units, identity and time. False when there is no
// regular file of that name any more.
bool relist_file(FILE_INFO* file, FILE_ORIGIN* origin, int16 unit_size, bool short_only);

// The directory part of a spec as the copy names it: "sub\\x\\*.zip" gives
// "sub/x", "*.zip" gives "". At most file_spec_size characters with the NUL.
void spec_directory(const char* spec, char* directory);
