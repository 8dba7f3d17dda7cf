// What a run tells on standard output once the terminal is given back:
// how many files went onto how many diskettes, and every matching file
// that was not copied, with why. One line when all went well.
#pragma once

#include <string>
#include <vector>

#include "driver/filelist.h"
#include "driver/state.h"

struct run_report {
    int32 files_copied;
    int32 diskettes_used;    // diskettes that received at least one file
    int32 copied_earlier;    // by the run that --resume goes on with
    std::vector<std::string> earlier_files;  // each of them, with its diskette
    // Files velmora.cat lists whose diskettes no longer hold them, each
    // with why: they are in this run again.
    std::vector<std::string> listed_not_held;
    int32 diskettes_before;  // the number of the earlier runs' last diskette
    bool log_failed;         // velmora.out or velmora.cat could not be written
    std::string first_medium;  // where the first and the last of them are,
    std::string last_medium;   // for a drive whose every diskette has a name
    std::vector<std::string> names;    // files left out of the run, with why
    std::vector<std::string> reasons;
    std::vector<std::string> notes;    // what else went wrong: the log, velmora.bb
    bool erasing;                      // "Erase files after copy" is on
    int32 files_moved;                 // copied, and the source erased
    std::vector<std::string> kept_names;    // copied, but the source kept, with why
    std::vector<std::string> kept_reasons;
    std::vector<std::string> aliases;  // with short names only: "NAME as ALIAS"
    int stopped_by;       // the number of the signal that ended the run, 0 for none
    bool tracking;        // the log and the catalogue, which --resume goes by, are kept
    int32 past_the_255th; // matches the list had no room for, which --resume takes next
};

void report_passed_over(run_report* report, const list_report& list);
void report_left_out(run_report* report, const std::string& name, const std::string& reason);
void report_note(run_report* report, const std::string& note);
// A long name that went on under its alias alone.
void report_alias(run_report* report, const std::string& name, const std::string& alias);
void report_diskette(run_report* report, int32 files, const std::string& medium);
// What became of the source of a file copied with "Erase files after copy".
void report_erasure(run_report* report, const std::string& name, bool moved,
                    const std::string& why_kept);

// The heading of listed_not_held, which the plan shares.
extern const char listed_not_held_heading[];

// The whole text, every line ended. The files still waiting (an entry in
// file_index that is not 0) are named as not copied yet: that the run was
// quit or ended by a signal is why they were not.
std::string report_text(const run_report& report, const int16* file_index,
                        const FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                        int16 total_files);
