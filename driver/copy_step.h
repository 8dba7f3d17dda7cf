// The copying of one diskette's files, one command line each, and the
// tracking log; and the erase of the scratch file at the normal end.
#pragma once

#include <string>

#include "driver/state.h"

struct copy_outcome {
    bool copied[table_size];  // copied[k]: the k-th chosen file is on the diskette
    int failed;               // how many chosen files could not be copied
    char first_failed[file_spec_size];
    std::string first_reason;
    std::string log_error;      // the tracking log could not be written
    std::string scratch_error;  // "velmora.bb" could not be written
    bool interrupted;           // a termination signal stopped the copying
};

// One copy command for the file: "copy NAME D: [/V ]> velmora.bb ".
void build_copy_command(char* command_string, const FILE_INFO* file, const char* drive_char,
                        int16 verify);

// Copies the files of copy_list[1..n] in that order and, when track_option
// is 1, appends the separator and a line for every file really copied to
// "velmora.out".
void copy_step(int16* copy_list, int16* file_index, FILE_INFO* filelist, const char* drive_char,
               int16* misc_data, copy_outcome* outcome);

// "erase velmora.bb", run once at the normal end.
void final_erase();
