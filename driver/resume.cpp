/*
 * Tells whether a file was already copied by an earlier run and whether that copy can still be
 * counted on. read_earlier_run must come first: it loads the catalogue and judges each of its
 * lines by the diskette that holds it, or falls back on the log when there is no catalogue.
 * copied_earlier then answers for one file at a time from what was gathered. The judgements lie in
 * earlier->standing, matched to listed.lines by index, so the lines must not be reordered, added
 * to or removed in between.
 */
#include "driver/resume.h"

#include <cstdint>
#include <functional>
#include <map>

#include "driver/catalogue_set.h"
#include "driver/file_names.h"
#include "platform/dos/long_names.h"
#include "platform/dos/text_file.h"
#include "platform/dos/visible_text.h"
#include "platform/drives/medium_files.h"

namespace {

// Far more than the lines of a thousand runs; a log beyond it is read up
// to here, and the user is told.
constexpr size_t log_read_max = 16 * 1024 * 1024;

// The catalogue's lines for the file as it is now, the latest first: the
// same path, size and time of last change. A file rewritten since, even
// at the same size, has another time and is no longer the file that was
// copied.
std::vector<size_t> lines_of(const catalogue& listed, const FILE_INFO& file,
                             const FILE_ORIGIN& origin) {
    std::string path = listed_name(file, origin);
    // Compared below as text, so this must be written exactly as the catalogue's mtime column is,
    // fractions included; any difference in form would make every file look changed.
    std::string mtime = utc_time(origin.mtime_seconds, origin.mtime_nanoseconds, true);
    std::vector<size_t> found;
    // The index is tested before it is lowered, so an unsigned i never wraps in the body: 3 lines
    // are visited as 2, 1, 0, and an empty catalogue not at all.
    for (size_t i = listed.lines.size(); i-- > 0;) {
        const catalogue_line& line = listed.lines[i];
        if (line.path == path && line.size == file.filesize && line.mtime == mtime)
            found.push_back(i);
    }
    return found;
}

// Only name and size are compared here, so a file rewritten at the same size still counts as
// copied.
bool logged_as(const std::vector<logged_file>& logged, const FILE_INFO& file,
               const FILE_ORIGIN& origin) {
    for (const auto& earlier : logged)
        if (earlier.size == file.filesize &&
            log_names(earlier.name, own_name(file, origin), origin.long_name[0] != '\0'))
            return true;
    return false;
}

// An empty first name matches nothing, so an entry lacking a long name is not taken for a line by
// that lack.
bool same_name(const std::string& a, const std::string& b) {
    return !a.empty() && folded_name(a) == folded_name(b);
}

// One agreeing name is enough, since an entry may carry the file's name as its long or its short
// name; the size must agree in any case.
bool entry_holds(const medium_entry& entry, const catalogue_line& line) {
    bool named = same_name(entry.long_name, line.name) ||
                 same_name(entry.short_name, line.alias) || same_name(entry.short_name, line.name);
    return named && entry.size == static_cast<uint64_t>(line.size);
}

// The lines of an image that is the diskette: each holds where the image's
// top directory has an entry of its name and size.
void look_into_image(const set_diskette& diskette, const catalogue& listed,
                     std::vector<line_standing>* standing) {
    // The set's lines are pointers into listed.lines, so subtracting data() gives the index of the
    // matching standing. This holds only while listed is the very catalogue the set was built
    // from.
    auto each_line = [&](const std::function<void(const catalogue_line&, line_standing*)>& mark) {
        for (const auto* line : diskette.lines)
            mark(*line, &(*standing)[static_cast<size_t>(line - listed.lines.data())]);
    };
    std::string why;
    image_standing image = image_of_diskette(diskette, &why);
    std::vector<medium_entry> entries;
    // Entries are read only once the image is known to be the right diskette. A failure here joins
    // the unreadable case below, with why already filled for its message.
    if (image == image_is_the_diskette && !medium_entries(diskette.target, &entries, &why))
        image = image_unreadable;
    if (image == image_unreadable)
        return each_line([&](const catalogue_line&, line_standing* s) {
            *s = {false, diskette.target + " cannot be read: " + why};
        });
    if (image == image_of_another_serial)
        return each_line([&](const catalogue_line&, line_standing* s) {
            *s = {false, diskette.target + " is not diskette " +
                             std::to_string(diskette.number) + " of velmora.cat: " + why};
        });
    each_line([&](const catalogue_line& line, line_standing* s) {
        for (const auto& entry : entries)
            if (entry_holds(entry, line)) {
                *s = {true, ""};
                return;
            }
        *s = {false, diskette.target + " holds no " + line.name + " of " +
                         std::to_string(line.size) + " bytes"};
    });
}

// Marks every line of the diskette as holding without looking at any medium; the caller counts
// these files and tells the user.
void trust_the_diskette(const set_diskette& diskette, const catalogue& listed,
                        std::vector<line_standing>* standing) {
    for (const auto* line : diskette.lines)
        (*standing)[static_cast<size_t>(line - listed.lines.data())] = {true, ""};
}

void give_up_the_diskette(const set_diskette& diskette, const catalogue& listed,
                          const std::string& why, std::vector<line_standing>* standing) {
    for (const auto* line : diskette.lines)
        (*standing)[static_cast<size_t>(line - listed.lines.data())] = {false, why};
}

std::string files_of(size_t count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

}  // namespace

// Fills logged from the log's text and returns false, with why set, when the log is missing or
// cannot be read. Notes are appended, so those already there are kept.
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
    // If the part read has no line end at all, rfind gives npos, npos + 1 wraps to 0, and the
    // whole text is dropped.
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
    // A catalogue that is there but refused ends the matter; the log is gone by only when no
    // catalogue is found.
    if (found == catalogue_refused) {
        *why = "--resume: " + problem;
        return false;
    }
    if (found == catalogue_read_well) {
        earlier->from_catalogue = true;
        earlier->notes = catalogue_warnings(earlier->listed);
        std::string origin = catalogue_origin_note(earlier->listed);
        // Put in front, so that where the catalogue comes from is told before its warnings.
        if (!origin.empty())
            earlier->notes.insert(earlier->notes.begin(), origin);
        if (!earlier->listed.lines.empty())
            earlier->last_diskette = earlier->listed.lines.back().diskette;
        // Comes after the catalogue is complete, because the standings are sized by its lines.
        look_at_earlier_diskettes(earlier);
        return true;
    }
    earlier->notes.push_back("There is no velmora.cat: --resume goes by velmora.out, by the "
                             "files' names and sizes only");
    return read_earlier_log(&earlier->logged, &earlier->notes, why);
}

void look_at_earlier_diskettes(earlier_run* earlier) {
    const catalogue& listed = earlier->listed;
    // A line left out of the set repeats an earlier one, which speaks for it.
    earlier->standing.assign(listed.lines.size(), {false, ""});
    catalogue_set set;
    catalogue_set_of(listed, &set);
    // Summed by target, so a drive gets one note however many diskettes it wrote: two diskettes of
    // 5 and 7 files give a single note of 12 files.
    std::map<std::string, size_t> on_trust;  // by target: the files taken on trust
    for (const auto& diskette : set.diskettes) {
        medium_found kind = medium_kind_at(diskette.target);
        // Tested before the kind of medium, so that a cleared diskette is given up even where its
        // image or drive is present.
        if (!diskette.cleared_by.empty())
            give_up_the_diskette(diskette, listed,
                                 diskette.target + " was cleared by the run begun " +
                                     diskette.cleared_by + " (Delete files on diskette)",
                                 &earlier->standing);
        else if (kind == found_image)
            look_into_image(diskette, listed, &earlier->standing);
        else if (kind == found_device || kind == found_directory) {
            trust_the_diskette(diskette, listed, &earlier->standing);
            on_trust[diskette.target] += diskette.lines.size();
        } else
            give_up_the_diskette(diskette, listed,
                                 diskette.target + (kind == found_nothing ? " is not there"
                                                                          : " is no diskette"),
                                 &earlier->standing);
    }
    for (const auto& [target, count] : on_trust)
        earlier->notes.push_back(files_of(count) + " on diskettes of " + target +
                                 " taken on trust: that drive's earlier diskettes are not at "
                                 "hand to be looked at");
}

// On true, one line is added to told. On false, a line in again means that the file was copied but
// its copy no longer counts, with the reason; no line means that no reason is known, as for a file
// never listed.
bool copied_earlier(const earlier_run& earlier, const FILE_INFO& file, const FILE_ORIGIN& origin,
                    std::vector<std::string>* told, std::vector<std::string>* again) {
    std::string path = listed_name(file, origin);
    if (!earlier.from_catalogue) {
        if (!logged_as(earlier.logged, file, origin))
            return false;
        told->push_back(path + ": in velmora.out, by name and size");
        return true;
    }
    std::string why;
    for (size_t i : lines_of(earlier.listed, file, origin)) {
        const line_standing& standing = earlier.standing[i];
        const catalogue_line& line = earlier.listed.lines[i];
        if (standing.holds) {
            told->push_back(path + ": on diskette " + std::to_string(line.diskette) + " (" +
                            line.target + "), copied " + line.run.substr(0, 10));
            return true;
        }
        // Keeps the reason of the latest line that has one; a line left out of the set has an
        // empty reason and is passed over.
        if (why.empty())
            why = standing.why;
    }
    if (!why.empty())
        again->push_back(path + ": " + why);
    return false;
}
