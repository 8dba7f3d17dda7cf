// Buffered text input by white-space-separated tokens, for keyword files.
#pragma once

#include <string>

struct token_file;

// Opens a file for reading. Returns null when it cannot be opened; `missing`
// then tells a file that is not there from one that cannot be read, and
// `error` says why.
token_file* token_open(const char* name, bool* missing, std::string* error);

enum token_result { token_read_ok, token_end, token_error };

// Reads the next token: a run of characters other than blank, tab, line
// end, carriage return, vertical tab and form feed. The token is stored
// whole in `token`, however long it is; a read error gives token_error and
// its reason in `error`.
token_result token_next(token_file* file, std::string* token, std::string* error);

void token_close(token_file* file);
