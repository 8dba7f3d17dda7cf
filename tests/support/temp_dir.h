// A fresh directory for one test, made the current directory while the test
// runs, and removed with everything in it afterwards.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    // A file that is missing or cannot be opened inserts nothing, so it reads as "", just as an
    // empty one does.
    text << in.rdbuf();
    return text.str();
}

struct temp_dir {
    std::filesystem::path path;
    std::filesystem::path previous;

    temp_dir() {
        // mkdtemp writes the chosen name over the six X's, so the string must be writable, and it
        // holds the real path afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        path = pattern;
        previous = std::filesystem::current_path();
        std::filesystem::current_path(path);
    }
    ~temp_dir() {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        // A test may have taken rights from the directory, and its entries can be removed only
        // with these given back. Errors are dropped, as a throw from a destructor would end the
        // program.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;

    void write(const std::string& name, const std::string& content) const {
        std::ofstream(path / name, std::ios::binary) << content;
    }
};
