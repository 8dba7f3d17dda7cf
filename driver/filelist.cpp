#include "driver/filelist.h"

#include <cerrno>
#include <cstring>

#include "driver/own_files.h"
#include "platform/dos/dirsearch.h"
#include "platform/dos/long_names.h"
#include "platform/drives/drive.h"

namespace {

constexpr int cwd_text_max = 80;  // the directory and its NUL; a "/" and a spec fit behind it
constexpr int16 units_max = 32767;

bool is_separator(char ch) {
    return ch == '/' || ch == '\\';
}

}  // namespace

void join_search_path(char* search_path, const char* cwd_path, const char* spec) {
    int out = 0;
    auto put = [&](char ch) {
        if (out < path_buffer_size - 1)
            search_path[out++] = ch;
    };
    for (const char* c = cwd_path; *c; ++c)
        put(*c);
    bool separator_due = out > 0 && search_path[out - 1] != '/';
    for (int i = 0; i < file_spec_size - 1 && spec[i]; ++i) {
        if (is_separator(spec[i])) {
            separator_due = out > 0 && search_path[out - 1] != '/';
            continue;
        }
        if (separator_due)
            put('/');
        separator_due = false;
        put(spec[i]);
    }
    if (separator_due)
        put('/');
    search_path[out] = '\0';
}

namespace {

int16 size_in_units(int32 filesize, int16 unit_size) {
    int16 units = static_cast<int16>(filesize / unit_size);
    if (filesize % unit_size != 0)
        ++units;
    return units;
}

// A directory that is not there is a spec that matches nothing, which is
// no error; one that is there and cannot be read is worth telling.
void note_search_error(const ffblk* block, int16 spec_number, list_report* report) {
    if (block->ff_error == 0 || block->ff_error == ENOENT || block->ff_error == ENOTDIR ||
        report->unreadable)
        return;
    report->unreadable = true;
    report->unreadable_spec = spec_number;
    report->unreadable_reason = std::strerror(block->ff_error);
}

constexpr size_t passed_names_kept = 500;

void note_passed(list_report* report, const std::string& directory, const char* name,
                 const char* reason) {
    if (report->passed_names.size() >= passed_names_kept)
        return;
    report->passed_names.push_back(directory.empty() ? name : directory + "/" + name);
    report->passed_reasons.push_back(reason);
}

// Only the files of the specs before count: within one spec every match
// is a name of its own, and a link beside the file it leads to is copied
// under both names, as cp copies both.
bool listed_already(const FILE_ORIGIN* file_origin, int16 earlier_files, const ffblk* block) {
    for (int16 e = 1; e <= earlier_files; ++e)
        if (file_origin[e].device == block->ff_device && file_origin[e].inode == block->ff_inode)
            return true;
    return false;
}

const char* found_name(const ffblk& block) {
    return block.ff_long_name.empty() ? block.ff_name : block.ff_long_name.c_str();
}

void record(const ffblk* block, const char* directory, int16 unit_size, bool short_only,
            FILE_INFO* entry, FILE_ORIGIN* origin) {
    std::memcpy(entry->filename, block->ff_name, sizeof entry->filename);
    entry->filesize = block->ff_fsize;
    entry->clusters = size_in_units(block->ff_fsize, unit_size);
    std::memcpy(origin->directory, directory, sizeof origin->directory);
    origin->device = block->ff_device;
    origin->inode = block->ff_inode;
    origin->mtime_seconds = block->ff_mtime_seconds;
    origin->mtime_nanoseconds = block->ff_mtime_nanoseconds;
    origin->ctime_seconds = block->ff_ctime_seconds;
    origin->ctime_nanoseconds = block->ff_ctime_nanoseconds;
    // A name the search took has at most 255 UTF-16 characters, which fit.
    std::strncpy(origin->long_name, block->ff_long_name.c_str(), sizeof origin->long_name - 1);
    origin->long_name[sizeof origin->long_name - 1] = '\0';
    // An 8.3 name of mixed case keeps it in a long entry, but with short
    // names only, where it goes on in capitals alone.
    bool has_long_entries = !block->ff_long_name.empty() || mixed_case_name(block->ff_name);
    origin->root_entries = static_cast<int16>(
        short_only || !has_long_entries ? 1 : long_name_entries(found_name(*block)));
}

// With short names only, a name of bytes that are not UTF-8 goes on under
// its alias, which is ASCII: the search finds it.
int search_attribute(bool short_only) {
    return short_only ? ordinary_files | names_of_any_bytes : ordinary_files;
}

// The file is recorded as the list would record it, so that it is asked
// of as the list will name it.
bool was_copied_before(const ffblk& block, const char* directory, const int16* misc_data,
                       const copied_test& copied_before) {
    static FILE_INFO file;
    static FILE_ORIGIN origin;
    record(&block, directory, misc_data[unit_bytes], misc_data[short_names] != 0, &file, &origin);
    return copied_before(file, origin);
}

// Every match of one spec, appended behind the files found so far.
void search_spec(const char* search_path, int16 spec_number, const char* directory,
                 FILE_INFO* filelist, FILE_ORIGIN* file_origin, const int16* misc_data,
                 int16* total_files, list_report* report, const copied_test& copied_before) {
    int16 unit_size = misc_data[unit_bytes];
    ffblk block;
    int32 largest = static_cast<int32>(units_max) * unit_size;
    int attribute = search_attribute(misc_data[short_names] != 0);
    int16 done = static_cast<int16>(findfirst(search_path, &block, attribute));
    int16 earlier_files = *total_files;
    report->invalid_names += block.ff_skipped_names;
    for (size_t i = 0; i < block.ff_skipped.size(); ++i)
        note_passed(report, directory, block.ff_skipped[i].c_str(),
                    ("its name " + block.ff_skipped_reasons[i]).c_str());
    note_search_error(&block, spec_number, report);
    while (done == 0) {
        if (listed_already(file_origin, earlier_files, &block)) {
            // the same file through another spec: it is on the list
        } else if (drive_temporary_name(found_name(block))) {
            // a copy or an image that a run is making, or one a killed
            // run left: never the user's file
        } else if (block.ff_fsize > largest) {
            ++report->too_large;
            note_passed(report, directory, found_name(block), "too large for any diskette");
        } else if (copied_before && was_copied_before(block, directory, misc_data,
                                                      copied_before)) {
            // an earlier run's copy of it stands: --resume goes on without it
        } else if (*total_files >= max_files) {
            ++report->over_limit;
            note_passed(report, directory, found_name(block), "past the 255th file");
        } else {
            ++*total_files;
            record(&block, directory, unit_size, misc_data[short_names] != 0,
                   &filelist[*total_files], &file_origin[*total_files]);
        }
        done = static_cast<int16>(findnext(&block));
    }
}

// A copy takes its files from the current directory and below only, so a
// spec with a ".." part would list files that no copy could take.
bool reaches_outside(const char* spec) {
    size_t length = strnlen(spec, file_spec_size - 1);
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && !is_separator(spec[i]))
            continue;
        if (i - start == 2 && spec[start] == '.' && spec[start + 1] == '.')
            return true;
        start = i + 1;
    }
    return false;
}

// An exchange sort by ascending bytes with file_index[0] as the exchange
// slot. It is not stable, and the order of equal sizes it leaves decides
// which of them a diskette gets first, so it stays exactly this sort.
void order_by_size(const FILE_INFO* filelist, int16* file_index, int16 total_files) {
    for (int16 i = 1; i < total_files; ++i)
        for (int16 j = static_cast<int16>(i + 1); j <= total_files; ++j)
            if (filelist[file_index[i]].filesize > filelist[file_index[j]].filesize) {
                file_index[0] = file_index[i];
                file_index[i] = file_index[j];
                file_index[j] = file_index[0];
            }
}

}  // namespace

bool relist_file(FILE_INFO* file, FILE_ORIGIN* origin, int16 unit_size, bool short_only) {
    std::string name = origin->long_name[0] != '\0' ? origin->long_name : file->filename;
    std::string path = origin->directory[0] == '\0' ? name : origin->directory + ("/" + name);
    ffblk block;
    // The pattern matches twins in other cases of its letters too.
    for (int done = findfirst(path.c_str(), &block, search_attribute(short_only)); done == 0;
         done = findnext(&block)) {
        if (found_name(block) != name)
            continue;
        char directory[file_spec_size];
        std::memcpy(directory, origin->directory, sizeof directory);
        record(&block, directory, unit_size, short_only, file, origin);
        return true;
    }
    return false;
}

void spec_directory(const char* spec, char* directory) {
    char relative[path_buffer_size];
    join_search_path(relative, "", spec);
    char* last = std::strrchr(relative, '/');
    size_t length = last ? static_cast<size_t>(last - relative) : 0;
    if (length >= file_spec_size)
        length = file_spec_size - 1;
    std::memcpy(directory, relative, length);
    directory[length] = '\0';
}

void build_file_list(file_spec_entry* file_spec, FILE_INFO* filelist, FILE_ORIGIN* file_origin,
                     int16* file_index, int16* copy_list, int16* misc_data, int16* total_files,
                     list_report* report, const copied_test& copied_before) {
    char cwd_path[path_buffer_size] = "";
    char search_path[path_buffer_size];
    *report = list_report{};

    // A directory too long for the buffer leaves it empty, and the specs
    // are then searched relative to the current directory.
    get_current_dir(cwd_path, cwd_text_max);

    *total_files = 0;
    int16 k = 0;
    do {
        char directory[file_spec_size];
        join_search_path(search_path, cwd_path, file_spec[k]);
        spec_directory(file_spec[k], directory);
        if (reaches_outside(file_spec[k]))
            report->outside_specs.emplace_back(file_spec[k],
                                               strnlen(file_spec[k], file_spec_size - 1));
        else
            search_spec(search_path, k, directory, filelist, file_origin, misc_data, total_files,
                        report, copied_before);
        ++k;
    } while (k < file_spec_count_max && file_spec[k][0] != '\0');

    mark_own_files(file_origin, *total_files);
    for (int16 p = 0; p <= *total_files; ++p)
        file_index[p] = p;
    order_by_size(filelist, file_index, *total_files);

    misc_data[files_left] = *total_files;
    misc_data[slack_clusters] = 0;
    misc_data[scan_position] = *total_files;
    misc_data[low_position] = 1;
    file_index[0] = *total_files;
    copy_list[0] = 0;
}
