// The two ways of reaching a drive's medium, for drive.cpp only: a mounted
// directory through the file system, and a FAT image or device through
// mtools. Paths are the medium's; names are plain file names on it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/dos/fd_read.h"
#include "platform/drives/drive_types.h"
#include "platform/drives/media_common.h"

bool directory_space(const std::string& directory, drive_space_info* space, std::string* error);
bool directory_copy_in(const std::string& directory, int source, const char* source_name,
                       const char* name, bool verify, interrupt_check pending,
                       uint64_t* copied_bytes, drive_error* error);

// Creates a blank image of format_kb kilobytes (360 ... 2880) at `path`,
// its directories too, unless a file is there already; *created tells
// which.
bool image_create(const std::string& path, int format_kb, interrupt_check pending,
                  bool* created, std::string* error);
bool image_space(const std::string& image, drive_space_info* space, std::string* error);
// What the image holds when empty: its clusters and root entries, all free.
bool image_empty_space(const std::string& image, drive_space_info* space, std::string* error);
// An image a run may fill: readable as FAT, and no file in its root.
bool image_holds_no_file(const std::string& image);
bool image_copy_in(const std::string& image, int source, const char* source_name,
                   const char* name, bool verify, interrupt_check pending,
                   uint64_t* copied_bytes, drive_error* error);
