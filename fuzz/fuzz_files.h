// Files for the fuzz targets whose code under test reads from a file: one
// scratch directory per fuzzing process, made on first use and removed when
// the process ends.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string& fuzz_directory_name() {
    static std::string name;
    return name;
}

inline void remove_fuzz_directory() {
    std::error_code ignored;
    std::filesystem::remove_all(fuzz_directory_name(), ignored);
}

inline const std::string& fuzz_directory() {
    std::string& name = fuzz_directory_name();
    if (name.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            std::perror("velmora fuzz: mkdtemp");
            std::abort();
        }
        name = pattern;
        std::atexit(remove_fuzz_directory);
    }
    return name;
}

// Replaces the file's contents with the input. A failure here is the
// machine's, not the code's under test, so it stops the run loudly.
inline void write_fuzz_file(const std::string& path, const unsigned char* data, size_t size) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::perror("velmora fuzz: open");
        std::abort();
    }
    size_t done = 0;
    while (done < size) {
        ssize_t written = write(fd, data + done, size - done);
        if (written <= 0) {
            std::perror("velmora fuzz: write");
            std::abort();
        }
        done += static_cast<size_t>(written);
    }
    close(fd);
}

// A check of the code under test: a failure is a finding, reported like a
// crash so that libFuzzer keeps the input.
#define FUZZ_CHECK(condition)                                                          \
    do {                                                                               \
        if (!(condition)) {                                                            \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                              \
        }                                                                              \
    } while (0)
