// Going on with an earlier run. The catalogue velmora.cat says which file
// was copied, by its path as listed, its size and its time of last change:
// a file that matches all three counts as copied. Without a catalogue the
// tracking log velmora.out is gone by, by name and size only.
#pragma once

#include <string>
#include <vector>

#include "driver/catalogue.h"
#include "driver/copy_log.h"
#include "driver/state.h"

struct earlier_run {
    bool from_catalogue;
    catalogue listed;                  // the catalogue, when there is one
    std::vector<logged_file> logged;   // velmora.out's files otherwise
    std::vector<std::string> notes;    // what the user must know of what it goes by
    int32 last_diskette;               // the number of the earlier runs' last diskette
};

// The files of every "NAME - SIZE" line of velmora.out. False, with what
// to tell the user, when there is no log to go on from or it cannot be
// read; `notes` hears of a log read only in part.
bool read_earlier_log(std::vector<logged_file>* logged, std::vector<std::string>* notes,
                      std::string* why);

// The catalogue, or the log where there is none. False, with what to tell
// the user, when neither can be gone by: a catalogue that is a link, not
// a regular file, or made in another directory none of whose files is
// here is refused. One made elsewhere that is taken gets a note.
bool read_earlier_run(earlier_run* earlier, std::string* why);

// Takes the listed files that the earlier run copied out of the run: their
// positions become 0, files_left and low_position follow. `told` gets a
// line for each ("GAME1.ZIP: on diskette 2 (velmora-a/disk02.img), copied
// 2026-12-20"). Returns how many they were.
int16 mark_copied_earlier(const earlier_run& earlier, const FILE_INFO* filelist,
                          const FILE_ORIGIN* file_origin, int16* file_index, int16* misc_data,
                          int16 total_files, std::vector<std::string>* told);
