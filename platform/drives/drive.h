// The output drives A: (drive number 1) and B: (2). Each stands for what the
// environment variable VELMORA_DRIVE_A or VELMORA_DRIVE_B names:
//   a directory         a mounted medium, such as /media/floppy
//   a file or a device  a FAT image (disk.img) or a drive (/dev/fd0), read
//                       and written through mtools
//   a path with a field an image set, such as floppies/disk%02d.img: each
//                       new diskette is the next image that does not exist
//                       (made blank in the VELMORA_FORMAT format, 1440 when
//                       unset, once a file is copied onto it) or that is a
//                       regular file of that format holding no file,
//                       which no other run is filling
//   nothing             the image set velmora-a/disk%02d.img (velmora-b/...
//                       for B:) below the current directory
// The space query and the copy command reach the media only through here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drives/drive_types.h"

// Reads the drive's variable and VELMORA_FORMAT and starts the drive afresh
// (an image set at its first image). The other operations do this on first
// use; calling it again reads the environment again. False, with the
// reason, when the setting cannot be used.
bool drive_configure(int drive, std::string* error);

// A new diskette in the drive: an image set moves on to its next image
// that does not exist, or that is a regular file (no link, FIFO or
// device) of the set's format, holds no file and is not being filled by
// another run (so a run never adds to the images of another), unless the
// current image is still missing or this run made it and put no file on
// it, which is then used again. The image taken is locked until the next diskette. For every
// medium the names copied so far belong to the diskette before.
void drive_next_diskette(int drive);

// The medium's allocation figures, in full width. A missing image of an
// image set gives those of a blank image of the set's format, and is not
// made. An image file or a directory is locked from here (or from any
// first look at the diskette) to the next diskette: another run that has
// it is told as "in use by another run".
bool drive_space(int drive, drive_space_info* space, std::string* error);

// Copies the open regular file `source` (named source_name in messages)
// onto the current diskette as `name`. A file of that name on an image or
// a device the user named is replaced, as DOS COPY replaces it; on an
// image of a set, which held no file when the run took it, and on a
// directory, where it may be the only copy of an earlier run's file,
// never: the copy fails as drive_error_name_taken and the file is left
// (with "Delete files on diskette" the pass cleared the diskette before,
// so that nothing of an earlier run stands in the way). Nor one that this
// run put there: a diskette holds one file per name whatever the case of
// its letters, so a second "a.zip" fails as drive_error_name_taken before
// anything is written. A missing image of a set is made first. A target
// that is the source itself is refused. With `verify` the copy is flushed
// to the medium, read back and compared with the source. A copy that
// fails leaves no file of its own behind (a replaced file is gone, as
// with any copy that overwrites). `copied_bytes` is the size really
// copied: a source that changed its size meanwhile fails.
bool drive_copy_in(int drive, int source, const char* source_name, const char* name, bool verify,
                   uint64_t* copied_bytes, drive_error* error);
// Whether the drive's last copy that succeeded replaced a file, with that
// file's name on the medium and its size.
bool drive_copy_replaced(int drive, std::string* older_name, uint64_t* older_bytes);

// With short names only, a file whose name is not 8.3 goes onto the
// diskette under its 8.3 alias alone, with no long entries: the alias
// mtools would make, unique among the names on the diskette and those of
// the set (drive_set_names_held). Otherwise it keeps its own name, beside
// the alias mtools gives it on an image. An 8.3 name of mixed case goes
// onto an image in capitals then, elsewhere as it is.
void drive_set_short_names(bool short_only);
// The names, in any case, that the set's diskettes hold besides those this
// run copies, or that must stay free for them: an alias given with short
// names only takes none of them, so that a copy of every diskette into
// one directory keeps every file. Each name a copy gets, on any drive, is
// added to them.
void drive_set_names_held(const std::vector<std::string>& names);
// The name on the diskette of the file the last copy onto it put there:
// its name (its 8.3 name in capitals on an image) or its alias.
std::string drive_stored_name(int drive);

// Polled while a copy runs (between chunks, and while an mtools child
// works). Once it returns true the copy is abandoned, its partial file is
// removed and the error kind is drive_error_interrupted. Null: never.
void set_drive_interrupt_check(bool (*pending)());

// "A: (velmora-a/disk03.img)", for the user's messages.
std::string drive_describe(int drive);
// The directory, image or current image of the set the drive stands for
// (the setting as written when it cannot be used).
std::string drive_medium_path(int drive);
// The figures of an empty diskette of a format (360 ... 2880), as a new
// image of that format has them. False for a format there is no such.
bool drive_format_space(int format_kb, drive_space_info* space);
// The figures of an empty diskette of the drive, where every diskette it
// can get is known to be alike: an image set, whose new images are all of
// its format. False for a directory, an image or a device, where a larger
// diskette may come.
bool drive_empty_space(int drive, drive_space_info* space);
// What the drive's single image or device holds when empty, read from its
// boot sector without writing anything. False for an image set or a
// directory, and for a medium that cannot be read, with the reason.
bool drive_medium_capacity(int drive, drive_space_info* space, std::string* error);
// The format new images of the drive get (VELMORA_FORMAT); 0 when the
// setting cannot be used.
int drive_format_kb(int drive);

// Whether the drive's setting can be used at all (a wrong VELMORA_FORMAT,
// a path that is no medium: no diskette will help).
bool drive_usable(int drive);
// The first and the last image of the set that the run passed over
// because they hold files already; false when it passed none.
bool drive_passed_images(int drive, std::string* first, std::string* last);
// The images of the set passed over for another reason (a link, a FIFO,
// another run filling it) since the last call: each is given once.
std::vector<drive_passed_image> drive_take_refused_images(int drive);
// The drive's setting as written (or the default), e.g. "velmora-a/disk%02d.img".
std::string drive_setting_text(int drive);
// medium_image for a drive whose setting cannot be used.
drive_medium drive_medium_kind(int drive);

// Whether a run would refuse the drive whatever diskette comes: a setting
// that cannot be used (a FIFO, a character device, a wrong format) or a
// directory that is the current directory. True with why.
bool drive_refused(int drive, std::string* why);

// Whether a person changes the drive's diskettes: a directory (a mounted
// medium) or a block device. An image set changes its own, and a single
// image is one diskette.
bool drive_changed_by_hand(int drive);

// The label (empty when none) and the serial number ("1A2B-3C4D") of the
// diskette in the drive, as its boot sector and root give them; both
// empty for a directory drive, which has neither. False when the medium
// cannot be read.
bool drive_volume(int drive, std::string* label, std::string* serial);

// Options of a run that change what a diskette is before it is filled.
//
// An image set takes an image that holds files too, instead of passing
// over it, once the run is to delete a diskette's files first.
void drive_take_filled_images(int drive, bool take);
// What the diskette in the drive holds (see drive_contents). An image of
// the set that is not made yet holds nothing. False when it cannot be
// read.
bool drive_contents_of(int drive, drive_contents* contents, std::string* error);
// The names at the top of the diskette in the drive, in capitals (on a
// FAT medium its long names and aliases both). An image of the set that is
// not made yet holds none. False when they cannot be read.
bool drive_names_held(int drive, std::vector<std::string>* names, std::string* error);
// Deletes every file and directory of an image or device, leaving its
// volume label, or the regular files at the top of a directory drive.
// Nothing is deleted, and the answer is false with why, where
// drive_delete_refused says so.
bool drive_delete_files(int drive, const std::vector<file_identity>& keep, std::string* error);
// Whether the files of the diskette in the drive must stay, with why: the
// medium, or a file that would go, is among `keep` (the files to copy and
// the directories they are in), or the image has another name besides
// (a hard link: what it holds is someone's under that name too).
bool drive_delete_refused(int drive, const std::vector<file_identity>& keep, std::string* why);
// The directory a directory drive leads to, as the system resolves it
// (links, "." and ".." followed), for the user to see before its files
// are deleted; the setting's path where it cannot be resolved, and empty
// for any other medium.
std::string drive_resolved_directory(int drive);
// Whether the drive's diskettes take a volume label: a directory does not.
bool drive_takes_label(int drive);
// Writes the volume label (at most 11 characters that a label allows) on
// the current diskette; an image of the set that is not made yet gets it
// when it is formatted.
bool drive_write_label(int drive, const std::string& label, std::string* error);
// The label written on the current diskette by this run; empty when none.
std::string drive_label_written(int drive);
// Reads the copy `name` of the current diskette back from the medium and
// compares it byte for byte with the open source, from its start.
bool drive_read_back(int drive, int source, const char* source_name, const char* name,
                     drive_error* error);
// Whether `name`, the last part of a path, is one the drives give their
// temporary files: a copy's on a directory drive, or a new image's of the
// set of drive A: or B: while it is formatted. Such a file is no file of
// the user's.
bool drive_temporary_name(const std::string& name);
// The device and inode of what the path leads to (a link is followed).
bool path_identity(const std::string& path, file_identity* id);
