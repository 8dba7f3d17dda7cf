#include "platform/dos/text_file.h"

#include "platform/dos/fd_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

struct text_file {
    std::FILE* stream;
};

namespace {

text_file* refuse(int fd, std::string* error, const std::string& why) {
    if (fd >= 0)
        close(fd);
    *error = why;
    return nullptr;
}

}  // namespace

// The name is never followed: a link planted under it would have the text
// appended to whatever it leads to. O_NONBLOCK keeps a FIFO from holding
// the open; anything that is not a regular file is then refused.
text_file* text_append_open(const char* name, std::string* error) {
    int fd = open(name, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                            O_CLOEXEC, 0666);
    if (fd < 0 && errno == ELOOP)
        return refuse(fd, error, "it is a symbolic link");
    if (fd < 0)
        return refuse(fd, error, std::strerror(errno));
    struct stat info;
    if (fstat(fd, &info) != 0)
        return refuse(fd, error, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return refuse(fd, error, "it is not a regular file");
    // Binary mode: the caller's line ends are written exactly as given.
    std::FILE* stream = fdopen(fd, "ab");
    if (!stream)
        return refuse(fd, error, std::strerror(errno));
    return new text_file{stream};
}

bool text_write(text_file* file, const std::string& text, std::string* error) {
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

bool text_read_whole(const char* name, size_t max_bytes, std::string* contents, bool* cut,
                     bool* missing, std::string* error) {
    contents->clear();
    *cut = false;
    *missing = false;
    int fd = open(name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT;
        *error = std::strerror(errno);
        return false;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        *error = "it is not a regular file";
        return false;
    }
    int error_number = 0;
    bool read = read_to_end(fd, max_bytes, contents, cut, &error_number);
    close(fd);
    if (!read)
        *error = std::strerror(error_number);
    return read;
}
