// What the fault tests need besides the harness: source files of known
// contents and their checksums, the diskettes read back (images through
// mtools), the tracking log taken apart, a work directory opened to an
// unprivileged program, and a hold on a file's reads that keeps a copy in
// the middle for as long as a test needs.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/mtools_support.h"

namespace faults {

// --- sources ------------------------------------------------------------------

inline uint64_t checksum(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a, 64 bits
    for (unsigned char byte : bytes)
        hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// Bytes that differ from file to file and from offset to offset, so that a
// copy cut short or taken from the wrong file cannot pass for the source.
inline std::string known_bytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state >> 24);
    }
    return bytes;
}

struct source_file {
    std::string name;
    size_t size;
    uint64_t sum;  // taken when written
};

inline source_file write_source(const std::filesystem::path& dir, const std::string& name,
                                size_t size, uint32_t seed) {
    std::string bytes = known_bytes(size, seed);
    write_file(dir / name, bytes);
    return {name, size, checksum(bytes)};
}

// Every source is still there with the bytes it was written with.
inline ::testing::AssertionResult sources_unchanged(const std::filesystem::path& dir,
                                                    const std::vector<source_file>& sources) {
    for (const auto& source : sources) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(dir / source.name, error))
            return ::testing::AssertionFailure() << "source " << source.name << " is gone";
        std::string bytes = read_file(dir / source.name);
        if (bytes.size() != source.size || checksum(bytes) != source.sum)
            return ::testing::AssertionFailure()
                   << "source " << source.name << " changed: " << bytes.size() << " bytes, "
                   << source.size << " written";
    }
    return ::testing::AssertionSuccess();
}

inline const source_file* source_named(const std::vector<source_file>& sources,
                                       const std::string& name) {
    for (const auto& source : sources)
        if (mtools_support::on_diskette(source.name) == mtools_support::on_diskette(name))
            return &source;
    return nullptr;
}

// --- what a diskette holds ------------------------------------------------------

// Name to bytes, every file of the diskette's top directory.
typedef std::map<std::string, std::string> diskette_files;

inline ::testing::AssertionResult read_image(const std::filesystem::path& image,
                                             diskette_files* files) {
    std::vector<std::string> names;
    ::testing::AssertionResult listed = mtools_support::list_image(image, &names);
    if (!listed)
        return listed;
    for (const auto& name : names) {
        ::testing::AssertionResult read =
            mtools_support::read_image_file(image, name, &(*files)[name]);
        if (!read)
            return read;
    }
    return ::testing::AssertionSuccess();
}

// A directory drive: every entry counts, a leftover temporary file too.
inline ::testing::AssertionResult read_directory(const std::filesystem::path& directory,
                                                 diskette_files* files) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(directory, error))
        (*files)[entry.path().filename().string()] =
            entry.is_regular_file() ? read_file(entry.path()) : std::string("(not a file)");
    if (error)
        return ::testing::AssertionFailure() << "cannot list " << directory << ": "
                                             << error.message();
    return ::testing::AssertionSuccess();
}

// --- the tracking log -----------------------------------------------------------

struct log_entry {
    std::string name;
    std::string size;
};

// The log is groups of an empty line, 24 asterisks and one "NAME - SIZE"
// line per file, every line ended by CR LF.
inline ::testing::AssertionResult parse_log(const std::string& text,
                                            std::vector<log_entry>* entries) {
    const std::string separator = "\r\n************************\r\n";
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, separator.size(), separator) != 0)
            return ::testing::AssertionFailure()
                   << "no separator at offset " << at << " of the log:\n" << text;
        at += separator.size();
        while (at < text.size() && text[at] != '\r') {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos)
                return ::testing::AssertionFailure() << "an unended line in the log:\n" << text;
            std::string line = text.substr(at, end - at);
            size_t dash = line.find(" - ");
            if (dash == std::string::npos || dash == 0 ||
                line.find_first_not_of("0123456789", dash + 3) != std::string::npos ||
                dash + 3 == line.size())
                return ::testing::AssertionFailure() << "a bad log line \"" << line << "\"";
            entries->push_back({line.substr(0, dash), line.substr(dash + 3)});
            at = end + 2;
        }
    }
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
            if (bytes.size() != source->size || checksum(bytes) != source->sum)
                return ::testing::AssertionFailure()
                       << "diskette " << d + 1 << " holds a partial or wrong copy of " << name
                       << ": " << bytes.size() << " bytes of " << source->size;
            if (++copied[mtools_support::on_diskette(name)] > 1)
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
        if (!source || copied.count(mtools_support::on_diskette(entry.name)) == 0)
            return ::testing::AssertionFailure()
                   << "the log names " << entry.name << ", which is on no diskette:\n"
                   << *log_text;
        if (entry.size != std::to_string(source->size))
            return ::testing::AssertionFailure()
                   << "the log gives " << entry.name << " " << entry.size << " bytes, not "
                   << source->size;
        if (++logged[mtools_support::on_diskette(entry.name)] > 1)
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

}  // namespace faults
