/*
 * Both jobs here compare files by one folded key, so they agree on which names clash. name_classes
 * counts the files of each key before it numbers the shared ones. hide_name_twins zeroes
 * file_index entries, the same mark that copied files carry, so only its record lets
 * put_back_twins restore them.
 */
#include "fitting/diskette_names.h"

#include <map>
#include <set>

#include "driver/file_names.h"
#include "platform/dos/long_names.h"

std::string diskette_name_key(const FILE_INFO& file, const FILE_ORIGIN& origin) {
    return folded_name(own_name(file, origin));
}

int name_classes(const int16* file_index, const FILE_INFO* filelist,
                 const FILE_ORIGIN* file_origin, int16 top, int16* class_of) {
    std::map<std::string, int> files_of_key;
    for (int p = 1; p <= top; ++p)
        if (file_index[p] != 0)
            files_of_key[diskette_name_key(filelist[file_index[p]],
                                           file_origin[file_index[p]])] += 1;
    std::map<std::string, int16> number_of_key;
    int most = 0;
    for (int p = 1; p <= top; ++p) {
        class_of[p] = 0;
        if (file_index[p] == 0)
            continue;
        std::string key = diskette_name_key(filelist[file_index[p]], file_origin[file_index[p]]);
        int files = files_of_key[key];
        // Taken before single files are skipped: 1 when all keys differ, 0 when no file remains.
        most = files > most ? files : most;
        if (files < 2)
            continue;
        // A key seen before keeps its number: keys A, B, A, C, B give classes 1, 2, 1, 0, 2.
        auto found = number_of_key.emplace(key, static_cast<int16>(number_of_key.size() + 1));
        class_of[p] = found.first->second;
    }
    return most;
}

void hide_name_twins(int16* file_index, const FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                     int16 top, hidden_twins* hidden) {
    std::set<std::string> offered;
    hidden->count = 0;
    // Going down from top, the first file of a key is its highest position and stays.
    for (int16 p = top; p >= 1; --p) {
        int16 entry = file_index[p];
        if (entry == 0 ||
            offered.insert(diskette_name_key(filelist[entry], file_origin[entry])).second)
            continue;
        hidden->position[hidden->count] = p;
        hidden->entry[hidden->count] = entry;
        ++hidden->count;
        file_index[p] = 0;
    }
}

void put_back_twins(int16* file_index, const hidden_twins& hidden) {
    // Positions in the record are distinct, so the order of restoring does not matter.
    for (int i = 0; i < hidden.count; ++i)
        file_index[hidden.position[i]] = hidden.entry[i];
}
