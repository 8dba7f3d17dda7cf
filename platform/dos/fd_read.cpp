/*
 * Collects what is left of an open descriptor in a string, block by block, leaving the descriptor
 * open for the caller.
 */
#include "platform/dos/fd_read.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

bool read_to_end(int fd, size_t max_bytes, std::string* contents, bool* cut, int* error_number) {
    contents->clear();
    *cut = false;
    char buffer[64 * 1024];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            *error_number = errno;
            return false;
        }
        if (got == 0)
            return true;
        // A file of exactly max_bytes leaves no room, and the next read decides: 0 bytes means
        // nothing was lost, more sets *cut.
        size_t room = max_bytes - contents->size();
        contents->append(buffer, std::min(room, static_cast<size_t>(got)));
        if (static_cast<size_t>(got) > room) {
            *cut = true;
            return true;
        }
    }
}

bool read_whole(int fd, std::string* contents, int* error_number) {
    bool cut = false;
    return read_to_end(fd, SIZE_MAX, contents, &cut, error_number);
}
