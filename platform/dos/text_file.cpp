#include "platform/dos/text_file.h"

#include "platform/dos/fd_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

struct text_file {
    int fd;
};

namespace {

text_file* refuse(int fd, std::string* error, const std::string& why) {
    if (fd >= 0)
        close(fd);
    *error = why;
    return nullptr;
}

std::string open_failure(int number) {
    return number == ELOOP ? "it is a symbolic link" : std::strerror(number);
}

// The offset just after the last line end at or before `end` (the file is
// opened for reading too, to find it): where a
// file whose last write was cut must end again. 0 when no line end is
// found, the file holding no whole line.
off_t last_line_end(int fd, off_t end) {
    char buffer[4096];
    while (end > 0) {
        off_t start = std::max<off_t>(0, end - static_cast<off_t>(sizeof buffer));
        ssize_t got = pread(fd, buffer, static_cast<size_t>(end - start), start);
        if (got <= 0)
            return end;  // unreadable: cut no further than where it was
        for (ssize_t i = got - 1; i >= 0; --i)
            if (buffer[i] == '\n')
                return start + i + 1;
        end = start;
    }
    return 0;
}

bool write_all(int fd, const std::string& text, int* error_number) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            *error_number = wrote < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

}  // namespace

// O_NOFOLLOW: a link planted under the name would have the text appended
// to whatever it leads to. O_NONBLOCK keeps a FIFO from holding the open;
// anything that is not a regular file is then refused.
text_file* text_append_open(const char* name, std::string* error) {
    int fd = open(name, O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY |
                            O_CLOEXEC, 0666);
    if (fd < 0)
        return refuse(fd, error, open_failure(errno));
    struct stat info;
    if (fstat(fd, &info) != 0)
        return refuse(fd, error, std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return refuse(fd, error, "it is not a regular file");
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return new text_file{fd};
}

long long text_size(text_file* file) {
    struct stat info;
    return fstat(file->fd, &info) == 0 ? static_cast<long long>(info.st_size) : -1;
}

// What a short write left is cut away again, back to the last line end
// before it, so that the file ends with a whole line as it did.
bool text_append_lines(text_file* file, const std::string& text, std::string* error) {
    struct stat info;
    if (fstat(file->fd, &info) != 0) {
        *error = std::strerror(errno);
        return false;
    }
    int error_number = 0;
    if (write_all(file->fd, text, &error_number))
        return true;
    *error = std::strerror(error_number);
    struct stat after;
    off_t end = fstat(file->fd, &after) == 0 ? after.st_size : info.st_size;
    if (end > info.st_size) {
        off_t cut = last_line_end(file->fd, std::min(end, info.st_size));
        if (ftruncate(file->fd, cut) != 0)
            *error += std::string(", and its last line stays cut: ") + std::strerror(errno);
    }
    return false;
}

bool text_close(text_file* file, std::string* error) {
    if (!file)
        return true;
    bool ok = close(file->fd) == 0;
    if (!ok)
        *error = std::strerror(errno);
    delete file;
    return ok;
}

void text_discard_empty(text_file* file, const char* name) {
    if (!file)
        return;
    struct stat opened, named;
    if (fstat(file->fd, &opened) == 0 && opened.st_size == 0 && lstat(name, &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        unlink(name);
    std::string ignored;
    text_close(file, &ignored);
}

void text_size_limit_fails_writes() {
    std::signal(SIGXFSZ, SIG_IGN);
}

bool text_read_whole(const char* name, size_t max_bytes, std::string* contents, bool* cut,
                     bool* missing, std::string* error) {
    contents->clear();
    *cut = false;
    *missing = false;
    int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *missing = errno == ENOENT;
        *error = open_failure(errno);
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

std::vector<std::string> text_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
