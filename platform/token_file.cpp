/*
 * Splits a stdio stream into tokens, one for each token_next() call, until token_end or
 * token_error comes back. The handle from token_open() carries the read position between calls and
 * lasts until token_close().
 */
#include "platform/token_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

struct token_file {
    std::FILE* stream;
};

namespace {

bool is_separator(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reading a directory opens fine on Unix and fails at the first read, so
// the stream's error is checked wherever it ends.
token_result end_or_error(token_file* file, std::string* error) {
    if (std::ferror(file->stream)) {
        *error = std::strerror(errno);
        return token_error;
    }
    return token_end;
}

}  // namespace

token_file* token_open(const char* name, bool* missing, std::string* error) {
    std::FILE* stream = std::fopen(name, "r");
    if (!stream) {
        *missing = errno == ENOENT;
        *error = std::strerror(errno);
        return nullptr;
    }
    *missing = false;
    return new token_file{stream};
}

token_result token_next(token_file* file, std::string* token, std::string* error) {
    token->clear();
    int c;
    errno = 0;
    do
        c = std::getc(file->stream);
    while (c != EOF && is_separator(c));
    if (c == EOF)
        return end_or_error(file, error);
    // The separator after a token is consumed with it: "ab\n cd" gives "ab", then "cd", then
    // token_end.
    while (c != EOF && !is_separator(c)) {
        token->push_back(static_cast<char>(c));
        c = std::getc(file->stream);
    }
    // A token that runs up to the end of the file is still returned; a read error gives
    // token_error even when part of a token was read.
    if (c == EOF && std::ferror(file->stream))
        return end_or_error(file, error);
    return token_read_ok;
}

void token_close(token_file* file) {
    if (!file)
        return;
    std::fclose(file->stream);
    delete file;
}
