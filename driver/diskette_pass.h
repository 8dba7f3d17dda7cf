// The bookkeeping of one diskette that a copy run and a plan share, so
// that a plan places the files exactly where a run on empty diskettes of
// its format then places them.
#pragma once

#include <functional>

#include "driver/state.h"
#include "platform/drives/drive.h"

// The files for the diskette whose figures misc_data holds: copy_list[0]
// and the positions, free_clusters as the selection leaves it, within
// both its free clusters and its root directory's free entries, no two
// whose names differ only in case, and those of 8.3 names first. With
// group_option on they follow the groups made before the copy.
void choose_files(int16* file_index, FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                  int16* misc_data, int16* copy_list);

// low_position moves to the lowest position still holding a file.
void advance_low_position(int16* misc_data, const int16* file_index, int16 total_files);
int16 count_files_left(const int16* file_index, int16 total_files);
// The state record made ready for the next diskette's selection.
void prepare_next_diskette(int16* misc_data, int16* copy_list, const int16* file_index,
                           int16 total_files);

// Takes out of the run every file still in it for which `leaves`, told
// its entry number, is true (it tells of the file as it must); files_left
// and low_position follow. Returns how many there were.
int16 drop_files(int16* file_index, int16* misc_data, int16 total_files,
                 const std::function<bool(int16 entry)>& leaves);

// Takes out of the run every file larger than an empty diskette of these
// figures, which no diskette of them will ever hold; `left_out` hears of
// each by its entry number. files_left and low_position follow. Returns
// how many there were.
int16 drop_larger_than_empty(const drive_space_info& empty, const FILE_INFO* filelist,
                             int16* file_index, int16* misc_data, int16 total_files,
                             const std::function<void(int16 entry)>& left_out);

// Why a file named as a DOS device (NUL, CON.ZIP, COM1.ARJ) is not copied:
// DOS would write it to the device, and no diskette takes the name.
extern const char device_name_reason[];
// Takes every such file out of the run before the first diskette, so that
// it holds no diskette's room and a plan leaves it out where the run does;
// `left_out` hears of each by its entry number. files_left and
// low_position follow. Returns how many there were.
int16 drop_device_names(const FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                        int16* file_index, int16* misc_data, int16 total_files,
                        const std::function<void(int16 entry)>& left_out);
