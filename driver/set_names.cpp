#include "driver/set_names.h"

std::vector<std::string> names_of_the_set(const earlier_run* resumed, const FILE_INFO* filelist,
                                          const FILE_ORIGIN* file_origin, int16 total_files) {
    std::vector<std::string> names;
    // Every line, not just the lines still in force: a file copied again
    // later is on its earlier diskette too.
    if (resumed && resumed->from_catalogue)
        for (const auto& line : resumed->listed.lines)
            names.push_back(line.alias);
    for (int16 entry = 1; entry <= total_files; ++entry)
        if (file_origin[entry].long_name[0] == '\0')
            names.push_back(filelist[entry].filename);
    return names;
}
