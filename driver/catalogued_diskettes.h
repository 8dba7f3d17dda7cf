// Which diskettes hold files the catalogue velmora.cat lists as copied:
// D clears none of them, and a run with D passes over such an image of a
// set, so that the set being resumed, and a file that E moved onto one of
// its diskettes, is never lost.
#pragma once

#include <string>
#include <vector>

#include "driver/catalogue.h"

// The lines still in force: of the lines of one path, only the last
// written, since a later copy of a file stands for the earlier ones; and
// none that a later "#cleared" line of its diskette undoes.
std::vector<catalogue_line> lines_in_force(const catalogue& read);

// How many of `lines` are of the diskette (its target as the drive names
// it and its serial number, both as the catalogue writes them) and name a
// file it holds: `names` are the names at its top, in capitals.
int listed_files_held(const std::vector<catalogue_line>& lines, const std::string& target,
                      const std::string& serial, const std::vector<std::string>& names);
