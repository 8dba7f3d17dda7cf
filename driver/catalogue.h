// The catalogue velmora.cat: one line per file copied, written beside the
// log when tracking is on, that says which diskette holds which file and
// what its bytes were, so that a set can be found, finished and checked
// long after the run. UTF-8 text, lines ended by LF:
//   #velmora-catalogue 1 <TAB> the directory it was made in
//   the column names
//   one line per file: the thirteen fields below, tab-separated
//   "#cleared" and six fields: a diskette whose files D deleted (below)
// A tab, line end, backslash or control character inside a field is
// written escaped (\t, \n, \\, \xNN), so every line parses.
#pragma once

#include <string>
#include <vector>

#include "driver/state.h"
#include "platform/dos/text_file.h"

extern const char catalogue_file_name[];  // "velmora.cat"

struct catalogue_line {
    std::string run;       // the run's start, ISO 8601 UTC
    int32 diskette;        // 1, 2, ..., going on across --resume
    char drive;            // 'A' or 'B'
    std::string target;    // the image, device or directory, as the user names it
    std::string label;     // the volume label, or empty
    std::string serial;    // "1A2B-3C4D", or empty for a directory drive
    std::string path;      // the file as listed, with its spec's directory part
    std::string name;      // its name on the diskette
    std::string alias;     // its 8.3 name there
    long long size;
    std::string mtime;     // the source's, ISO 8601 UTC with nanoseconds
    std::string sha256;    // of the bytes copied; empty when they could not be read
    bool moved;            // the source was erased after the copy ("Erase files after copy")
};

// The diskette the copies go onto, for the catalogue's lines.
struct catalogue_diskette {
    std::string run;      // the run's start, ISO 8601 UTC
    int32 number;         // its number, going on across --resume
    char drive;           // 'A' or 'B'
    std::string target;   // the image, device or directory
    std::string label;
    std::string serial;
};

// The line of a file copied onto the diskette, but for the columns of
// the copy itself (size, mtime, sha256, moved). `stored` and
// `short_only` as for catalogue_file_names below.
catalogue_line catalogue_copied_line(const catalogue_diskette& diskette, const FILE_INFO* file,
                                     const FILE_ORIGIN* origin, const std::string& stored,
                                     bool short_only);

// One field as it stands in a line, and back; false for a field that
// holds an escape no writer makes.
std::string catalogue_field(const std::string& text);
bool catalogue_unfield(const std::string& field, std::string* text);

// The first two lines of a catalogue made in `directory`.
std::string catalogue_head(const std::string& directory);
// One line, ended.
std::string catalogue_text(const catalogue_line& line);
bool catalogue_parse_line(const std::string& text, catalogue_line* line);

// "Delete files on diskette" emptied a diskette before a run filled it:
// the files earlier lines put there are gone. Written as
//   #cleared <TAB> run <TAB> diskette <TAB> drive <TAB> target <TAB> label <TAB> serial
// which a reader that knows no such line counts as one it cannot read.
struct catalogue_clear {
    std::string run;      // the start of the run that cleared it
    int32 diskette;       // the number that run gives it
    char drive;
    std::string target;
    std::string label;    // as it was before the files were deleted
    std::string serial;
    size_t after;         // how many file lines come before it
};

struct catalogue {
    std::string directory;               // where it was made
    std::vector<catalogue_line> lines;   // in the order written
    std::vector<int32> line_numbers;     // of each of `lines` in the file
    std::vector<catalogue_clear> clears; // in the order written
    int32 unreadable;                    // lines that are no catalogue line
    int32 first_unreadable;              // the line number of the first of them
    bool cut;                            // it ends inside a line, or was read only in part
    bool over_limit;                     // it is longer than a reader takes in
    bool made_elsewhere;                 // its directory is another than this one
};

// The text of a catalogue. False, with why, when its first line is not a
// catalogue's.
bool catalogue_parse(const std::string& text, catalogue* into, std::string* why);

enum catalogue_found { catalogue_read_well, catalogue_none, catalogue_refused };
// Reads velmora.cat of the current directory: a regular file only, never
// through a link. One made in another directory (the directory renamed,
// or moved to another machine) is taken when a file or diskette it lists
// is found here by its path, and `made_elsewhere` says so; otherwise it is
// refused ("velmora.cat was made in /home/x/games, not here").
catalogue_found catalogue_read(catalogue* into, std::string* why);
// What the reader of a catalogue must be told: that it was cut, or holds
// lines that could not be read. Empty for a sound one.
std::vector<std::string> catalogue_warnings(const catalogue& read);
// The one line that tells of a catalogue made elsewhere ("velmora.cat was
// made in /old/path"); empty for one made here.
std::string catalogue_origin_note(const catalogue& read);

// Opens velmora.cat for appending, writing its first two lines when it is
// new; a file of that name that is no catalogue, or one made elsewhere
// none of whose first files is found from here, is refused.
text_file* catalogue_open(std::string* error);
// Whether catalogue_open would refuse the velmora.cat that stands here
// now, with why in its words: a link, anything but a regular file, a
// file that is no catalogue or one made elsewhere (as above). A missing
// or empty one is taken. Nothing is made or written.
bool catalogue_refused_for_writing(std::string* why);
// Appends one line, whole or not at all.
bool catalogue_write(text_file* file, const catalogue_line& line, std::string* error);
// The line that records a diskette cleared by D, ended; and that line
// appended, the catalogue opened and closed for it.
std::string catalogue_clear_text(const catalogue_diskette& diskette);
bool catalogue_record_clear(const catalogue_diskette& diskette, std::string* error);

// The inverse of utc_time: false for a text it never makes.
bool utc_time_parse(const std::string& text, int64_t* seconds, int32* nanoseconds);

// ISO 8601 UTC: "2026-12-20T08:01:02Z", or with the nanoseconds
// "2026-12-20T08:01:02.123456789Z".
std::string utc_time(int64_t seconds, int32 nanoseconds, bool with_nanoseconds);

// The file's columns: the path as listed, and its name and 8.3 name on
// the diskette. `stored` is the name the copy got there: an 8.3 name in
// capitals or a long name's alias on a FAT medium, the name as given on a
// mounted directory; with short names only, a long name's alias is its
// name there too. An 8.3 name is its name there in its own case (a FAT
// medium keeps it), but for one of mixed case with short names only.
void catalogue_file_names(const FILE_INFO* file, const FILE_ORIGIN* origin,
                          const std::string& stored, bool short_only, std::string* path,
                          std::string* name, std::string* alias);
