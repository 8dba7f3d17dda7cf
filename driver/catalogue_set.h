// The diskettes of a set as velmora.cat lists them, for the tasks that read
// a set back (--check and --restore): the lines each diskette holds, the
// diskettes a later run cleared with D, and which of the diskettes still
// wanted is the one in a drive whose diskettes change.
#pragma once

#include <string>
#include <vector>

#include "driver/catalogue.h"
#include "platform/drives/medium_files.h"

struct set_diskette {
    std::string set;     // the start of the run that began its numbering
    int32 number;
    char drive;
    std::string target;
    std::string label;
    std::string serial;
    std::vector<const catalogue_line*> lines;
    std::string cleared_by;  // the run whose D deleted its files since; empty when none
    std::string unread;      // why it was not read, for the report
};

struct catalogue_set {
    std::vector<set_diskette> diskettes;
    bool several_sets;
    std::vector<int32> duplicates;  // the line numbers of lines that repeat an earlier one
};

// velmora.cat read for a task that reads the set back ("--check",
// "--restore"); false, with the reason on standard error, where there is
// none or it is refused.
bool read_catalogue_for(const char* task, catalogue* read);

// A run that numbers its first diskette 1 begins a set; a resumed run
// numbers on and belongs to the set of the run it resumed. A line that
// repeats an earlier one whole is left out and its number noted.
void catalogue_set_of(const catalogue& read, catalogue_set* set);

// "diskette 2 (velmora-a/disk02.img)", with "of the set begun ..." when
// the catalogue holds several sets.
std::string diskette_called(const catalogue_set& set, const set_diskette& diskette);

// "duplicate line 7", "12 duplicate lines, the first at line 7"; empty
// when there are none.
std::string duplicates_text(const catalogue_set& set);

// An image is the diskette itself, known by its path, while it has the
// serial number the catalogue wrote: an image made anew under the old
// name, another copied over it, or two swapped have another.
enum image_standing { image_is_the_diskette, image_unreadable, image_of_another_serial };
// `why`: the reader's words, or "its serial number is 0B77-5D10, not
// 3F2A-91C4".
image_standing image_of_diskette(const set_diskette& diskette, std::string* why);

// What a medium in a drive shows of itself: a device its label and serial
// number, and every medium the names of its top directory.
struct medium_seen {
    std::string label;
    std::string serial;
    std::vector<std::string> names;
};

// Which of the waiting diskettes `seen` is. A directory drive's diskette is
// known by the files it holds. A device's must have the serial number;
// where several waiting diskettes share it (a box of diskettes formatted
// alike), its label and the names it holds tell them apart. The one asked
// for wins a tie. Null, with what was seen, when it is none of them.
set_diskette* diskette_recognised(const std::vector<set_diskette*>& waiting,
                                  set_diskette* asked, medium_found kind,
                                  const medium_seen& seen, std::string* told);

// What is done with each diskette recognised in a drive.
struct diskette_task {
    const char* name;  // "check", "restore"
    const char* done;  // "checked", "restored"
    void (*take)(set_diskette* diskette, medium_found kind, void* context);
    void* context;
};

// A drive whose diskettes change: each waiting diskette is asked for on
// the terminal in turn, by its number and label, until each was taken,
// skipped, or the user ended the task. Those not taken get the reason in
// `unread`.
void ask_for_diskettes(const catalogue_set& set, std::vector<set_diskette*> waiting,
                       medium_found kind, const diskette_task& task);
