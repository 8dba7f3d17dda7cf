// Buffered text input by white-space-separated tokens, for keyword files
// that come from outside: only a regular file is read, never more of it
// than a given number of bytes, and never more of a token kept than a given
// length, so that no contents can block the reader or make it grow.
#pragma once

#include <cstddef>
#include <string>

struct token_file;

struct token_limits {
    size_t file_bytes;   // bytes read at most; the rest of the file is left
    size_t token_bytes;  // bytes of a token kept at most; the rest is skipped
};

// Opens a regular file for reading; a symbolic link to one is followed. A
// FIFO, a device, a directory or a socket is refused at once, without
// blocking and without reading from it. Returns null when the file cannot
// be used; `missing` then tells a file that is not there from one that
// cannot be read, and `error` says why.
token_file* token_open(const char* name, const token_limits& limits, bool* missing,
                       std::string* error);

enum token_result { token_read_ok, token_end, token_error };

// Reads the next token: a run of bytes other than blank, tab, line end,
// carriage return, vertical tab and form feed (a NUL is a byte like any
// other). At most limits.token_bytes of it are stored in `token`, and `cut`
// tells whether it was longer. A token that the byte limit cuts in two is
// not a token: the reading ends before it. A read error gives token_error
// and its reason in `error`.
token_result token_next(token_file* file, std::string* token, bool* cut, std::string* error);

// After token_end: whether the file went on past limits.file_bytes, so that
// its rest was not read.
bool token_rest_ignored(const token_file* file);

void token_close(token_file* file);
