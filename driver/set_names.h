// The names a set of diskettes holds, which an alias given with short
// names only must not take: aliases are unique on their own diskette
// only, so that a copy of every diskette of a set into one directory would
// keep one file of each alias and silently lose the others.
#pragma once

#include <string>
#include <vector>

#include "driver/resume.h"
#include "driver/state.h"

// The names of every file velmora.cat lists (its 8.3 name or alias there),
// when the run goes on with an earlier one from it (`resumed`, null for a
// run that begins a set), and the 8.3 names of the files listed for this
// run, which a later diskette may get: an alias given earlier would take
// one of them.
std::vector<std::string> names_of_the_set(const earlier_run* resumed, const FILE_INFO* filelist,
                                          const FILE_ORIGIN* file_origin, int16 total_files);
