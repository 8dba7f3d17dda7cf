// Putting a file back below a directory, whole or not at all: its bytes go
// to a new file of a name of our own beside it, take their time of last
// change, and only then get the file's name, which no existing file ever
// loses. The path below the directory is walked one name at a time and
// never through a link, so that a link planted in it leads nowhere else.
#pragma once

#include <cstdint>
#include <string>

// Makes the directory and those above it that are missing.
bool directory_make(const std::string& path, std::string* error);

enum place_result {
    place_done,    // the file is there under its name
    place_exists,  // something of that name is there already: it is left as it was
    place_failed,  // nothing is there; `error` says why
};

// Writes `bytes` as `relative` ("sub1/A.ZIP") below `directory`, making the
// directories of its path that are missing. A termination signal that
// comes meanwhile takes effect once the new file is in place or gone.
place_result file_place_new(const std::string& directory, const std::string& relative,
                            const std::string& bytes, int64_t mtime_seconds,
                            int32_t mtime_nanoseconds, std::string* error);

// The bytes of the regular file `relative` below `directory`, reached as
// above; at most `max_bytes` + 1 of them, so that a longer file shows.
// *missing when there is nothing of that name.
bool file_read_below(const std::string& directory, const std::string& relative,
                     size_t max_bytes, std::string* bytes, bool* missing, std::string* error);
