#include "driver/diskette_pass.h"

#include <algorithm>
#include <string>

#include "driver/file_names.h"
#include "fitting/diskette_names.h"
#include "fitting/gflst.h"
#include "fitting/grouping.h"
#include "platform/dos/dos_pattern.h"
#include "platform/dos/long_names.h"

namespace {

// The files of 8.3 names go first: an alias mtools makes then never
// equals one of them, which would replace the aliased file on the
// diskette.
void short_names_first(const int16* file_index, const FILE_ORIGIN* file_origin, int16* copy_list) {
    std::stable_partition(copy_list + 1, copy_list + 1 + copy_list[0], [&](int16 p) {
        return file_origin[file_index[p]].long_name[0] == '\0';
    });
}

}  // namespace

void choose_files(int16* file_index, FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                  int16* misc_data, int16* copy_list) {
    // The groups keep such names apart themselves.
    if (misc_data[group_option] == 1) {
        get_grouped_list(file_index, filelist, file_origin, misc_data, copy_list);
    } else {
        static hidden_twins hidden;
        int16 top = misc_data[scan_position] > max_files ? max_files : misc_data[scan_position];
        hide_name_twins(file_index, filelist, file_origin, top, &hidden);
        get_two_limit_list(file_index, filelist, file_origin, misc_data, copy_list);
        put_back_twins(file_index, hidden);
    }
    short_names_first(file_index, file_origin, copy_list);
}

// low may already stand past the last position (every file placed), where
// file_index has no entry to read: the bound is tested first.
void advance_low_position(int16* misc_data, const int16* file_index, int16 total_files) {
    int16& low = misc_data[low_position];
    if (low < total_files && file_index[low] == 0) {
        ++low;
        while (low <= total_files && file_index[low] == 0)
            ++low;
    }
}

int16 count_files_left(const int16* file_index, int16 total_files) {
    int16 left = 0;
    for (int p = 1; p <= total_files; ++p)
        if (file_index[p] != 0)
            ++left;
    return left;
}

void prepare_next_diskette(int16* misc_data, int16* copy_list, const int16* file_index,
                           int16 total_files) {
    misc_data[free_clusters] = misc_data[disk_clusters];
    misc_data[slack_clusters] = 0;
    misc_data[scan_position] = total_files;
    copy_list[0] = 0;
    misc_data[files_left] = count_files_left(file_index, total_files);
}

int16 drop_files(int16* file_index, int16* misc_data, int16 total_files,
                 const std::function<bool(int16 entry)>& leaves) {
    int16 dropped = 0;
    for (int p = 1; p <= total_files; ++p) {
        if (file_index[p] == 0 || !leaves(file_index[p]))
            continue;
        file_index[p] = 0;
        ++dropped;
    }
    misc_data[files_left] = count_files_left(file_index, total_files);
    advance_low_position(misc_data, file_index, total_files);
    return dropped;
}

int16 drop_larger_than_empty(const drive_space_info& empty, const FILE_INFO* filelist,
                             int16* file_index, int16* misc_data, int16 total_files,
                             const std::function<void(int16 entry)>& left_out) {
    int64_t cluster = static_cast<int64_t>(empty.sectors_per_cluster * empty.bytes_per_sector);
    int64_t room = static_cast<int64_t>(empty.total_clusters) * cluster;
    return drop_files(file_index, misc_data, total_files, [&](int16 entry) {
        if (cluster <= 0 || (filelist[entry].filesize + cluster - 1) / cluster * cluster <= room)
            return false;
        left_out(entry);
        return true;
    });
}

const char device_name_reason[] =
    "Invalid filename (the name of a DOS device, which no diskette takes)";

int16 drop_device_names(const FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                        int16* file_index, int16* misc_data, int16 total_files,
                        const std::function<void(int16 entry)>& left_out) {
    return drop_files(file_index, misc_data, total_files, [&](int16 entry) {
        if (!dos_device_name(own_name(filelist[entry], file_origin[entry]).c_str()))
            return false;
        left_out(entry);
        return true;
    });
}
