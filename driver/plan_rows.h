// The plan as a program reads it (--plan --tsv): a head line of column
// names, then one tab-separated line per file, each field escaped as the
// catalogue's are (\t, \n, \\, \xNN), so that a script can join the plan
// with the velmora.cat of the run that follows it:
//   diskette label path name alias size clusters entries
// `name` and `alias` are what the catalogue's columns of that name will
// say: the name on the diskette and its 8.3 name there.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "driver/state.h"

void print_plan_rows_head(std::FILE* out);

// The files of copy_list on diskette `number`, labelled `label` (empty for
// none), of the figures in misc_data. `fat`: the drive writes a FAT
// medium, where an 8.3 name's alias is its capitals and a long name gets
// an alias; otherwise it is a directory, where a name stays as it is.
// `set_names` as for predicted_aliases, used with short names only.
void print_plan_rows(std::FILE* out, int number, const std::string& label, const int16* copy_list,
                     const int16* file_index, const FILE_INFO* filelist,
                     const FILE_ORIGIN* file_origin, int16* misc_data, bool fat,
                     std::set<std::string>* set_names);

// The aliases a run gives the long names of copy_list, in the order it
// copies them, onto an empty diskette; "" for a name that is 8.3. Entry k
// is the k-th file's. `set_names`, in capitals, are the names of the set
// that no alias takes (with short names only, see names_of_the_set); the
// names of the diskette are added to them. Null: the diskette's own
// names alone, as mtools goes by.
std::vector<std::string> predicted_aliases(const int16* copy_list, const int16* file_index,
                                           const FILE_INFO* filelist,
                                           const FILE_ORIGIN* file_origin,
                                           std::set<std::string>* set_names);
