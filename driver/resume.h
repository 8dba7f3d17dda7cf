// Going on with an earlier run: the files that its tracking log
// velmora.out lists, by name and size, count as copied.
#pragma once

#include <string>
#include <vector>

#include "driver/state.h"

struct logged_file {
    std::string name;
    int32 size;
};

// The files of every "NAME - SIZE" line of velmora.out. False, with what
// to tell the user, when there is no log to go on from or it cannot be
// read.
bool read_earlier_log(std::vector<logged_file>* logged, std::string* why);

// Takes the listed files that the log names with their size out of the
// run, as copied before it: their positions become 0, files_left and
// low_position follow. Returns how many they were.
int16 mark_copied_earlier(const std::vector<logged_file>& logged, const FILE_INFO* filelist,
                          int16* file_index, int16* misc_data, int16 total_files);
