// What a drive's diskette holds, read by the tests themselves: mtools for
// an image or device, the file system for a directory. The program never
// reads a diskette back but to verify a copy.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "mtools_figures.h"
#include "platform/drives/drive.h"
#include "support/temp_dir.h"

// The names in the diskette's top directory, sorted.
inline std::vector<std::string> medium_names(int drive) {
    std::vector<std::string> names;
    std::string path = drive_medium_path(drive);
    if (drive_medium_kind(drive) == medium_directory) {
        for (const auto& entry : std::filesystem::directory_iterator(path))
            if (entry.is_regular_file())
                names.push_back(entry.path().filename().string());
    } else {
        std::string listing = mtools_output({"mdir", "-i", path, "-b", "::"});
        size_t start = 0;
        while (start < listing.size()) {
            size_t end = listing.find('\n', start);
            std::string line = listing.substr(start, end == std::string::npos ? end : end - start);
            if (line.rfind("::/", 0) == 0)
                line.erase(0, 3);
            if (!line.empty())
                names.push_back(line);
            if (end == std::string::npos)
                break;
            start = end + 1;
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The bytes of a file on the diskette.
inline std::string medium_file(int drive, const std::string& name) {
    std::string path = drive_medium_path(drive);
    if (drive_medium_kind(drive) == medium_directory)
        return read_file(std::filesystem::path(path) / name);
    return mtools_output({"mtype", "-i", path, "::" + name});
}
