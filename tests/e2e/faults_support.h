// What the fault tests need besides the harness and the sources, diskettes
// and log of e2e/sources.h: the stamps of files that must stay as they were,
// the check of what a fault leaves, a work directory opened to an
// unprivileged program, a hold on a file's reads that keeps a copy in the
// middle for as long as a test needs, and one run of the program in a work
// directory of its own with the waits and checks that follow it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/mtools_support.h"
#include "e2e/sources.h"

namespace faults {

namespace fs = std::filesystem;
using namespace sources_support;

// --- a checksum -----------------------------------------------------------------

// Of a file's bytes in its stamp, and of a diskette image as a whole.
inline uint64_t checksum(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (unsigned char byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// --- what must stay as it was ------------------------------------------------------

// A directory entry as it stands, its name not followed: its type and mode,
// inode, link count and time of last write, and its bytes (a regular file) or
// where it leads (a symbolic link). A file written to, replaced, linked to,
// unlinked or given other permissions no longer has the stamp it had.
struct file_stamp {
    bool exists = false;
    mode_t mode = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    int64_t modified_ns = 0;
    size_t size = 0;
    uint64_t sum = 0;
    std::string leads_to;
};

inline file_stamp stamp_of(const fs::path& path) {
    file_stamp stamp;
    struct stat info;
    if (lstat(path.c_str(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.mode = info.st_mode;
    stamp.inode = info.st_ino;
    stamp.links = info.st_nlink;
    stamp.modified_ns = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    if (S_ISREG(info.st_mode)) {
        std::string bytes = read_file(path);
        stamp.size = bytes.size();
        stamp.sum = checksum(bytes);
    } else if (S_ISLNK(info.st_mode)) {
        std::error_code error;
        stamp.leads_to = fs::read_symlink(path, error).string();
    }
    return stamp;
}

inline std::string describe(const file_stamp& stamp) {
    if (!stamp.exists)
        return "(none)";
    char mode[16];
    std::snprintf(mode, sizeof mode, "%06o", static_cast<unsigned>(stamp.mode));
    std::string text = std::string("mode ") + mode + ", inode " + std::to_string(stamp.inode) +
                       ", " + std::to_string(stamp.links) + " links, mtime " +
                       std::to_string(stamp.modified_ns);
    if (S_ISREG(stamp.mode))
        text += ", " + std::to_string(stamp.size) + " bytes, sum " + std::to_string(stamp.sum);
    if (S_ISLNK(stamp.mode))
        text += ", leads to " + stamp.leads_to;
    return text;
}

inline bool operator==(const file_stamp& a, const file_stamp& b) {
    return a.exists == b.exists && a.mode == b.mode && a.inode == b.inode && a.links == b.links &&
           a.modified_ns == b.modified_ns && a.size == b.size && a.sum == b.sum &&
           a.leads_to == b.leads_to;
}

// By path relative to the directory they were taken in.
typedef std::map<std::string, file_stamp> stamps;

// Every entry below the directory, links not followed.
inline stamps stamps_below(const fs::path& dir) {
    stamps taken;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(dir, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error))
        taken[fs::relative(it->path(), dir).string()] = stamp_of(it->path());
    return taken;
}

inline stamps stamps_of(const fs::path& dir, const std::vector<std::string>& names) {
    stamps taken;
    for (const auto& name : names)
        taken[name] = stamp_of(dir / name);
    return taken;
}

// The same entries with the same stamps: nothing added, removed or changed.
inline ::testing::AssertionResult same_stamps(const stamps& before, const stamps& after) {
    for (const auto& [name, stamp] : before) {
        auto now = after.find(name);
        file_stamp now_stamp = now == after.end() ? file_stamp{} : now->second;
        if (!(now_stamp == stamp))
            return ::testing::AssertionFailure() << name << " changed: was " << describe(stamp)
                                                 << "; is " << describe(now_stamp);
    }
    for (const auto& [name, stamp] : after)
        if (before.count(name) == 0)
            return ::testing::AssertionFailure() << name << " was added: " << describe(stamp);
    return ::testing::AssertionSuccess();
}

// What the diskettes hold after a fault: only whole copies of sources, each
// source at most once, and, when the log is given, a log line for exactly
// the files that are on a diskette, with their sizes.
inline ::testing::AssertionResult copies_are_whole_and_logged(
    const std::vector<source_file>& sources, const std::vector<diskette_files>& diskettes,
    const std::string* log_text) {
    std::map<std::string, int> copied;  // upper-case name, diskettes holding it
    for (size_t d = 0; d < diskettes.size(); ++d)
        for (const auto& [name, bytes] : diskettes[d]) {
            const source_file* source = source_named(sources, name);
            if (!source)
                return ::testing::AssertionFailure()
                       << "diskette " << d + 1 << " holds " << name << ", which is no source";
            if (bytes != bytes_of(*source))
                return ::testing::AssertionFailure()
                       << "diskette " << d + 1 << " holds a partial or wrong copy of " << name
                       << ": " << bytes.size() << " bytes of " << source->size;
            if (++copied[mtools_support::folded(name)] > 1)
                return ::testing::AssertionFailure() << name << " is on two diskettes";
        }
    if (!log_text)
        return ::testing::AssertionSuccess();
    std::vector<log_entry> entries;
    ::testing::AssertionResult parsed = parse_log(*log_text, &entries);
    if (!parsed)
        return parsed;
    std::map<std::string, int> logged;
    for (const auto& entry : entries) {
        const source_file* source = source_named(sources, entry.name);
        if (!source || copied.count(mtools_support::folded(entry.name)) == 0)
            return ::testing::AssertionFailure()
                   << "the log names " << entry.name << ", which is on no diskette:\n"
                   << *log_text;
        if (entry.size != std::to_string(source->size))
            return ::testing::AssertionFailure()
                   << "the log gives " << entry.name << " " << entry.size << " bytes, not "
                   << source->size;
        if (++logged[mtools_support::folded(entry.name)] > 1)
            return ::testing::AssertionFailure() << "the log names " << entry.name << " twice";
    }
    for (const auto& [name, count] : copied)
        if (logged.count(name) == 0)
            return ::testing::AssertionFailure()
                   << name << " is on a diskette but not in the log:\n" << *log_text;
    return ::testing::AssertionSuccess();
}

// --- an unprivileged program ----------------------------------------------------

// Lets the unprivileged program into the work directory: every directory
// open to all, every file readable and writable by all.
inline void open_to_everyone(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    fs::permissions(dir, fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.is_symlink())
            continue;
        fs::permissions(entry.path(),
                        entry.is_directory()
                            ? fs::perms::all
                            : fs::perms::owner_read | fs::perms::owner_write |
                                  fs::perms::group_read | fs::perms::group_write |
                                  fs::perms::others_read | fs::perms::others_write);
    }
}

// --- holding a file's reads -----------------------------------------------------

// Every read of the file waits for the test's answer (fanotify permission
// events), so that a copy can be stopped at a chosen chunk instead of
// hoping to catch it in time. Needs CAP_SYS_ADMIN. Events from other files
// or processes cannot come: only this file is marked, and the test itself
// does not read it while the hold lasts.
struct read_hold {
    int group = -1;
    std::vector<int> held;  // events not answered yet

    read_hold() = default;
    read_hold(const read_hold&) = delete;
    read_hold& operator=(const read_hold&) = delete;
    ~read_hold() { release(); }

    bool start(const std::filesystem::path& file, std::string* why) {
        group = fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
        if (group < 0) {
            *why = std::string("fanotify_init: ") + std::strerror(errno);
            return false;
        }
        if (fanotify_mark(group, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, file.c_str()) != 0) {
            *why = std::string("fanotify_mark: ") + std::strerror(errno);
            release();
            return false;
        }
        return true;
    }

    static void answer(int group_fd, int event_fd) {
        fanotify_response response = {event_fd, FAN_ALLOW};
        ssize_t ignored = write(group_fd, &response, sizeof response);
        (void)ignored;
        close(event_fd);
    }

    // Waits for the next read of the file; lets it go on, or holds it until
    // release().
    ::testing::AssertionResult next_read(bool hold, int timeout_ms = default_timeout_ms) {
        pollfd fd = {group, POLLIN, 0};
        int ready = poll(&fd, 1, timeout_ms);
        if (ready <= 0)
            return ::testing::AssertionFailure()
                   << "no read of the held file within " << timeout_ms << " ms";
        char buffer[4096];
        ssize_t got = read(group, buffer, sizeof buffer);
        if (got <= 0)
            return ::testing::AssertionFailure() << "fanotify read: " << std::strerror(errno);
        std::vector<int> event_fds;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (; FAN_EVENT_OK(event, got); event = FAN_EVENT_NEXT(event, got))
            if (event->fd >= 0)
                event_fds.push_back(event->fd);
        if (event_fds.empty())
            return ::testing::AssertionFailure() << "a fanotify event without a file";
        // Only the last of a batch is held; the reads before it go on.
        for (size_t i = 0; i < event_fds.size(); ++i) {
            if (hold && i + 1 == event_fds.size())
                held.push_back(event_fds[i]);
            else
                answer(group, event_fds[i]);
        }
        return ::testing::AssertionSuccess();
    }

    // Lets every held read go on; later reads are no longer asked about.
    void release() {
        for (int event_fd : held)
            answer(group, event_fd);
        held.clear();
        if (group >= 0)
            close(group);
        group = -1;
    }
};

// --- a run of the program -------------------------------------------------------

// The Floppy Request window: its border at row 18, column 15, so interior
// row r is screen row 19 + r from column 18 on. Its top row repeats the
// first line of what the copy window has to tell, its bottom row the second;
// the row above the prompt names the diskette where the run knows of how
// many it is, so the prompt's own row is the one every request shows.
constexpr int request_row = 21;
constexpr int notice_row = 19;
constexpr int text_col = 18;
const char request_text[] = "Hit a key to continue ('Q' to quit).";

// Sizes against a 1.44 MB diskette of 2847 free clusters of 512 bytes: a
// file of 1,000,000 bytes takes 1954 of them, so two never share a diskette,
// and one of 400,000 bytes takes 782.
constexpr size_t large = 1000000;
constexpr size_t medium = 400000;

// One run of the program in a directory of its own: drive A, tracking on,
// straight to the copy (the defaults file names the drive, so no prompt).
struct fault_run {
    work_directory dir;
    std::vector<source_file> sources;
    program_options options;
    terminal_program p;
    uint32_t seed = 1;

    fault_run() {
        options.working_directory = dir.path;
        options.arguments = {"--skip-menu"};
        write_file(dir.path / "velmora.def", "DRIVE a\nTRACK on\n");
    }
    void add_source(const std::string& name, size_t size) {
        sources.push_back({name, size, seed++});
        write_source(dir.path, sources.back());
    }
    void set(const std::string& variable, const std::string& value) {
        options.environment.push_back({variable, value});
    }
    fs::path at(const std::string& name) const { return dir.path / name; }
    void start() { start_program(&p, options); }

    std::string log_text() {
        // Only a regular file of that name: a log that is a link, to a device
        // or to a file elsewhere, is not read.
        std::error_code error;
        return fs::is_regular_file(fs::symlink_status(at("velmora.out"), error))
                   ? read_file(at("velmora.out"))
                   : "";
    }
};

// Starts the run and goes on at every Floppy Request (`keys` of them) until
// it ends by itself with `status`; the report is then on the screen.
inline ::testing::AssertionResult run_to_the_end(fault_run* run, size_t keys, int status = 0) {
    constexpr int run_timeout_ms = 60000;
    run->start();
    for (size_t i = 0; i < keys; ++i)
        send_key(&run->p, key::enter);
    exit_result result;
    ::testing::AssertionResult ended = wait_for_exit(&run->p, &result, run_timeout_ms);
    if (!ended)
        return ended;
    if (!result.exited || result.status != status)
        return ::testing::AssertionFailure() << "exit status " << result.status << ", not "
                                             << status << "\n" << screen_dump(&run->p);
    return ::testing::AssertionSuccess();
}

// A key typed before the program reads it waits in the terminal, so keys
// need no wait of their own; the waits are for the test's own actions on
// the files, which must fall at a known point of the run.
inline ::testing::AssertionResult wait_for_request(fault_run* run) {
    return wait_for_text_at(&run->p, request_row, text_col, request_text);
}

// Some notice, whatever its words, on the Floppy Request's top row.
inline ::testing::AssertionResult wait_for_any_notice(fault_run* run) {
    ::testing::AssertionResult request = wait_for_request(run);
    if (!request)
        return request;
    return wait_for(
        &run->p,
        [&] {
            for (int col = text_col; col < text_col + 45; ++col)
                if (read_cell(&run->p, notice_row, col).ch != ' ')
                    return true;
            return false;
        },
        "waiting for a notice on the Floppy Request");
}

inline ::testing::AssertionResult wait_for_notice(fault_run* run, const std::string& line) {
    ::testing::AssertionResult request = wait_for_request(run);
    if (!request)
        return request;
    return wait_for_text_at(&run->p, notice_row, text_col, line);
}

// The log holds `count` file lines: those files' copies have ended, so the
// program is past them and on its way to the next Floppy Request.
inline ::testing::AssertionResult wait_for_logged(fault_run* run, size_t count) {
    return wait_for(
        &run->p,
        [&] {
            std::vector<log_entry> entries;
            return parse_log(run->log_text(), &entries) && entries.size() >= count;
        },
        "waiting for " + std::to_string(count) + " lines in velmora.out");
}

inline ::testing::AssertionResult ends_with(fault_run* run, int status) {
    exit_result result;
    ::testing::AssertionResult ended = wait_for_exit(&run->p, &result);
    if (!ended)
        return ended;
    if (!result.exited)
        return ::testing::AssertionFailure() << "ended by signal " << result.signal << "\n"
                                             << screen_dump(&run->p);
    if (result.status != status)
        return ::testing::AssertionFailure() << "exit status " << result.status << ", not "
                                             << status << "\n" << screen_dump(&run->p);
    return ::testing::AssertionSuccess();
}

// The report stands on the terminal's normal screen once the program has
// ended. A line longer than a row goes on in the next, so the rows are
// joined as they are: a text is found whether or not it was wrapped.
inline ::testing::AssertionResult report_says(fault_run* run, const std::string& text) {
    std::string screen = screen_text(&run->p);
    if (screen.find(text) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the report does not say \"" << text << "\"\n"
                                         << screen_dump(&run->p);
}

inline ::testing::AssertionResult quits(fault_run* run) {
    send_key(&run->p, "q");
    return ends_with(run, 0);
}

// What every fault must leave: the sources as written, whole copies only,
// the log naming exactly the files on the diskettes.
inline void expect_aftermath(fault_run* run, const std::vector<diskette_files>& diskettes,
                      bool check_log = true) {
    EXPECT_TRUE(sources_unchanged(run->dir.path, run->sources));
    std::string log = run->log_text();
    EXPECT_TRUE(faults::copies_are_whole_and_logged(run->sources, diskettes,
                                                    check_log ? &log : nullptr));
    // The program got as far as its own screen, and gave the terminal back.
    EXPECT_TRUE(run->p.alternate_screen_entered) << screen_dump(&run->p);
    expect_terminal_given_back(&run->p);
}

// Everything in a directory, by name.
inline std::vector<std::string> entries_of(const fs::path& directory) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

inline std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// Root writes through any permission, so the faults made of permissions run
// the program as nobody, in a work directory open to that user.
inline void unprivileged(fault_run* run) {
    run->options.as_unprivileged_user = true;
    faults::open_to_everyone(run->dir.path);
}

}  // namespace faults
