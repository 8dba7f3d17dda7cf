// velmora --check: reads every diskette that velmora.cat names back and
// compares each file's size and SHA-256 with what was copied, writing
// nothing to any diskette. Images are read as they are; for a device or a
// directory drive each diskette is asked for on the terminal and known as
// catalogue_set.h tells. A diskette a later run cleared with D is checked
// against that run's lines alone.
#pragma once

#include <cstdio>

// Prints one line when the set is sound, or every file missing, changed
// or on another diskette than the catalogue says, every file the
// catalogue does not list and what of the catalogue was not read. Returns
// the status: 0 when all is well, 3 otherwise, 1 when there is no
// catalogue to go by.
int check_set(std::FILE* out);
