#include "platform/dos/token_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos/file_lock.h"

struct token_file {
    int fd;
    token_limits limits;
    unsigned char buffer[4096];
    size_t at;        // next byte of the buffer to hand out
    size_t held;      // bytes in the buffer
    size_t taken;     // bytes of the file read into the buffer so far
    bool at_limit;    // limits.file_bytes are read; nothing more will be
    bool rest_follows;   // the file has a byte past the limit
    bool rest_in_token;  // and that byte goes on the last token read
    int read_errno;
};

namespace {

// What next_byte() gives instead of a byte.
constexpr int byte_end = -1;
constexpr int byte_error = -2;

bool is_separator(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

token_file* refuse(mode_t mode, std::string* error) {
    *error = std::string("it is ") + file_kind(mode) + ", not a regular file";
    return nullptr;
}

// Not there is not there only when the name is free: a link that leads
// nowhere was put there by someone and is told like any unreadable file.
token_file* open_failed(const char* name, bool* missing, std::string* error) {
    int number = errno;
    struct stat link;
    *missing = number == ENOENT && lstat(name, &link) != 0;
    *error = std::strerror(number);
    return nullptr;
}

ssize_t read_some(int fd, void* into, size_t size) {
    ssize_t got;
    do
        got = read(fd, into, size);
    while (got < 0 && errno == EINTR);
    return got;
}

// At the byte limit one byte more is looked at, never kept: it tells a
// file that ends there from one whose rest is left unread, and a last
// token that ends at the limit from one the limit cuts in two.
int look_past_limit(token_file* file) {
    file->at_limit = true;
    unsigned char next;
    ssize_t got = read_some(file->fd, &next, 1);
    if (got < 0) {
        file->read_errno = errno;
        return byte_error;
    }
    file->rest_follows = got == 1;
    file->rest_in_token = got == 1 && !is_separator(next);
    return byte_end;
}

int refill(token_file* file) {
    if (file->at_limit)
        return byte_end;
    if (file->taken >= file->limits.file_bytes)
        return look_past_limit(file);
    size_t wanted = file->limits.file_bytes - file->taken;
    if (wanted > sizeof file->buffer)
        wanted = sizeof file->buffer;
    ssize_t got = read_some(file->fd, file->buffer, wanted);
    if (got < 0) {
        file->read_errno = errno;
        return byte_error;
    }
    if (got == 0)
        return byte_end;
    file->at = 0;
    file->held = static_cast<size_t>(got);
    file->taken += file->held;
    return 0;
}

int next_byte(token_file* file) {
    if (file->at == file->held) {
        int result = refill(file);
        if (result != 0)
            return result;
    }
    return file->buffer[file->at++];
}

token_result failed(const token_file* file, std::string* error) {
    *error = std::strerror(file->read_errno);
    return token_error;
}

}  // namespace

// The name is looked at first only so that a device is never opened at all
// (opening one can act: a tape rewinds, a modem line is raised); what is
// read is decided by the opened file, which a link or a rename in between
// cannot change. O_NONBLOCK lets a FIFO swapped in meanwhile open without a
// writer, to be refused like the rest.
token_file* token_open(const char* name, const token_limits& limits, bool* missing,
                       std::string* error) {
    *missing = false;
    struct stat info;
    if (stat(name, &info) != 0)
        return open_failed(name, missing, error);
    if (!S_ISREG(info.st_mode))
        return refuse(info.st_mode, error);
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return open_failed(name, missing, error);
    if (fstat(fd, &info) != 0) {
        int number = errno;
        close(fd);
        *error = std::strerror(number);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd);
        return refuse(info.st_mode, error);
    }
    token_file* file = new token_file{};
    file->fd = fd;
    file->limits = limits;
    return file;
}

token_result token_next(token_file* file, std::string* token, bool* cut, std::string* error) {
    token->clear();
    *cut = false;
    int c;
    do
        c = next_byte(file);
    while (c >= 0 && is_separator(c));
    if (c < 0)
        return c == byte_error ? failed(file, error) : token_end;
    while (c >= 0 && !is_separator(c)) {
        if (token->size() < file->limits.token_bytes)
            token->push_back(static_cast<char>(c));
        else
            *cut = true;
        c = next_byte(file);
    }
    if (c == byte_error)
        return failed(file, error);
    if (c == byte_end && file->rest_in_token)
        return token_end;
    return token_read_ok;
}

bool token_rest_ignored(const token_file* file) {
    return file->rest_follows;
}

void token_close(token_file* file) {
    if (!file)
        return;
    close(file->fd);
    delete file;
}
