// The run-time's directory search: find first and find next over the
// ordinary files of one directory that match a DOS wildcard pattern, and the
// current directory.
//
// Paths are Unix paths: the text after the last "/" is the pattern, the text
// before it the directory (the current one when there is no "/"); a relative
// directory is opened against the process's current directory, so no path
// is ever assembled into a fixed buffer here. Turning DOS separators into
// "/" is the caller's business, which keeps a "\" inside a real Unix
// directory name intact.
//
// What a search finds: regular files, a symbolic link counting as the file
// it leads to (with that file's size); no directories, no dangling links, no
// hidden files (names beginning with "."). 8.3 and long names are matched
// by the one rule of dos_match, each split at its last dot into a name and
// an extension. The matches come in ascending
// byte order of their names, because a Unix directory's own order means
// nothing and differs between file systems: the same directory gives the
// same run every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int ff_name_size = 13;  // an 8.3 name and the NUL

// Search attribute of ordinary files, read-only ones included. It is the
// only one this search supports; any other finds nothing.
constexpr int ordinary_files = 0;
// Added to it: a name whose only fault is bytes that are not UTF-8 is
// found too, as a long name (classify_name_of_any_bytes), for a run that
// puts long names on under their aliases alone.
constexpr int names_of_any_bytes = 1;

struct ff_match {
    char name[ff_name_size];
    std::string long_name;
    int32_t size;
    uint64_t device;
    uint64_t inode;
    int64_t mtime_seconds;
    int32_t mtime_nanoseconds;
    int64_t ctime_seconds;
    int32_t ctime_nanoseconds;
};

struct ffblk {
    // The file found by the last successful call: an 8.3 name as it is, or
    // for a long name its alias on an empty diskette, the name itself
    // being in ff_long_name ("" for an 8.3 name).
    char ff_name[ff_name_size];
    std::string ff_long_name;
    // Its size in bytes; sizes beyond 32 bits read as INT32_MAX, which is
    // still far too large for any diskette.
    int32_t ff_fsize;
    // The file's identity (of the file a link leads to): the same file
    // found twice, or a name that leads to another file later, is told by
    // these.
    uint64_t ff_device;
    uint64_t ff_inode;
    // Its time of last change, to the nanosecond: a file rewritten in place
    // at the same size is told by it.
    int64_t ff_mtime_seconds;
    int32_t ff_mtime_nanoseconds;
    // Its inode's time of last change, which no one can set back as the
    // time above can be set: a rewrite that put back its size and time of
    // last change is told by this.
    int64_t ff_ctime_seconds;
    int32_t ff_ctime_nanoseconds;

    // What the last findfirst passed over, for the caller to tell the user:
    // regular files that the pattern matches but whose names no diskette
    // can hold (they are not returned), and the errno of a directory that
    // could not be opened or read (0 when it could).
    int32_t ff_skipped_names;
    std::vector<std::string> ff_skipped;  // their names, the first few hundred
    std::vector<std::string> ff_skipped_reasons;  // why, by the same index
    int ff_error;

    // The search's own state: the sorted matches and the next to hand out.
    std::vector<ff_match> ff_matches;
    std::size_t ff_next;
    bool ff_any_bytes;  // the search was asked for names_of_any_bytes
};

// Starts a search; 0 with the first match in `block`, non-zero when nothing
// matches, the pattern is not valid or the directory cannot be read (then
// ff_error tells why).
int findfirst(const char* path, ffblk* block, int attrib);

// 0 with the next match of the same search, non-zero when there are no more.
int findnext(ffblk* block);

// Puts the current directory, as a Unix path without a "/" at the end
// (except the root, "/"), into `buffer` of `size` characters. Fails, leaving
// the buffer as it was, when the path and its NUL do not fit or the current
// directory cannot be determined.
bool get_current_dir(char* buffer, int size);

// Whether the path names the current directory itself (the same device
// and inode), whatever way it is written: through a link, or after the
// directory was renamed back.
bool is_current_dir(const char* path);
