#include "driver/diskette_pass.h"

#include "fitting/gflst.h"
#include "platform/dos/dos_pattern.h"

void choose_files(int16* file_index, FILE_INFO* filelist, int16* misc_data, int16* copy_list) {
    get_copy_list(file_index, filelist, misc_data, copy_list);
    limit_to_free_entries(file_index, filelist, misc_data, copy_list);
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

int16 drop_larger_than_empty(const drive_space_info& empty, const FILE_INFO* filelist,
                             int16* file_index, int16* misc_data, int16 total_files,
                             const std::function<void(int16 entry)>& left_out) {
    int64_t cluster = static_cast<int64_t>(empty.sectors_per_cluster * empty.bytes_per_sector);
    int64_t room = static_cast<int64_t>(empty.total_clusters) * cluster;
    int16 dropped = 0;
    for (int p = 1; p <= total_files && cluster > 0; ++p) {
        int16 entry = file_index[p];
        if (entry == 0 || (filelist[entry].filesize + cluster - 1) / cluster * cluster <= room)
            continue;
        left_out(entry);
        file_index[p] = 0;
        ++dropped;
    }
    misc_data[files_left] = count_files_left(file_index, total_files);
    advance_low_position(misc_data, file_index, total_files);
    return dropped;
}

const char device_name_reason[] =
    "Invalid filename (the name of a DOS device, which no diskette takes)";

int16 drop_device_names(const FILE_INFO* filelist, int16* file_index, int16* misc_data,
                        int16 total_files, const std::function<void(int16 entry)>& left_out) {
    int16 dropped = 0;
    for (int p = 1; p <= total_files; ++p) {
        int16 entry = file_index[p];
        if (entry == 0 || !dos_device_name(filelist[entry].filename))
            continue;
        left_out(entry);
        file_index[p] = 0;
        ++dropped;
    }
    misc_data[files_left] = count_files_left(file_index, total_files);
    advance_low_position(misc_data, file_index, total_files);
    return dropped;
}
