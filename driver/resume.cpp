#include "driver/resume.h"

#include "driver/diskette_pass.h"
#include "driver/file_names.h"
#include "platform/dos/text_file.h"
#include "platform/dos/visible_text.h"

namespace {

// Far more than the lines of a thousand runs; a log beyond it is read up
// to here, and the user is told.
constexpr size_t log_read_max = 16 * 1024 * 1024;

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

bool logged_as(const std::vector<logged_file>& logged, const FILE_INFO& file,
               const FILE_ORIGIN& origin) {
    for (const auto& earlier : logged)
        if (earlier.size == file.filesize &&
            log_names(earlier.name, own_name(file, origin), origin.long_name[0] != '\0'))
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
    if (!text_read_whole(log_file_name, log_read_max, &text, &cut, &missing, &error)) {
        *why = missing ? "--resume needs velmora.cat or velmora.out, the catalogue or the log "
                         "of the earlier run (made with tracking on, option T); there is "
                         "neither here"
                       : "--resume cannot read velmora.out: " + error;
        return false;
    }
    if (cut) {
        notes->push_back("velmora.out is longer than 16 MiB: only its first 16 MiB were read");
        // What follows the last line end read is a piece of a line, whose
        // name or size may be another file's.
        text.erase(text.rfind('\n') + 1);
    }
    *logged = log_files(text);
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
        std::string origin = catalogue_origin_note(earlier->listed);
        if (!origin.empty())
            earlier->notes.insert(earlier->notes.begin(), origin);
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
    return drop_files(file_index, misc_data, total_files, [&](int16 entry) {
        std::string line;
        if (!copied_before(earlier, filelist[entry], file_origin[entry], &line))
            return false;
        if (told)
            told->push_back(line);
        return true;
    });
}
