#include "platform/interpreter/command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/interpreter/command_line.h"
#include "platform/dos/dos_pattern.h"
#include "platform/dos/sha256.h"
#include "platform/drives/drive.h"

namespace {

const char copied_one[] = "        1 file(s) copied\r\n";
const char copied_none[] = "        0 file(s) copied\r\n";
// DOS's own words for a target that names no drive it has.
const char no_such_drive[] = "Invalid drive specification";

bool fail(command_result* result, command_failure failure, const std::string& message) {
    result->failure = failure;
    result->reason = message;
    result->message += message + "\r\n";
    return false;
}

// Every name the interpreter acts on is a plain name in the current
// directory: no line can reach a file anywhere else.
bool is_plain_name(const std::string& name) {
    return name.find('\0') == std::string::npos && plain_name(name.c_str());
}

bool is_regular_file(const std::string& name) {
    struct stat info;
    return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A copy's source may also lie below the current directory, its parts
// separated by "\\" or "/": never above it, never an absolute path. The
// path comes back with "/" separators.
bool below_current_directory(const std::string& source, std::string* path) {
    path->clear();
    size_t start = 0;
    while (start <= source.size()) {
        size_t end = source.find_first_of("/\\", start);
        std::string part = source.substr(start, end == std::string::npos ? end : end - start);
        if (part.empty() || part == "..")
            return false;
        *path += (path->empty() ? "" : "/") + part;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
    return false;
}

std::string last_part(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string drive_word(int drive) {
    return drive == 1 ? "drive A" : "drive B";
}

bool copy_failure_kind(command_result* result, const drive_error& error, const std::string& source,
                       int drive) {
    switch (error.kind) {
        case drive_error_invalid:
            return fail(result, command_invalid_drive, no_such_drive);
        case drive_error_not_ready:
            return fail(result, command_not_ready, "Not ready reading " + drive_word(drive));
        case drive_error_disk_full:
            return fail(result, command_disk_full, "Insufficient disk space");
        case drive_error_write_protected:
            return fail(result, command_write_protected,
                        "Write protect error writing " + drive_word(drive));
        case drive_error_verify:
            return fail(result, command_verify_error, "Verify error");
        case drive_error_source:
            return fail(result, command_source_changed, "File changed - " + source);
        case drive_error_bad_name:
            return fail(result, command_bad_name, "Invalid filename - " + source);
        case drive_error_name_taken:
            return fail(result, command_name_taken, "Duplicate file name - " + source);
        case drive_error_same_file:
            return fail(result, command_onto_itself, "File cannot be copied onto itself");
        case drive_error_interrupted:
            return fail(result, command_interrupted, "Copy interrupted");
        default:
            return fail(result, command_failed,
                        error.reason.empty() ? "File cannot be copied" : error.reason);
    }
}

// The messages are the DOS ones; the reason for the user is the drive's own
// when it has one, since it says more ("mtools is not installed", "root
// directory full").
bool copy_failed(command_result* result, const drive_error& error, const std::string& source,
                 int drive) {
    copy_failure_kind(result, error, source, drive);
    if (!error.reason.empty())
        result->reason = error.reason;
    return false;
}

bool is_listed_file(const struct stat& info, const command_source* listed) {
    return !listed || (info.st_dev == listed->device && info.st_ino == listed->inode &&
                       info.st_size == listed->size);
}

// Opens the source once. O_NONBLOCK keeps a FIFO put under the name from
// holding the open; whatever is not the listed regular file is refused
// before anything is written.
int open_source(const std::string& path, const std::string& shown, const command_source* listed,
                command_result* result) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        int number = errno;
        if (number == ENOENT || number == ENOTDIR)
            fail(result, command_file_not_found, "File not found - " + shown);
        else
            fail(result, command_access_denied, "Access denied - " + shown);
        result->reason = "cannot open " + path + ": " + std::strerror(number);
        return -1;
    }
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || !is_listed_file(info, listed)) {
        close(fd);
        if (!listed) {
            fail(result, command_file_not_found, "File not found - " + shown);
            return -1;
        }
        fail(result, command_source_changed, "File changed - " + shown);
        result->reason = path + (S_ISREG(info.st_mode) ? " changed since it was listed"
                                                        : " is no longer a regular file");
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    result->source_mtime_seconds = static_cast<int64_t>(info.st_mtim.tv_sec);
    result->source_mtime_nanoseconds = static_cast<int32_t>(info.st_mtim.tv_nsec);
    return fd;
}

// The bytes just copied, read again from the open source, which the copy
// found unchanged in size (with /V the copy itself was compared with them).
void note_digest(int fd, command_result* result) {
    int ignored = 0;
    if (!sha256_of_file(fd, result->copied_bytes, &result->sha256, &ignored))
        result->sha256.clear();
}

bool run_copy(const parsed_command& command, const command_source* listed,
              command_result* result) {
    if (!command.switches.empty())
        return fail(result, command_bad_command, "Invalid switch - " + command.switches[0]);
    if (command.operands.size() != 2)
        return fail(result, command_bad_command, "Invalid number of parameters");
    const std::string& source = command.operands[0];
    int drive = parse_drive_target(command.operands[1]);
    if (drive == 0)
        return fail(result, command_invalid_drive, no_such_drive);
    std::string path;
    if (!below_current_directory(source, &path))
        return fail(result, command_file_not_found, "File not found - " + source);
    int fd = open_source(path, source, listed, result);
    if (fd < 0)
        return false;
    drive_error error{};
    std::string name = last_part(path);
    bool copied = drive_copy_in(drive, fd, path.c_str(), name.c_str(), command.verify,
                                &result->copied_bytes, &error);
    if (copied && listed && listed->digest)
        note_digest(fd, result);
    close(fd);
    if (copied) {
        result->replaced = drive_copy_replaced(drive, &result->replaced_name, &result->replaced_bytes);
        result->stored_name = drive_stored_name(drive);
    }
    return copied || copy_failed(result, error, source, drive);
}

bool run_erase(const parsed_command& command, command_result* result) {
    if (command.operands.size() != 1 || !command.switches.empty())
        return fail(result, command_bad_command, "Invalid number of parameters");
    const std::string& name = command.operands[0];
    if (!is_plain_name(name) || !is_regular_file(name))
        return fail(result, command_file_not_found, "File not found - " + name);
    if (unlink(name.c_str()) != 0)
        return fail(result, command_failed, "Access denied - " + name);
    return true;
}

bool run_verb(const parsed_command& command, const command_source* listed,
              command_result* result) {
    if (command.bad_redirect)
        return fail(result, command_bad_command, "Syntax error");
    switch (command.verb) {
        case verb_none:
            return true;
        case verb_copy:
            return run_copy(command, listed, result);
        case verb_erase:
            return run_erase(command, result);
        default:
            return fail(result, command_bad_command, "Bad command or file name");
    }
}

// Writes the text into a new file of a name of its own; -1 on success,
// the errno otherwise (the new file then gone).
int write_new_file(std::string* path, const std::string& text) {
    int fd = mkostemp(path->data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 &&
              write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    int error_number = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        error_number = errno;
    }
    if (ok)
        return -1;
    unlink(path->c_str());
    return error_number;
}

// The messages replace the redirection's file, as ">" does. They are
// written to a new file that then takes the name, so that whatever stood
// under the name (a symbolic or hard link to another file among them) is
// replaced, never written through.
void write_redirect(const std::string& name, command_result* result) {
    if (!is_plain_name(name)) {
        result->redirect_error = "cannot write " + name + ": not a file of this directory";
        return;
    }
    std::string fresh = "." + name + ".XXXXXX";
    int error_number = write_new_file(&fresh, result->message);
    if (error_number < 0 && rename(fresh.c_str(), name.c_str()) != 0) {
        error_number = errno;
        unlink(fresh.c_str());
    }
    if (error_number >= 0)
        result->redirect_error = "cannot write " + name + ": " + std::strerror(error_number);
}

}  // namespace

bool command_failure_of_the_file(command_failure failure) {
    switch (failure) {
        case command_file_not_found:
        case command_access_denied:
        case command_source_changed:
        case command_bad_name:
            return true;
        default:
            return false;
    }
}

bool run_command(const char* command_string, command_result* result) {
    return run_command(command_string, nullptr, result);
}

bool run_command(const char* command_string, const command_source* listed,
                 command_result* result) {
    *result = command_result{};
    parsed_command command = parse_command_line(command_string);
    bool ok = run_verb(command, listed, result);
    if (ok)
        result->failure = command_ok;
    // Every copy says how many files it copied, a failed one too.
    if (command.verb == verb_copy)
        result->message += ok ? copied_one : copied_none;
    if (!command.redirect.empty())
        write_redirect(command.redirect, result);
    return ok;
}
