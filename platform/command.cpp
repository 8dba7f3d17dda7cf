/*
 * Carries out one parsed copy or erase line and records the outcome in a command_result.
 * run_command clears the result, parses the line and passes it to run_verb, which picks the
 * handler; each handler checks its operands before it touches a file or a drive. Failures go
 * through fail, which sets the failure code, the reason and the message together. The redirection
 * comes last, since it writes out the message that the handler has built up by then.
 */
#include "platform/command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/command_line.h"
#include "platform/drive.h"

namespace {

const char copied_one[] = "        1 file(s) copied\r\n";
const char copied_none[] = "        0 file(s) copied\r\n";
// DOS's own words for a target that names no drive it has.
const char no_such_drive[] = "Invalid drive specification";

// Returns false in every case, so a caller can report and leave in one statement. The reason is
// replaced and has no line end; the message is added to, so text already there stays in front.
bool fail(command_result* result, command_failure failure, const std::string& message) {
    result->failure = failure;
    result->reason = message;
    result->message += message + "\r\n";
    return false;
}

// Every name the interpreter acts on is a plain name in the current
// directory: no line can reach a file anywhere else.
bool is_plain_name(const std::string& name) {
    // The two directory names are compared whole, so "..a" still passes. A backslash is refused as
    // well, although POSIX allows it inside a file name.
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\") == std::string::npos;
}

// stat follows links, so a link to a regular file counts as one. A name that cannot be examined
// counts as not regular.
bool is_regular_file(const std::string& name) {
    struct stat info;
    return stat(name.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Anything but 1 reads as drive B, so the caller must have turned away drive 0 first.
std::string drive_word(int drive) {
    return drive == 1 ? "drive A" : "drive B";
}

bool copy_failure_kind(command_result* result, const drive_error& error, const std::string& source,
                       int drive) {
    // The source's name appears only in the texts for a missing source and a bad name. A kind
    // without a case of its own ends as command_failed, with the drive's reason if it gave one.
    switch (error.kind) {
        case drive_error_invalid:
            return fail(result, command_invalid_drive, no_such_drive);
        case drive_error_not_ready:
            return fail(result, command_not_ready, "Drive not ready");
        case drive_error_disk_full:
            return fail(result, command_disk_full, "Insufficient disk space");
        case drive_error_write_protected:
            return fail(result, command_write_protected,
                        "Write protect error writing " + drive_word(drive));
        case drive_error_verify:
            return fail(result, command_verify_error, "Verify error");
        case drive_error_source:
            return fail(result, command_file_not_found, "File not found - " + source);
        case drive_error_bad_name:
            return fail(result, command_failed, "Invalid filename - " + source);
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
    // Only the reason changes here; the message keeps the DOS words already added. A missing
    // source keeps its own reason, because that one names the file.
    if (!error.reason.empty() && error.kind != drive_error_source)
        result->reason = error.reason;
    return false;
}

bool run_copy(const parsed_command& command, command_result* result) {
    // The request to verify comes in command.verify, so any entry left in switches is refused. The
    // first check that fails decides the message, and nothing has been copied by then.
    if (!command.switches.empty())
        return fail(result, command_bad_command, "Invalid switch - " + command.switches[0]);
    if (command.operands.size() != 2)
        return fail(result, command_bad_command, "Invalid number of parameters");
    const std::string& source = command.operands[0];
    int drive = parse_drive_target(command.operands[1]);
    if (drive == 0)
        return fail(result, command_invalid_drive, no_such_drive);
    if (!is_plain_name(source) || !is_regular_file(source))
        return fail(result, command_file_not_found, "File not found - " + source);
    if (access(source.c_str(), R_OK) != 0)
        return fail(result, command_failed, "Access denied - " + source);
    drive_error error{};
    if (!drive_copy_in(drive, source.c_str(), source.c_str(), command.verify, &error)) {
        bool ok = copy_failed(result, error, source, drive);
        // The count follows the error text, as in "Verify error" and then "0 file(s) copied".
        // Lines refused before the copy was tried get no count.
        result->message += copied_none;
        return ok;
    }
    result->message += copied_one;
    return true;
}

bool run_erase(const parsed_command& command, command_result* result) {
    if (command.operands.size() != 1 || !command.switches.empty())
        return fail(result, command_bad_command, "Invalid number of parameters");
    const std::string& name = command.operands[0];
    if (!is_plain_name(name) || !is_regular_file(name))
        return fail(result, command_file_not_found, "File not found - " + name);
    // Where the name is a link, unlink removes the link and leaves the file it leads to. Success
    // adds nothing to the message.
    if (unlink(name.c_str()) != 0)
        return fail(result, command_failed, "Access denied - " + name);
    return true;
}

bool run_verb(const parsed_command& command, command_result* result) {
    // Tested before the verb, so a line with a faulty redirection copies and erases nothing. A
    // line without a verb succeeds and does nothing.
    if (command.bad_redirect)
        return fail(result, command_bad_command, "Syntax error");
    switch (command.verb) {
        case verb_none:
            return true;
        case verb_copy:
            return run_copy(command, result);
        case verb_erase:
            return run_erase(command, result);
        default:
            return fail(result, command_bad_command, "Bad command or file name");
    }
}

// The messages replace the redirection's file, as ">" does.
void write_redirect(const std::string& name, command_result* result) {
    if (!is_plain_name(name)) {
        result->redirect_error = "cannot write " + name + ": not a file of this directory";
        return;
    }
    // The file is created or emptied even when the message is empty, so a successful erase with a
    // redirection leaves a file of 0 bytes.
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    bool ok = fd >= 0;
    const std::string& text = result->message;
    if (ok)
        ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Saved before close, which may change errno. A failing close is reported only when the open
    // and the write succeeded, so the first error is the one named.
    int saved_errno = errno;
    if (fd >= 0 && close(fd) != 0 && ok) {
        ok = false;
        saved_errno = errno;
    }
    if (!ok)
        result->redirect_error = "cannot write " + name + ": " + std::strerror(saved_errno);
}

}  // namespace

bool run_command(const char* command_string, command_result* result) {
    *result = command_result{};
    parsed_command command = parse_command_line(command_string);
    bool ok = run_verb(command, result);
    if (ok)
        result->failure = command_ok;
    // Done after a failure too, so the file receives the error text. Trouble here shows only in
    // redirect_error and leaves the returned value as it was.
    if (!command.redirect.empty())
        write_redirect(command.redirect, result);
    return ok;
}
