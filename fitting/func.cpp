/*
 * Measures a diskette in clusters and converts file sizes to its cluster size. get_floppy queries
 * the drive, lets set_diskette_figures check and store the figures in misc_data, and keeps any
 * failure text in floppy_reason for floppy_error. The rounding reads those same slots, so it needs
 * figures that passed the check.
 */
#include "fitting/func.h"

#include <cstdint>
#include <string>

#include "platform/drives/drive.h"

int real_clusters(int16 base_clusters, int16* misc_data) {
    // With 1024-byte clusters and 512-byte units the quotient is 2, so 5 units give 2, remainder
    // 1, hence 3 clusters. The zero cluster_bytes of a failed query would make the next division
    // one by zero.
    int quotient = misc_data[cluster_bytes] / misc_data[unit_bytes];
    if (quotient == 1)
        return base_clusters;
    int real = base_clusters / quotient;
    if (base_clusters % quotient != 0)
        real += 1;
    return real;
}

namespace {

constexpr int64_t largest_count = 32767;
constexpr uint64_t smallest_cluster = 512;
constexpr uint64_t cluster_limit = 32768;  // the first size cluster_bytes cannot hold

std::string floppy_reason;

// Compares while still unsigned, so a huge count cannot turn negative in the cast: 40000 becomes
// 32767.
int64_t clamped(uint64_t count) {
    return count > static_cast<uint64_t>(largest_count) ? largest_count
                                                        : static_cast<int64_t>(count);
}

void clear_figures(int16* misc_data) {
    misc_data[disk_clusters] = 0;
    misc_data[free_clusters] = 0;
    misc_data[cluster_bytes] = 0;
    misc_data[free_entries] = 0;
}

int floppy_not_ready(int16* misc_data, int drive, const std::string& why) {
    clear_figures(misc_data);
    floppy_reason = "Drive " + drive_describe(drive) + " is not ready: " + why;
    return 0;
}

}  // namespace

int set_diskette_figures(int16* misc_data, const drive_space_info& space, std::string* why) {
    uint64_t bytes = space.sectors_per_cluster * space.bytes_per_sector;
    if (bytes < smallest_cluster || bytes >= cluster_limit) {
        clear_figures(misc_data);
        *why = "its clusters of " + std::to_string(bytes) +
               " bytes are outside 512 to 32767 bytes";
        return 0;
    }
    // A large mounted medium has more clusters than the slots can count;
    // as many as they hold is room enough for any file list.
    misc_data[disk_clusters] = static_cast<int16>(clamped(space.total_clusters));
    misc_data[free_clusters] = static_cast<int16>(clamped(space.available_clusters));
    misc_data[cluster_bytes] = static_cast<int16>(bytes);
    // No limit, or more entries than the slot counts, is room for any list.
    misc_data[free_entries] = static_cast<int16>(clamped(space.free_root_entries));
    return 1;
}

int drive_number_of(int letter) {
    return letter == 'A' ? 1 : 2;
}

int floppy_drive(const int16* misc_data) {
    return drive_number_of(misc_data[drive_letter]);
}

int get_floppy(int16* misc_data) {
    int drive = floppy_drive(misc_data);
    drive_space_info space;
    std::string why;
    // The order matters: space is examined only after the query has succeeded.
    if (!drive_space(drive, &space, &why) || !set_diskette_figures(misc_data, space, &why))
        return floppy_not_ready(misc_data, drive, why);
    floppy_reason.clear();
    return 1;
}

const char* floppy_error() {
    // The pointer refers to floppy_reason's own storage, so a later get_floppy can invalidate it.
    return floppy_reason.c_str();
}

bool nothing_fits_this_size(int16* misc_data, const int16* file_index, const FILE_INFO* filelist,
                            int16 total_files) {
    // Positions start at 1, and one file that fits settles the answer; with no files left the
    // result is true.
    for (int p = 1; p <= total_files; ++p)
        if (file_index[p] != 0 &&
            real_clusters(filelist[file_index[p]].clusters, misc_data) <= misc_data[disk_clusters])
            return false;
    return true;
}
