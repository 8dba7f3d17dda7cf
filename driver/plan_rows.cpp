/*
 * Prints one diskette's share of the plan as tab-separated rows and works out beforehand the
 * aliases its long names will get. print_plan_rows calls predicted_aliases and then walks
 * copy_list in the same order, so the two passes meet by position k. When a set of names is handed
 * on, each call adds to it, so diskettes sharing one set must be given in the order they are
 * copied.
 */
#include "driver/plan_rows.h"

#include <set>

#include "driver/catalogue.h"
#include "driver/file_names.h"
#include "fitting/func.h"
#include "platform/dos/long_names.h"

namespace {

const char row_head[] = "diskette\tlabel\tpath\tname\talias\tsize\tclusters\tentries\n";

// Changes only the bytes a to z, whatever the locale; digits, signs and bytes above ASCII pass
// through as they are.
std::string ascii_capitals(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// The name the copy gets there, as the catalogue's writer is given it:
// on a FAT medium an 8.3 name's capitals or a long name's alias; on a
// directory the name as found, or with short names only its alias.
std::string stored_name(const FILE_INFO& file, const FILE_ORIGIN& origin,
                        const std::string& alias, bool short_only, bool fat) {
    bool long_name = origin.long_name[0] != '\0';
    if (fat)
        return long_name ? alias : ascii_capitals(file.filename);
    return long_name && short_only ? alias : own_name(file, origin);
}

}  // namespace

void print_plan_rows_head(std::FILE* out) {
    std::fputs(row_head, out);
}

void print_plan_rows(std::FILE* out, int number, const std::string& label, const int16* copy_list,
                     const int16* file_index, const FILE_INFO* filelist,
                     const FILE_ORIGIN* file_origin, int16* misc_data, bool fat,
                     std::set<std::string>* set_names) {
    bool short_only = misc_data[short_names] != 0;
    // Without short names the caller's set is neither consulted nor added to.
    std::vector<std::string> aliases = predicted_aliases(copy_list, file_index, filelist,
                                                         file_origin, short_only ? set_names : nullptr);
    for (int k = 1; k <= copy_list[0]; ++k) {
        // copy_list[0] is the count and the files start at 1. Each value is a place in file_index,
        // whose entry indexes filelist and file_origin alike.
        int16 entry = file_index[copy_list[k]];
        const FILE_INFO& file = filelist[entry];
        const FILE_ORIGIN& origin = file_origin[entry];
        std::string path, name, alias;
        catalogue_file_names(&file, &origin,
                             stored_name(file, origin, aliases[static_cast<size_t>(k)],
                                         short_only, fat),
                             short_only, &path, &name, &alias);
        std::fprintf(out, "%d\t%s\t%s\t%s\t%s\t%ld\t%d\t%d\n", number,
                     catalogue_field(label).c_str(), catalogue_field(path).c_str(),
                     catalogue_field(name).c_str(), catalogue_field(alias).c_str(),
                     static_cast<long>(file.filesize), real_clusters(file.clusters, misc_data),
                     origin.root_entries);
    }
}

std::vector<std::string> predicted_aliases(const int16* copy_list, const int16* file_index,
                                           const FILE_INFO* filelist,
                                           const FILE_ORIGIN* file_origin,
                                           std::set<std::string>* set_names) {
    std::set<std::string> diskette_names;
    std::set<std::string>& taken = set_names ? *set_names : diskette_names;
    // One element more than there are files, so that k serves as index unshifted: 3 files give 4
    // strings, and aliases[0] stays empty.
    std::vector<std::string> aliases(static_cast<size_t>(copy_list[0]) + 1);
    for (int k = 1; k <= copy_list[0]; ++k) {
        int16 entry = file_index[copy_list[k]];
        std::string name = own_name(filelist[entry], file_origin[entry]);
        // For a long name the alias replaces it in name too, so the alias is what is marked as
        // taken below. Files are handled in copying order because each alias depends on those
        // given before it.
        if (file_origin[entry].long_name[0] != '\0')
            name = aliases[static_cast<size_t>(k)] = short_alias(
                name, [&](const std::string& alias) { return taken.count(folded_name(alias)) > 0; });
        taken.insert(folded_name(name));
    }
    return aliases;
}
