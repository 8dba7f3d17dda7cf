// What both media of a drive use alike: failures told in the drive's
// terms, the modes new files get, and whether two names are one file.
#pragma once

#include <sys/types.h>

#include <string>

#include "platform/drives/drive_types.h"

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

