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
