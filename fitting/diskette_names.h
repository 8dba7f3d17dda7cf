// Names that may not share a diskette. A diskette's root is one directory,
// and FAT compares its names without case, so files of one name in two
// folders of the specs, or of names that differ in case alone, each need a
// diskette of their own.
#pragma once

#include <string>

#include "driver/state.h"

// What two files compare by: equal keys may not share a diskette.
std::string diskette_name_key(const FILE_INFO& file, const FILE_ORIGIN& origin);

// By position, 1 to top, of the remaining files (file_index entries not
// 0): a class above 0 shared by the files of one key, 0 for a file whose
// key no other remaining file has. Positions copied get 0. Returns the
// most files of one key: no grouping needs fewer diskettes.
int name_classes(const int16* file_index, const FILE_INFO* filelist,
                 const FILE_ORIGIN* file_origin, int16 top, int16* class_of);

// Of the remaining files of one key, one alone is offered to a diskette,
// the one at the highest position (the largest): the others are taken out
// of file_index until put back. `hidden` keeps position and entry of each.
struct hidden_twins {
    int count;
    int16 position[table_size];
    int16 entry[table_size];
};
void hide_name_twins(int16* file_index, const FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                     int16 top, hidden_twins* hidden);
void put_back_twins(int16* file_index, const hidden_twins& hidden);
