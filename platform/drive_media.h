// The two ways of reaching a drive's medium, for drive.cpp only: a mounted
// directory through the file system, and a FAT image or device through
// mtools. Paths are the medium's; names are plain file names on it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/drive.h"
#include "platform/fd_read.h"

typedef bool (*interrupt_check)();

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

// Shared by both media.
bool drive_fail(drive_error* error, drive_error_kind kind, const std::string& reason);
// What a failed write or open of the medium means for the user.
drive_error_kind medium_error_kind(int error_number);
// The mode a copy gets: the permission bits of its source less the umask,
// as cp gives them, so that a private file stays private.
mode_t copy_mode(int source);
// The mode of a new file of our own: read and write for all, less the umask.
mode_t new_file_mode();
// Whether two open files, or an open file and a path, are one file.
bool same_file(int fd, int other_fd);
bool same_file(int fd, const std::string& path);

