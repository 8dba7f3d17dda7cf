#include "driver/resume.h"

#include <cstdlib>

#include "driver/diskette_pass.h"
#include "driver/file_names.h"
#include "platform/dos/dos_pattern.h"
#include "platform/dos/text_file.h"
#include "platform/dos/visible_text.h"

namespace {

const char log_name[] = "velmora.out";
// Far more than the lines of a thousand runs; a log beyond it is read up
// to here, and the user is told.
constexpr size_t log_read_max = 16 * 1024 * 1024;

// "NAME - SIZE" as the copy step writes it, the size after the last
// " - " (a name may hold one); separators, the empty lines and anything
// else are no file lines.
bool file_line(const std::string& line, logged_file* file) {
    size_t dash = line.rfind(" - ");
    if (dash == std::string::npos || dash == 0 || dash + 3 >= line.size() || dash + 3 + 10 < line.size())
        return false;
    std::string digits = line.substr(dash + 3);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long long size = std::strtoll(digits.c_str(), nullptr, 10);
    if (size > INT32_MAX)
        return false;
    *file = {line.substr(0, dash), static_cast<int32>(size)};
    return true;
}

// The catalogue's latest line for the file as it is now: the same path,
// size and time of last change. A file rewritten since, even at the same
// size, has another time and is no longer the file that was copied.
const catalogue_line* copied_as(const catalogue& listed, const FILE_INFO& file,
                                const FILE_ORIGIN& origin) {
    std::string path = listed_name(file, origin);
    std::string mtime = utc_time(origin.mtime_seconds, origin.mtime_nanoseconds, true);
    for (size_t i = listed.lines.size(); i-- > 0;) {
        const catalogue_line& line = listed.lines[i];
        if (line.path == path && line.size == file.filesize && line.mtime == mtime)
            return &line;
    }
    return nullptr;
}

// The file's own name, or a long name with the alias it got under short
// names only ("NAME as ALIAS").
bool named_in_log(const std::string& logged, const FILE_INFO& file, const FILE_ORIGIN& origin) {
    std::string name = own_name(file, origin);
    if (logged == name)
        return true;
    std::string as = name + " as ";
    return origin.long_name[0] != '\0' && logged.size() > as.size() && logged.rfind(as, 0) == 0 &&
           dos_name_valid(logged.c_str() + as.size());
}

bool logged_as(const std::vector<logged_file>& logged, const FILE_INFO& file,
               const FILE_ORIGIN& origin) {
    for (const auto& earlier : logged)
        if (earlier.size == file.filesize && named_in_log(earlier.name, file, origin))
            return true;
    return false;
}

// Why a file counts as copied, in the words of the plan and the report.
bool copied_before(const earlier_run& earlier, const FILE_INFO& file, const FILE_ORIGIN& origin,
                   std::string* told) {
    std::string path = listed_name(file, origin);
    if (!earlier.from_catalogue) {
        *told = path + ": in velmora.out, by name and size";
        return logged_as(earlier.logged, file, origin);
    }
    const catalogue_line* line = copied_as(earlier.listed, file, origin);
    if (!line)
        return false;
    *told = path + ": on diskette " + std::to_string(line->diskette) + " (" + line->target +
            "), copied " + line->run.substr(0, 10);
    return true;
}

}  // namespace

bool read_earlier_log(std::vector<logged_file>* logged, std::vector<std::string>* notes,
                      std::string* why) {
    std::string text, error;
    bool cut = false, missing = false;
    if (!text_read_whole(log_name, log_read_max, &text, &cut, &missing, &error)) {
        *why = missing ? "--resume needs velmora.cat or velmora.out, the catalogue or the log "
                         "of the earlier run (made with tracking on, option T); there is "
                         "neither here"
                       : "--resume cannot read velmora.out: " + error;
        return false;
    }
    if (cut)
        notes->push_back("velmora.out is longer than 16 MiB: only its first 16 MiB were read");
    logged->clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        logged_file file;
        if (file_line(line, &file))
            logged->push_back(file);
        start = end + 1;
    }
    return true;
}

bool read_earlier_run(earlier_run* earlier, std::string* why) {
    *earlier = earlier_run{};
    std::string problem;
    catalogue_found found = catalogue_read(&earlier->listed, &problem);
    if (found == catalogue_refused) {
        *why = "--resume: " + problem;
        return false;
    }
    if (found == catalogue_read_well) {
        earlier->from_catalogue = true;
        earlier->notes = catalogue_warnings(earlier->listed);
        if (!earlier->listed.lines.empty())
            earlier->last_diskette = earlier->listed.lines.back().diskette;
        return true;
    }
    earlier->notes.push_back("There is no velmora.cat: --resume goes by velmora.out, by the "
                             "files' names and sizes only");
    return read_earlier_log(&earlier->logged, &earlier->notes, why);
}

int16 mark_copied_earlier(const earlier_run& earlier, const FILE_INFO* filelist,
                          const FILE_ORIGIN* file_origin, int16* file_index, int16* misc_data,
                          int16 total_files, std::vector<std::string>* told) {
    int16 marked = 0;
    for (int p = 1; p <= total_files; ++p) {
        int16 entry = file_index[p];
        std::string line;
        if (entry == 0 || !copied_before(earlier, filelist[entry], file_origin[entry], &line))
            continue;
        file_index[p] = 0;
        ++marked;
        if (told)
            told->push_back(line);
    }
    misc_data[files_left] = count_files_left(file_index, total_files);
    advance_low_position(misc_data, file_index, total_files);
    return marked;
}
