// Going on with an earlier run. The catalogue velmora.cat says which file
// was copied, by its path as listed, its size and its time of last change:
// a file that matches all three counts as copied while its diskette still
// holds it. Without a catalogue the tracking log velmora.out is gone by,
// by name and size only.
#pragma once

#include <string>
#include <vector>

#include "driver/catalogue.h"
#include "driver/copy_log.h"
#include "driver/state.h"

// How the diskette of one catalogue line stands now.
struct line_standing {
    bool holds;       // there, and holding the file as far as --resume looks
    std::string why;  // when it does not: "velmora-a/disk02.img is not there"
};

struct earlier_run {
    bool from_catalogue;
    catalogue listed;                    // the catalogue, when there is one
    std::vector<line_standing> standing; // by line of `listed`
    std::vector<logged_file> logged;     // velmora.out's files otherwise
    std::vector<std::string> notes;      // what the user must know of what it goes by
    int32 last_diskette;                 // the number of the earlier runs' last diskette
};

// The files of every "NAME - SIZE" line of velmora.out. False, with what
// to tell the user, when there is no log to go on from or it cannot be
// read; `notes` hears of a log read only in part.
bool read_earlier_log(std::vector<logged_file>* logged, std::vector<std::string>* notes,
                      std::string* why);

// The catalogue, or the log where there is none, and the diskettes looked
// at (below). False, with what to tell the user, when neither can be gone
// by: a catalogue that is a link, not a regular file, or made in another
// directory none of whose files is here is refused. One made elsewhere
// that is taken gets a note.
bool read_earlier_run(earlier_run* earlier, std::string* why);

// Before a file counts as copied its diskette is looked at: an image must
// be there, have the serial number the catalogue wrote and hold an entry
// of the file's name and size in its top directory (the directory is
// read, no file's bytes). A diskette a later run cleared with D holds the
// file no more. A device's or a directory drive's earlier diskettes are
// not at hand: their files are taken on trust, and `notes` says so.
void look_at_earlier_diskettes(earlier_run* earlier);

// Whether the listed file counts as copied by the earlier run. `told`
// hears where it is ("GAME1.ZIP: on diskette 2 (velmora-a/disk02.img),
// copied 2026-12-20"); `again`, of a file the catalogue lists whose
// diskette no longer holds it, why it is copied again ("GAME1.ZIP:
// velmora-a/disk02.img is not there").
bool copied_earlier(const earlier_run& earlier, const FILE_INFO& file, const FILE_ORIGIN& origin,
                    std::vector<std::string>* told, std::vector<std::string>* again);
