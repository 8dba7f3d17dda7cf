// Appending lines to a text file, with every failure reported: a log that
// cannot be written must be told to the user, never silently lost.
#pragma once

#include <string>

struct text_file;

// Opens for appending, creating the file when missing. Null on failure,
// with the reason in `error`.
text_file* text_append_open(const char* name, std::string* error);
// Writes the bytes as they are (line ends included) and flushes them.
bool text_write(text_file* file, const std::string& text, std::string* error);
// Closes; false when what was written could not be stored.
bool text_close(text_file* file, std::string* error);

// Reads the whole of a regular file of at most max_bytes (what is beyond
// is not read, and *cut tells so). The name is opened without waiting on
// a FIFO, and anything but a regular file is refused. False with the
// reason; *missing when there is no file of that name.
bool text_read_whole(const char* name, size_t max_bytes, std::string* contents, bool* cut,
                     bool* missing, std::string* error);
