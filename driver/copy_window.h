// The copy window's face: its labels, the six counts, the forty name
// slots, the row that names the diskette in the drive, and the two notice
// rows; and the two prompts over it, the Drive Spec prompt and the Floppy
// Request. Drawing only; the diskette loop decides what is shown.
#pragma once

#include <string>

#include "driver/copy_notice.h"
#include "driver/state.h"
#include "platform/screen/wn.h"

constexpr int copy_name_slots = 40;

// Opens the window with its labels and placeholders; null when it cannot
// be opened.
WINDOWPTR copy_window_open();

// The counts and names of the diskette: copy_list's files, `dropped`
// being the files left out after a failure of their own, which are neither
// copied nor left.
void copy_window_show(WINDOWPTR copy_win, const int16* misc_data, const int16* copy_list,
                      const int16* file_index, const FILE_INFO* filelist,
                      const FILE_ORIGIN* file_origin, int16 total_files, int16 dropped);
// The run's counts at a Floppy Request, while the next diskette is not
// measured yet: Total Files, Files Copied and Files Left (as
// copy_window_show counts them); the diskette's counts keep their
// placeholders.
void copy_window_standing(WINDOWPTR copy_win, const int16* misc_data, int16 total_files,
                          int16 dropped);
// Every count and the slots of copy_list back to their placeholders.
void copy_window_clear(WINDOWPTR copy_win, const int16* copy_list);

// The name in slot k, marked as the file being copied or shown as usual.
// A name longer than the slot's 12 columns shows as much as fits, its
// last column marking the cut.
void copy_window_mark(WINDOWPTR copy_win, int k, const std::string& name, bool copying);
std::string slot_text(const std::string& name);
// The two notice rows, each line cut (with a mark) or padded to the row.
void copy_window_notice(WINDOWPTR copy_win, const std::string& line1, const std::string& line2);
// The top row, which names the diskette that comes next: its number in
// the run and, where it has one, the medium's name ("Diskette 2:
// velmora-a/disk02.img").
void copy_window_diskette(WINDOWPTR copy_win, int32 number, const std::string& medium);
// The notice rows while the k-th of `count` files is copied: "Copying
// file k of n: NAME" above, `below` under it.
void copy_window_progress(WINDOWPTR copy_win, int k, int count, const std::string& name,
                          const std::string& below);

// The Drive Spec prompt, which asks for the output drive; null when it
// cannot be opened.
WINDOWPTR drive_spec_open();
// What the Floppy Request says of the diskette it asks for, in place of
// "Please verify that the disk drive is ready.": its number, of how many
// where the run knows (`of` 0 where it does not), and the label it will
// get ("" for none): "Diskette 4 of 12 is next, label GAMES 04.". Empty
// where there is neither a count nor a label to tell.
std::string request_diskette_line(int32 number, int32 of, const std::string& label);

// The Floppy Request over the copy window, with the notice on its free top
// and bottom rows, since it covers the copy window's own, and
// `diskette_line` (request_diskette_line) where it is not empty; null when
// it cannot be opened.
WINDOWPTR floppy_request_open(WINDOWPTR copy_win, const copy_notice& notice,
                              const std::string& diskette_line = "");
