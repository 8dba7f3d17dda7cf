/*
 * Flags the listed files that share device and inode with one of four fixed names, so a link or
 * another spelling of the path still matches.
 */
#include "driver/own_files.h"

#include "driver/catalogue.h"
#include "driver/copy_log.h"
#include "platform/drives/drive.h"

const char own_file_kept[] = "it is one of VELMORA's own files, which are never erased";

namespace {

const char* const own_file_names[] = {"velmora.def", log_file_name, catalogue_file_name,
                                      "velmora.bb"};

// A name whose identity cannot be read matches nothing.
bool is_own(const FILE_ORIGIN& origin) {
    for (const char* name : own_file_names) {
        file_identity id;
        if (path_identity(name, &id) && id.device == origin.device && id.inode == origin.inode)
            return true;
    }
    return false;
}

}  // namespace

// Entries count from 1, and each flag is overwritten, false included.
void mark_own_files(FILE_ORIGIN* file_origin, int16 total_files) {
    for (int16 entry = 1; entry <= total_files; ++entry)
        file_origin[entry].own_file = is_own(file_origin[entry]);
}
