// The state record and tables of one run, as main() holds them, set to
// their start values, for tests that drive the program's stages.
#pragma once

#include "driver/startup.h"
#include "driver/state.h"

struct run_tables {
    int16 misc_data[misc_slot_count];
    file_spec_entry file_spec[file_spec_count_max];
    FILE_INFO filelist[table_size];
    FILE_ORIGIN file_origin[table_size];
    int16 file_index[table_size];
    int16 copy_list[table_size];
    int16 total_files;

    run_tables() { reset(); }
    void reset() {
        set_start_values(misc_data, file_spec, filelist, file_index, copy_list);
        total_files = 0;
        for (auto& origin : file_origin)
            origin = FILE_ORIGIN{};
    }
};
