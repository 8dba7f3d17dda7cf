// A drive's setting by lifetime, for platform/drives/drive.cpp only: what
// the user set (the same from one configuring to the next), the diskette
// in the drive (from the first look at it to the next diskette), and
// what this run did with the drive over all its diskettes. Each function
// takes the parts it needs; drive_setting keeps the three of one drive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/drives/drive_media.h"
#include "platform/drives/drive_types.h"
#include "platform/drives/image_pattern.h"

// The drive as the user set it: read from its variable (or the default)
// when it is configured, and the same until it is configured again.
struct drive_as_set {
    bool configured;
    bool usable;
    std::string error;   // why the setting cannot be used
    std::string text;    // the setting as the user wrote it (or the default)
    drive_medium medium;
    std::string path;    // the directory or image
    image_pattern pattern;
    int format_kb;
};

// The diskette in the drive, from the first look at it to the next
// diskette: which it is, how it is held, and what this run did to it.
struct diskette_in_drive {
    int number;          // image set: current image, 0 before the first
    // Open, and an image file or a directory locked, from the first look
    // at the current diskette to the next diskette.
    open_medium opened;
    bool missing;        // image set: the current image is not there yet
    // ... and the serial number it will be made with, once one is asked for.
    bool serial_chosen;
    uint32_t serial;
    bool created;        // image set: this run made the current image
    std::string label;   // the volume label given the current diskette
    // What this run put on the diskette in the drive, in capitals: FAT
    // folds case, so "a.zip" would replace "A.ZIP" there. The aliases of
    // long names too: an 8.3 name equal to one would replace that file.
    std::vector<std::string> names_copied;
    std::string stored_name;  // of the last file copied
    replaced_file last_replaced;  // what the last copy replaced
};

// What this run did with the drive over all its diskettes: the images of
// a set it passed over, and whether it takes one that holds files.
struct drive_run {
    int first_passed;    // image set: the images passed over because they
    int last_passed;     // hold files already, 0 when none was
    // Image set: images passed over for another reason, not told yet.
    std::vector<drive_passed_image> refused;
    bool take_filled;    // image set: an image that holds files is taken too
};

struct drive_setting {
    drive_as_set as_set;
    diskette_in_drive diskette;
    drive_run run;
};
