// The copying of one diskette's files, one command line each, and the
// tracking log; and the erase of the scratch file at the normal end.
#pragma once

#include <string>
#include <vector>

#include "driver/catalogue.h"
#include "driver/state.h"

// "copy", a quoted name with its directory, the drive, "/V" and the
// redirection, for the longest name there is.
constexpr int command_string_size = 5 + file_spec_size + long_name_size + 2 + 24;

// How the copy of the k-th chosen file ended.
enum copy_result : int16 {
    copy_not_tried,       // a signal stopped the copying before it
    copy_done,            // the file is on the diskette
    copy_diskette_failed, // the diskette's fault (full, not ready, verify...): it waits
    copy_file_failed,     // the file's own fault (gone, changed, no name a diskette takes)
};

struct copy_outcome {
    copy_result result[table_size];  // result[k]: the k-th chosen file
    std::string message[table_size]; // its command's words ("Verify error"), when it failed
    std::string reason[table_size];  // the whole of why, for the report
    std::string stored[table_size];  // the name it has on the diskette, when copied
    int failed;                      // how many chosen files could not be copied
    int file_failures;               // ... of them through the file's own fault
    int first_failed;                // k of the first that failed, 0 when none did
    std::string log_error;           // the tracking log could not be written
    std::string catalogue_error;     // ... nor the catalogue velmora.cat
    std::string scratch_error;       // "velmora.bb" could not be written
    bool interrupted;                // a termination signal stopped the copying
    // Copies that replaced a file of their name on the diskette, each as
    // "A.ZIP replaced an older A.ZIP of 7000 bytes".
    std::vector<std::string> replaced;
    // With erase_option: whether the k-th file's source was erased after
    // its copy, and why a source that was copied was kept.
    bool moved[table_size];
    std::string kept[table_size];
};

// One copy command for the file: "copy [DIR/]NAME D: [/V ]> velmora.bb ",
// DIR being the directory below this one where the file was found, NAME
// its own name, in quotes when it holds a blank.
void build_copy_command(char* command_string, const FILE_INFO* file, const FILE_ORIGIN* origin,
                        const char* drive_char, int16 verify);

// Copies the files of copy_list[1..n] in that order and, when track_option
// is 1, appends the separator and a line for every file really copied to
// "velmora.out", with the size the copy really took: the file's own name
// and, with short names only, the alias it got ("NAME as ALIAS - SIZE");
// and, given the diskette, a line for each to the catalogue "velmora.cat".
// Each line is written whole or not at all. Each copy takes the
// file only while it is still the file that was listed. With erase_option
// a source is erased once its copy was read back equal (by the verify of
// the copy, or by a reading of its own when verify_option is off), it is
// still the listed file and its lines in the log and the catalogue are
// written, the catalogue's saying that it was moved. VELMORA's own files
// (velmora.out, ...) are listed again as they stand when their copy
// starts, and never erased.
// `progress`, when not null, is told before the k-th copy begins, and
// with 0 once the last has ended.
struct copy_progress {
    void (*show)(void* context, int k);
    void* context;  // what `show` draws on: the caller's own
};
void copy_step(int16* copy_list, int16* file_index, FILE_INFO* filelist,
               FILE_ORIGIN* file_origin, const char* drive_char, int16* misc_data,
               copy_outcome* outcome, const copy_progress* progress = nullptr,
               const catalogue_diskette* diskette = nullptr);

// "erase velmora.bb", run once at the normal end.
void final_erase();
