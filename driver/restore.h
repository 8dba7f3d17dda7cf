// velmora --restore DIR: brings the files of a set back from its diskettes
// into DIR, by what velmora.cat says of each: its path as listed (with
// its spec's directory part), its real name, its time of last change, and
// the SHA-256 its bytes are checked against before the file takes its
// name. Each path's newest copy is gone by, and where it fails an older
// copy of the same bytes; a diskette that D cleared since is not. Images are read as they are; a device's or a directory
// drive's diskettes are asked for on the terminal and known as
// catalogue_set.h tells. No existing file in DIR is replaced.
#pragma once

#include <cstdio>

struct restore_request {
    const char* into;   // DIR
    bool dry_run;       // say what would be done; touch no drive, write nothing
    bool in_place;      // DIR may be a directory the set came from
};

// Prints what came back, or with dry_run what would, and every file that
// did not or would not, with why. Returns 0 when every file of the set is
// in DIR as the catalogue lists it, 3 otherwise, and 1, with why on
// standard error, when there is no catalogue to go by or DIR will not do.
int restore_set(const restore_request& request, std::FILE* out);
