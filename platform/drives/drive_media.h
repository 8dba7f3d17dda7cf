// The two ways of reaching a drive's medium, for drive.cpp only: a mounted
// directory through the file system, and a FAT image or device through
// mtools. Paths are the medium's; names are plain file names on it.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/dos/fd_read.h"
#include "platform/drives/drive_types.h"
#include "platform/drives/media_common.h"

// The rules of a copy onto an image. `may_replace`: whether it may
// replace a file of its name. On an image of a set never: the run took the
// image because it held no file, so one there now is another program's. On
// an image or device the user named, as DOS COPY replaces it. (A directory
// drive never replaces a file: see directory_copy_in.) `short_only`: no
// long entries are written, so an 8.3 name of mixed case goes on in
// capitals.
struct copy_rules {
    bool may_replace;
    bool short_only;
};

// The file a copy replaced, for the user: its name on the medium and size.
struct replaced_file {
    bool replaced;
    std::string name;
    uint64_t bytes;
};

// A medium open for one diskette. An image or a device: every mtools
// program reaches it through this descriptor, never again through its
// name. A directory: the descriptor holds it for the diskette. The lock
// of an image file or a directory lives with the descriptor: closing it
// gives the medium up to other runs.
struct open_medium {
    int fd = -1;
    int write_error = 0;  // the errno that refused it for writing, 0 when writable
};

// A directory drive held for one diskette: the directory opened, and
// locked against other runs (and against a run copying from it) until it
// is released. A run that holds it already makes it "in use by another
// run". A file system that takes no lock lets the run go on unlocked.
bool directory_claim(const std::string& directory, open_medium* held, std::string* error);

// The directory's figures and how many regular files it holds. A
// temporary file that a run which has ended left behind is removed first.
bool directory_space(const std::string& directory, drive_space_info* space, std::string* error);
// A copy never replaces a file already on the directory, whatever its
// letters' case (a FAT medium takes "a.zip" for "A.ZIP"): it fails as
// drive_error_name_taken, before anything is written where the file is
// there already, and at the rename where it came meanwhile.
bool directory_copy_in(const std::string& directory, int source, const char* source_name,
                       const char* name, bool verify, interrupt_check pending,
                       uint64_t* copied_bytes, drive_error* error);

// The regular files at the top of the directory, which are all that
// directory_delete_files takes; links, FIFOs and directories stay.
bool directory_contents(const std::string& directory, drive_contents* contents,
                        std::string* error);
// Removes those files, unless the directory or one of them is among
// `keep` (directory_delete_refused): then nothing is removed.
bool directory_delete_files(const std::string& directory, const std::vector<file_identity>& keep,
                            std::string* error);
bool directory_delete_refused(const std::string& directory, const std::vector<file_identity>& keep,
                              std::string* why);
// Reads the copy `name` back from the medium and compares it with the open
// source from its start.
bool directory_read_back(const std::string& directory, int source, const char* source_name,
                         const char* name, interrupt_check pending, drive_error* error);

enum claim_result {
    claim_taken,       // open and locked, and it holds no file
    claim_missing,     // there is nothing of that name
    claim_holds_files, // a run before this one filled it
    claim_refused,     // anything else; `why` says what
};

// An image of a set, opened as the set's own: a regular file reached
// without a link, locked against other runs, readable as FAT, of the
// set's format (format_kb kilobytes: the set's diskettes are all alike,
// which its plan and its grouping count on), holding no file (or, with
// `take_filled`, holding files too). Only claim_taken leaves `medium`
// open.
claim_result image_claim(const std::string& path, int format_kb, bool take_filled,
                         open_medium* medium, std::string* why);
// The image or device the user named (a link is followed), locked when
// it is an image file.
bool image_open_named(const std::string& path, open_medium* medium, std::string* error);
void image_release(open_medium* medium);
// Whether `path` still names the open medium (through a link only where
// `follow_links`): an image removed or replaced since it was opened is
// another diskette.
bool image_still_named(const open_medium& medium, const std::string& path, bool follow_links);
// Removes the temporary images beside `path` ("disk01.img.XXXXXX") that a
// run which has ended left behind.
void image_remove_stale(const std::string& path);
// The names the media give their temporary files: "~VM3K9QZ.TMP" for a
// copy onto a directory, "disk01.img.a1B2c3" for a new image of a set
// named "disk01.img" while it is formatted.
bool directory_temporary_name(const std::string& name);
bool image_temporary_name(const std::string& name, const std::string& image_name);
// Whether an image could be made at `path` (its directories too) with the
// tools at hand, without making anything.
bool image_can_be_made(const std::string& path, std::string* error);
// A serial number for a new image: each image its own, as DOS gave every
// diskette it formatted one.
uint32_t image_new_serial();
// Makes the missing image of a set, blank, of format_kb kilobytes (360 ...
// 2880) with the serial number given (and the volume label, when not
// empty), its directories too, and leaves it open and locked in `medium`.
// *made_elsewhere when another program made an image of that name
// meanwhile, which is then left as it is.
bool image_create(const std::string& path, int format_kb, uint32_t serial,
                  const std::string& label, interrupt_check pending, open_medium* medium,
                  bool* made_elsewhere, std::string* error);
// The label and serial number (as DOS shows it) of the open medium.
bool image_volume(const open_medium& medium, const std::string& image, std::string* label,
                  std::string* serial, std::string* error);
bool image_space(const open_medium& medium, const std::string& image, drive_space_info* space,
                 std::string* error);
// What the image holds when empty: its clusters and root entries, all free.
bool image_empty_space(const std::string& image, drive_space_info* space, std::string* error);
// `stored_name` gets the name the copy has on the image: the 8.3 name in
// capitals, or the alias of a long name.
bool image_copy_in(const open_medium& medium, const std::string& image, int source,
                   const char* source_name, const char* name, bool verify,
                   const copy_rules& rules, interrupt_check pending, replaced_file* replaced,
                   uint64_t* copied_bytes, std::string* stored_name, drive_error* error);

// The name mtools is given for a copy onto an image, and what becomes of
// it (image_names.cpp).
struct image_target {
    std::string given;         // after "::" on mcopy's line: ASCII only
    std::u16string long_name;  // written over the stand-in's long entries, when not empty
    std::string alias;         // the 8.3 name the copy has, once it is known
};
// Before the copy: the file of the name on the image that the copy would
// replace (`older`), refused unless the rules let it go; a long name with
// characters outside ASCII replaces that file itself (by its alias) and
// gets a stand-in that names nothing there.
bool image_prepare_name(const open_medium& medium, const std::string& image, const char* name,
                        const copy_rules& rules, image_target* target, replaced_file* older,
                        drive_error* error);
// After the copy: the alias mtools gave, and the name's own characters
// in the long entries of a stand-in.
bool image_settle_name(const open_medium& medium, const std::string& image, image_target* target,
                       drive_error* error);
// Every name in use in the image's root, short and long, in capitals.
bool image_names_in_use(const open_medium& medium, const std::string& image,
                        std::vector<std::string>* names, std::string* error);

// Every file and directory of the open image, at any depth.
bool image_contents(const open_medium& medium, const std::string& image, drive_contents* contents,
                    std::string* error);
// Deletes all of them; the volume label stays.
bool image_delete_all(const open_medium& medium, const std::string& image,
                      interrupt_check pending, std::string* error);
bool image_write_label(const open_medium& medium, const std::string& image,
                       const std::string& label, interrupt_check pending, std::string* error);
bool image_read_back(const open_medium& medium, const std::string& image, int source,
                     const char* source_name, const char* name, interrupt_check pending,
                     drive_error* error);
