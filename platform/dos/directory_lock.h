// An exclusive lock on a directory, held by this process until it ends
// (however it ends: the system drops it with the process). Two processes
// that work with the same files of one directory take it to keep apart.
#pragma once

#include <string>

enum directory_lock_result {
    lock_taken,          // this process holds it now
    lock_held_elsewhere, // another process holds it
    lock_unavailable,    // the directory or its file system takes no lock
};

// Takes the lock on `path` without waiting for it. The process holds at
// most one such lock: taking another gives up the one before, and taking
// the same directory again keeps it.
directory_lock_result lock_directory(const char* path, std::string* why);
