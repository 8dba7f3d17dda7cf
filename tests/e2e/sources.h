// What every end-to-end test of a copy shares: source files of known bytes,
// what a diskette holds when it is read back (an image through mtools, a
// directory drive as it is), and the tracking log, as the tests expect it
// and as they take it apart.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/mtools_support.h"

namespace sources_support {

namespace fs = std::filesystem;

// --- source files -----------------------------------------------------------------

// Bytes that a text-mode copy would change and that differ from file to file
// and from offset to offset, so that a copy cut short, converted or taken
// from the wrong file cannot pass for the source. The first byte is the
// seed's own (files of equal size differ, for the first 256 seeds however
// small); a lone LF, a NUL, a Ctrl-Z and a lone CR follow it; the rest is
// a xorshift stream of the seed.
inline std::string known_bytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint32_t state = seed * 2654435761u + 1;
    for (size_t i = 0; i < size; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        bytes[i] = static_cast<char>(state >> 24);
    }
    const char text_mode[] = {static_cast<char>(seed * 13), '\n', '\0', '\x1a', '\r'};
    for (size_t i = 0; i < size && i < sizeof text_mode; ++i)
        bytes[i] = text_mode[i];
    return bytes;
}

// A source file: its name, its size and the seed of its bytes.
struct source_file {
    std::string name;
    size_t size;
    uint32_t seed = 0;  // a list's files are numbered from 1 (numbered())
};

inline std::string bytes_of(const source_file& file) {
    return known_bytes(file.size, file.seed);
}

// The files of a list, each given its place in the list as its seed, from 1.
inline std::vector<source_file> numbered(std::vector<source_file> files) {
    uint32_t seed = 1;
    for (auto& file : files)
        file.seed = seed++;
    return files;
}

inline void write_source(const fs::path& directory, const source_file& file) {
    write_file(directory / file.name, bytes_of(file));
}

// Writes the files of a list, numbered.
inline void write_sources(const fs::path& directory, const std::vector<source_file>& files) {
    for (const auto& file : numbered(files))
        write_source(directory, file);
}

// Every source is still there with the bytes it was written with.
inline ::testing::AssertionResult sources_unchanged(const fs::path& directory,
                                                    const std::vector<source_file>& files) {
    for (const auto& file : files) {
        std::error_code error;
        if (!fs::is_regular_file(directory / file.name, error))
            return ::testing::AssertionFailure() << "source " << file.name << " is gone";
        std::string bytes = read_file(directory / file.name);
        if (bytes != bytes_of(file))
            return ::testing::AssertionFailure()
                   << "source " << file.name << " changed: " << bytes.size() << " bytes, "
                   << file.size << " written";
    }
    return ::testing::AssertionSuccess();
}

// The source of a name on a diskette, whose case FAT folds.
inline const source_file* source_named(const std::vector<source_file>& files,
                                       const std::string& name) {
    for (const auto& file : files)
        if (mtools_support::folded(file.name) == mtools_support::folded(name))
            return &file;
    return nullptr;
}

// The names of the source files, sorted.
inline std::set<std::string> names_of(const std::vector<source_file>& files) {
    std::set<std::string> names;
    for (const auto& file : files)
        names.insert(file.name);
    return names;
}

// --- what a diskette holds ------------------------------------------------------

// Name to bytes, every file of the diskette's top directory.
typedef std::map<std::string, std::string> diskette_files;

inline ::testing::AssertionResult read_image(const fs::path& image, diskette_files* files) {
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
inline ::testing::AssertionResult read_directory(const fs::path& directory,
                                                 diskette_files* files) {
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(directory, error))
        (*files)[entry.path().filename().string()] =
            entry.is_regular_file() ? read_file(entry.path()) : std::string("(not a file)");
    if (error)
        return ::testing::AssertionFailure() << "cannot list " << directory << ": "
                                             << error.message();
    return ::testing::AssertionSuccess();
}

// The two above for a test that goes on after a failure.
inline diskette_files image_files(const fs::path& image) {
    diskette_files files;
    EXPECT_TRUE(read_image(image, &files));
    return files;
}

inline diskette_files directory_files(const fs::path& directory) {
    diskette_files files;
    EXPECT_TRUE(read_directory(directory, &files));
    return files;
}

// The image holds exactly the files, each byte for byte as its source.
inline void expect_image_holds(const fs::path& image, const fs::path& directory,
                               const std::vector<source_file>& files) {
    SCOPED_TRACE(image.string());
    diskette_files held = image_files(image);
    std::set<std::string> names;
    for (const auto& [name, bytes] : held)
        names.insert(name);
    std::set<std::string> wanted;
    for (const auto& file : files)
        wanted.insert(file.name);
    EXPECT_EQ(names, wanted);
    for (const auto& file : files) {
        auto copy = held.find(file.name);
        EXPECT_TRUE(copy != held.end() && copy->second == read_file(directory / file.name))
            << file.name << " differs from its source";
    }
}

// --- the tracking log -----------------------------------------------------------

// The log is groups, one per diskette, of an empty line, 24 asterisks and
// one "NAME - SIZE" line per file, every line ended by CR LF.
const std::string log_separator = "\r\n************************\r\n";

inline std::string log_line(const std::string& name, size_t size) {
    return name + " - " + std::to_string(size) + "\r\n";
}

// The group of one diskette, as the log must hold it.
inline std::string log_group(const std::vector<source_file>& copied) {
    std::string text = log_separator;
    for (const auto& file : copied)
        text += log_line(file.name, file.size);
    return text;
}

struct log_entry {
    std::string name;
    std::string size;
};

// The log taken apart, group by group.
inline ::testing::AssertionResult parse_log_groups(const std::string& text,
                                                   std::vector<std::vector<log_entry>>* groups) {
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, log_separator.size(), log_separator) != 0)
            return ::testing::AssertionFailure()
                   << "no separator at offset " << at << " of the log:\n" << text;
        at += log_separator.size();
        groups->emplace_back();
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
            groups->back().push_back({line.substr(0, dash), line.substr(dash + 3)});
            at = end + 2;
        }
    }
    return ::testing::AssertionSuccess();
}

// The log's file lines, whatever their groups.
inline ::testing::AssertionResult parse_log(const std::string& text,
                                            std::vector<log_entry>* entries) {
    std::vector<std::vector<log_entry>> groups;
    ::testing::AssertionResult parsed = parse_log_groups(text, &groups);
    for (const auto& group : groups)
        entries->insert(entries->end(), group.begin(), group.end());
    return parsed;
}

}  // namespace sources_support
