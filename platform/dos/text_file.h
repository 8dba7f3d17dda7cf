// Appending lines to a text file, with every failure reported: a log that
// cannot be written must be told to the user, never silently lost. A line
// is stored whole or not at all, so that whoever reads the file later
// never takes the start of a line for the whole of it.
#pragma once

#include <string>
#include <vector>

struct text_file;

// Opens for appending, creating the file when missing; never through a
// link, and only a regular file. Null on failure, with the reason in
// `error`.
text_file* text_append_open(const char* name, std::string* error);
// Appends the text, which ends with a line end: all of it, or, when it
// cannot be written whole (a full disk, a file size limit), none of it,
// the file being cut back to its last line end.
bool text_append_lines(text_file* file, const std::string& text, std::string* error);
// The file's size, 0 for a new one; -1 when it cannot be told.
long long text_size(text_file* file);
// Closes; false when what was written could not be stored.
bool text_close(text_file* file, std::string* error);
// Closes, and removes the file `name` when it is empty and still the file
// that was opened: a file made for lines that could not be written is not
// left behind as an empty one.
void text_discard_empty(text_file* file, const char* name);

// A file size limit (ulimit -f) then makes a write fail, which is told
// like a full disk, instead of killing the program in the middle of a
// line (SIGXFSZ is ignored; programs it starts inherit that).
void text_size_limit_fails_writes();

// Reads the whole of a regular file of at most max_bytes (what is beyond
// is not read, and *cut tells so). The name is never followed through a
// link, nor opened so as to wait on a FIFO; anything but a regular file
// is refused. False with the reason; *missing when there is no file of
// that name.
bool text_read_whole(const char* name, size_t max_bytes, std::string* contents, bool* cut,
                     bool* missing, std::string* error);

// The lines of a text, without their "\n": a text that ends with a line
// end has no empty last line, and an empty text has none. What else a
// line ends with ("\r", blanks) is the reader's to take off.
std::vector<std::string> text_lines(const std::string& text);
