// The diskette's measures: the space query of the diskette in the output
// drive, and the rounding of a file's size into that diskette's clusters.
#pragma once

#include <string>

#include "driver/state.h"
#include "platform/drives/drive_types.h"

// Fills disk_clusters, free_clusters, cluster_bytes and free_entries (the
// free root-directory entries, unlimited_entries where there is no limit)
// from the diskette in the drive that drive_letter names ("A" drive 1,
// anything else drive 2). Returns 1 when the diskette can be used.
// Otherwise returns 0 and sets all four slots to 0, so that nothing of a
// failed query reaches the selection;
// floppy_error() then says why, for the user.
int get_floppy(int16* misc_data);
// The one check of a diskette's figures, for the space query and the plan
// alike: its clusters must hold 512 to 32767 bytes, as cluster_bytes and
// the rounding take them. Figures that pass fill disk_clusters,
// free_clusters, cluster_bytes and free_entries (a count beyond 32767 held
// as 32767) and give 1; others give 0, the four slots 0, and `why`.
int set_diskette_figures(int16* misc_data, const drive_space_info& space, std::string* why);
// The drive number that a drive letter names: 1 for "A", 2 for anything
// else; floppy_drive() gives it for drive_letter.
int drive_number_of(int letter);
int floppy_drive(const int16* misc_data);
const char* floppy_error();

// The number of clusters of the current diskette that a file of
// base_clusters 512-byte units occupies, rounded up.
int real_clusters(int16 base_clusters, int16* misc_data);

// Whether none of the files left (their file_index entries not 0) would
// fit even an empty diskette of the size in the drive (disk_clusters, in
// its clusters): waiting for more diskettes of that size is then
// pointless.
bool nothing_fits_this_size(int16* misc_data, const int16* file_index, const FILE_INFO* filelist,
                            int16 total_files);
