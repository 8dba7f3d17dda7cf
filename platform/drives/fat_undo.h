// What a failed copy left on a FAT image or device, put back: the root's
// entries and the FAT as a snapshot taken before the copy had them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drives/fat_image.h"

// What a copy may change of a file system, read before it: the root
// directory's entries and where each lies, the clusters of a FAT32 root's
// chain, and the first FAT.
struct fat_snapshot {
    fat_layout layout;
    std::vector<unsigned char> root;
    std::vector<uint64_t> root_offsets;
    std::vector<uint64_t> root_clusters;
    std::vector<unsigned char> fat;
};
bool fat_take_snapshot(int fd, const char* path, fat_snapshot* snapshot, std::string* error);
// Whether anything written since the snapshot is left: a root entry that
// was free then and is in use now, a cluster that was free then and is
// not now, or a reserved entry of the FAT (the media byte) changed.
bool fat_left_since(int fd, const char* path, const fat_snapshot& before, bool* left,
                    std::string* error);
// Puts the snapshot's root entries back where they were free, frees again
// in every FAT each cluster that was free then, puts back the reserved
// entries, puts back a link of a
// FAT32 root's chain that leads to one, and recounts FAT32's free clusters
// (its FSInfo sector). What was in use then stays as it is now: a file the
// copy replaced is gone either way. Flushed to the medium before it
// returns.
bool fat_undo_since(int fd, const char* path, const fat_snapshot& before, std::string* error);
