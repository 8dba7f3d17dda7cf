/*
 * Wraps an appending stdio stream in a handle that text_append_open() allocates and text_close()
 * frees. Each write is flushed before it returns, so buffered output that cannot be stored fails
 * there.
 */
#include "platform/text_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

struct text_file {
    std::FILE* stream;
};

text_file* text_append_open(const char* name, std::string* error) {
    // Binary mode: the caller's line ends are written exactly as given.
    std::FILE* stream = std::fopen(name, "ab");
    if (!stream) {
        *error = std::strerror(errno);
        return nullptr;
    }
    return new text_file{stream};
}

bool text_write(text_file* file, const std::string& text, std::string* error) {
    // Cleared first, so a failure that sets no errno gets the fallback words, not a stale reason.
    errno = 0;
    if (std::fwrite(text.data(), 1, text.size(), file->stream) != text.size() ||
        std::fflush(file->stream) != 0) {
        *error = errno ? std::strerror(errno) : "write failed";
        return false;
    }
    return true;
}

bool text_close(text_file* file, std::string* error) {
    if (!file)
        return true;
    errno = 0;
    bool ok = std::fclose(file->stream) == 0;
    if (!ok)
        *error = errno ? std::strerror(errno) : "close failed";
    delete file;
    return ok;
}
