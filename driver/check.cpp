/*
 * Reads back the diskettes that velmora.cat names and reports where they differ from it. check_set
 * reads the catalogue, groups its lines into diskettes, reads the media, then compares and prints.
 * Reading is finished before files are compared, because a file missing from its own diskette is
 * then looked for on the others of its set. The steps share one check_state, whose diskettes point
 * into the catalogue's lines, so the catalogue must stay alive and unchanged until the report is
 * out. Findings gather in the state's problems, and whether that list is empty decides between
 * status 0 and 3.
 */
#include "driver/check.h"

#include <map>
#include <string>
#include <vector>

#include "driver/catalogue.h"
#include "platform/dos/sha256.h"
#include "platform/dos/visible_text.h"
#include "platform/drives/medium_files.h"
#include "platform/terminal/tty_question.h"

namespace {

// A file found on a diskette, by its name there.
struct held_file {
    std::string name;
    long long size;
    std::string sha256;
    // A claimed file cannot answer for a second line, and one left unclaimed at the end is
    // reported as not listed.
    bool claimed;  // a catalogue line accounts for it
};

// One diskette of the catalogue: a pass of a run, and the files it took.
struct set_diskette {
    // Together with number this identifies a diskette, since another set may number its diskettes
    // from 1 again.
    std::string set;     // the start of the run that began its numbering
    int32 number;
    char drive;
    std::string target;
    std::string label;
    std::string serial;
    // Pointers into the catalogue's own vector; nothing here owns the lines.
    std::vector<const catalogue_line*> lines;
    bool read;           // its files were read back
    // Worded to follow the diskette's name in compare_the_set: "diskette 2 (b.img) is not there:
    // its 3 files are not checked".
    std::string unread;  // why it was not, for the report
    std::vector<held_file> held;
};

struct check_state {
    std::vector<set_diskette> diskettes;
    // Makes called() add the start of the set, as a number alone would then be ambiguous.
    bool several_sets;
    std::vector<std::string> problems;
};

// Changes ASCII letters only; the bytes of other UTF-8 letters stay as they are, so accented names
// match only when their accented letters have the same case.
std::string capitals(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// A run that numbers its first diskette 1 begins a set; a resumed run
// numbers on and belongs to the set of the run it resumed.
void group_diskettes(const catalogue& read, check_state* state) {
    // Keeps the set chosen at a run's first line, so the run's later lines go to the same set
    // whatever their diskette number.
    std::map<std::string, std::string> set_of_run;
    std::string current;
    for (const auto& line : read.lines) {
        auto known = set_of_run.find(line.run);
        if (known == set_of_run.end()) {
            // Run A with diskettes 1 and 2 begins set A; run B, whose first line has diskette 3,
            // joins it; run C, starting at 1 again, begins set C. A catalogue whose first run
            // starts above 1 has no set to join yet, so that run gives its own start as the set's
            // name.
            if (line.diskette == 1 || current.empty())
                current = line.run;
            known = set_of_run.emplace(line.run, current).first;
        }
        set_diskette* found = nullptr;
        for (auto& diskette : state->diskettes)
            if (diskette.set == known->second && diskette.number == line.diskette)
                found = &diskette;
        if (!found) {
            // Drive, target, label and serial come from the first line of the diskette; later
            // lines add only themselves. The push may move the vector's elements, so found is
            // taken again afterwards, and lasting pointers to diskettes are made only once
            // grouping is done.
            state->diskettes.push_back({known->second, line.diskette, line.drive, line.target,
                                        line.label, line.serial, {}, false, "", {}});
            found = &state->diskettes.back();
        }
        found->lines.push_back(&line);
    }
    for (const auto& diskette : state->diskettes)
        if (diskette.set != state->diskettes.front().set)
            state->several_sets = true;
}

std::string called(const check_state& state, const set_diskette& diskette) {
    std::string name = "diskette " + std::to_string(diskette.number);
    if (state.several_sets)
        name += " of the set begun " + diskette.set;
    return name + " (" + diskette.target + ")";
}

void problem(check_state* state, const std::string& text) {
    state->problems.push_back(text);
}

// Every file of its top directory, read back whole, so that a diskette
// taken out of the drive afterwards has been seen entire.
bool read_back(const std::string& path, medium_found kind, std::vector<held_file>* held,
               std::string* why) {
    std::vector<std::string> names;
    if (!medium_list(path, kind, &names, why))
        return false;
    held->clear();
    for (const auto& name : names) {
        std::string bytes;
        bool missing = false;
        if (!medium_read(path, kind, name, &bytes, &missing, why))
            return false;
        // The size is that of the bytes actually read, so it and the SHA-256 describe the same
        // data.
        held->push_back({name, static_cast<long long>(bytes.size()), sha256_of(bytes), false});
    }
    return true;
}

// Fills either read or unread; compare_the_set relies on one of them to tell what became of the
// diskette.
void read_diskette(set_diskette* diskette, medium_found kind) {
    std::string why;
    diskette->read = read_back(diskette->target, kind, &diskette->held, &why);
    if (!diskette->read)
        diskette->unread = "cannot be read: " + why;
}

// An image is the diskette itself, known by its path; its serial number
// still tells an image made anew under the old name.
void check_image(check_state* state, set_diskette* diskette) {
    std::string label, serial, why;
    if (!medium_volume(diskette->target, &label, &serial, &why)) {
        diskette->unread = "cannot be read: " + why;
        return;
    }
    // Compared before the files are read, so an image made anew gives one clear finding instead of
    // a list of missing and unlisted files. An image without a serial number passes only if the
    // catalogue has none for it either.
    if (serial != diskette->serial) {
        problem(state, diskette->target + " is not " + called(*state, *diskette) +
                           ": its serial number is " + (serial.empty() ? "none" : serial) +
                           ", not " + diskette->serial);
        // Follows the finding just added: the report also gets a line that counts the files left
        // unchecked.
        diskette->unread = "checked no further";
        return;
    }
    read_diskette(diskette, found_image);
}

// Counts catalogue lines, not names: the break keeps a line from counting twice when both its long
// name and its alias are listed. Contents are not read here, so changed files still help to
// recognise their diskette.
int overlap(const set_diskette& diskette, const std::vector<std::string>& names) {
    int common = 0;
    for (const auto* line : diskette.lines)
        for (const auto& name : names)
            if (capitals(name) == capitals(line->name) || capitals(name) == capitals(line->alias)) {
                ++common;
                break;
            }
    return common;
}

// Which of the waiting diskettes of the drive was inserted: a device's by
// its serial number, a directory's by the files it holds. The one asked
// for wins a tie.
set_diskette* inserted(std::vector<set_diskette*>& waiting, set_diskette* asked,
                       medium_found kind, std::string* seen) {
    // While serial numbers are compared, seen holds the one read from the drive; when nothing
    // matches, it is turned into the words the user is shown.
    if (kind == found_device) {
        std::string label, why;
        if (!medium_volume(asked->target, &label, seen, &why)) {
            *seen = "cannot be read: " + why;
            return nullptr;
        }
        // Tried before the other waiting ones, so the diskette asked for wins if two share a
        // serial number.
        if (asked->serial == *seen)
            return asked;
        for (auto* diskette : waiting)
            if (diskette->serial == *seen)
                return diskette;
        *seen = "serial number " + (seen->empty() ? std::string("none") : *seen);
        return nullptr;
    }
    std::vector<std::string> names;
    std::string why;
    if (!medium_list(asked->target, kind, &names, &why)) {
        *seen = "cannot be read: " + why;
        return nullptr;
    }
    set_diskette* best = nullptr;
    int best_common = 0;
    for (auto* diskette : waiting) {
        int common = overlap(*diskette, names);
        // A diskette sharing no file is never chosen. Counts of 3, 3 and 5 choose the third; 3 and
        // 3 choose the one asked for if it is among them, otherwise the first.
        if (common > best_common || (common == best_common && common > 0 && diskette == asked)) {
            best = diskette;
            best_common = common;
        }
    }
    *seen = "none of the files of the set";
    return best;
}

std::string request(const check_state& state, const set_diskette& diskette) {
    std::string label = diskette.label.empty() ? "" : ", label " + diskette.label;
    return "Insert " + called(state, diskette) + label + " into drive " + diskette.drive +
           ": and press Enter (s skips it, q ends the check): ";
}

// Gives the diskettes still waiting the same reason; compare_the_set later makes each a problem,
// so an unfinished check does not return 0.
void not_asked(std::vector<set_diskette*>& waiting, const std::string& why) {
    for (auto* diskette : waiting)
        diskette->unread = why;
    waiting.clear();
}

void remove_waiting(std::vector<set_diskette*>* waiting, set_diskette* done) {
    for (size_t i = 0; i < waiting->size(); ++i)
        if ((*waiting)[i] == done) {
            waiting->erase(waiting->begin() + static_cast<long>(i));
            return;
        }
}

// A drive whose diskettes change: each is asked for in turn, by its number
// and label, until every one was read, skipped, or the user stops.
void ask_for_diskettes(check_state* state, std::vector<set_diskette*> waiting,
                       medium_found kind) {
    std::string why;
    // Without a terminal nobody can change diskettes, so the whole group is given up, while images
    // can still be checked.
    if (!tty_question_open(&why))
        return not_asked(waiting, "not checked: " + why);
    while (!waiting.empty()) {
        // The front stays in the list until it is read or skipped, so a wrong diskette leads to
        // the same request again.
        set_diskette* asked = waiting.front();
        std::string answer, seen;
        // A question that fails is treated like q; otherwise the loop would ask again without end.
        if (!tty_question_ask(visible_text(request(*state, *asked)), &answer) || answer == "q")
            return not_asked(waiting, "not checked: the check was ended before it");
        if (answer == "s") {
            asked->unread = "not checked: skipped";
            remove_waiting(&waiting, asked);
            continue;
        }
        // Any answer but q or s comes here, a plain Enter included. The diskette found may be a
        // later one of the list, which is then read now and not asked for again.
        set_diskette* found = inserted(waiting, asked, kind, &seen);
        if (!found) {
            tty_question_tell(visible_text("That diskette is not one of the set still to check (" +
                                           seen + ")."));
            continue;
        }
        if (found != asked)
            tty_question_tell(visible_text("That is " + called(*state, *found) + "; checked."));
        read_diskette(found, kind);
        // Removed even when reading it failed: the reason is kept in unread and the user is not
        // asked a second time.
        remove_waiting(&waiting, found);
    }
}

void read_the_set(check_state* state) {
    std::map<std::string, std::vector<set_diskette*>> changing;  // by drive target
    std::map<std::string, medium_found> kinds;
    for (auto& diskette : state->diskettes) {
        medium_found kind = medium_kind_at(diskette.target);
        if (kind == found_image)
            check_image(state, &diskette);
        else if (kind == found_device || kind == found_directory) {
            // Diskettes that went through one drive share its target, so they form one group and
            // may be inserted in any order. The pointers hold because the vector of diskettes no
            // longer grows.
            changing[diskette.target].push_back(&diskette);
            kinds[diskette.target] = kind;
        } else
            diskette.unread = kind == found_nothing ? "is not there" : "is no diskette";
    }
    for (auto& [target, waiting] : changing)
        ask_for_diskettes(state, waiting, kinds[target]);
    tty_question_close();
}

// Matches by name or alias and ignores the contents, so that a changed file is found and reported
// as changed rather than missing. Marking the result as claimed is left to the caller.
held_file* held_as(set_diskette* diskette, const catalogue_line& line) {
    for (auto& file : diskette->held)
        if (!file.claimed &&
            (capitals(file.name) == capitals(line.name) || capitals(file.name) == capitals(line.alias)))
            return &file;
    return nullptr;
}

// A line without a SHA-256 can be checked by its size alone.
bool same_bytes(const held_file& file, const catalogue_line& line) {
    return file.size == line.size && (line.sha256.empty() || file.sha256 == line.sha256);
}

// Meant for files that failed same_bytes: with equal sizes, the SHA-256 must be what differs.
std::string difference(const held_file& file, const catalogue_line& line) {
    if (file.size != line.size)
        return std::to_string(file.size) + " bytes, not " + std::to_string(line.size);
    return "its SHA-256 is " + file.sha256 + ", not " + line.sha256;
}

// A file not on its own diskette may have been moved to another of its set.
bool found_elsewhere(check_state* state, const set_diskette& own, const catalogue_line& line) {
    for (auto& other : state->diskettes) {
        if (&other == &own || other.set != own.set || !other.read)
            continue;
        // Here name and bytes must both match; a file of the same name with other contents stays
        // unclaimed and does not explain the missing one.
        held_file* file = held_as(&other, line);
        if (file && same_bytes(*file, line)) {
            file->claimed = true;
            problem(state, line.path + ": on " + called(*state, other) + ", not on " +
                               called(*state, own) + " as velmora.cat says");
            return true;
        }
    }
    return false;
}

// Returns how many of its files are as the catalogue says.
int compare_diskette(check_state* state, set_diskette* diskette,
                     std::vector<const catalogue_line*>* absent) {
    int sound = 0;
    for (const auto* line : diskette->lines) {
        held_file* file = held_as(diskette, *line);
        if (!file) {
            // Not yet a problem: the other diskettes must claim the files of their own lines
            // before this one is searched for there.
            absent->push_back(line);
            continue;
        }
        // Claimed even if its bytes differ, so a changed file gives one finding and is not also
        // reported as unlisted.
        file->claimed = true;
        if (same_bytes(*file, *line))
            ++sound;
        else
            problem(state, line->path + ": changed on " + called(*state, *diskette) + ": " +
                               difference(*file, *line));
    }
    return sound;
}

int compare_the_set(check_state* state) {
    int sound = 0;
    std::vector<std::pair<set_diskette*, const catalogue_line*>> absent;
    for (auto& diskette : state->diskettes) {
        if (!diskette.read) {
            size_t count = diskette.lines.size();
            problem(state, called(*state, diskette) + " " + diskette.unread + ": " +
                               (count == 1 ? std::string("its one file is not checked")
                                           : "its " + std::to_string(count) +
                                                 " files are not checked"));
            continue;
        }
        std::vector<const catalogue_line*> missing;
        sound += compare_diskette(state, &diskette, &missing);
        for (const auto* line : missing)
            absent.push_back({&diskette, line});
    }
    // Waits until the loop above has gone through the whole set. If diskettes 1 and 2 both list
    // the same A.TXT and only 2 holds it, the copy on 2 is already claimed, and the one of
    // diskette 1 is rightly reported missing.
    for (const auto& [diskette, line] : absent)
        if (!found_elsewhere(state, *diskette, *line))
            problem(state, line->path + ": missing from " + called(*state, *diskette));
    // Comes last because found_elsewhere still claims files; run earlier, it would call a moved
    // file unlisted.
    for (auto& diskette : state->diskettes)
        for (const auto& file : diskette.held)
            if (!file.claimed)
                problem(state, diskette.target + " holds " + file.name +
                                   ", which velmora.cat does not list");
    return sound;
}

std::string count_of(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

int report(std::FILE* out, const check_state& state, const catalogue& read, int sound) {
    std::string files = count_of(read.lines.size(), "file", "files");
    std::string diskettes = count_of(state.diskettes.size(), "diskette", "diskettes");
    // Warnings about the catalogue itself are printed first and do not enter the problems, on
    // which the status rests.
    for (const auto& warning : catalogue_warnings(read))
        std::fprintf(out, "velmora: %s\n", visible_text(warning).c_str());
    if (state.problems.empty()) {
        std::fprintf(out, "velmora: the set is sound: %s on %s, as velmora.cat lists them.\n",
                     files.c_str(), diskettes.c_str());
        return 0;
    }
    std::fprintf(out, "velmora: %d of %s on %s are as velmora.cat lists them; not so:\n", sound,
                 files.c_str(), diskettes.c_str());
    for (const auto& line : state.problems)
        std::fprintf(out, "  %s\n", visible_text(line).c_str());
    return 3;
}

}  // namespace

int check_set(std::FILE* out) {
    // Static, so it outlives the state whose diskettes point to its lines.
    static catalogue read;
    std::string why;
    catalogue_found found = catalogue_read(&read, &why);
    if (found == catalogue_none) {
        std::fprintf(stderr, "velmora: --check needs velmora.cat, the catalogue of a run made "
                             "with tracking on (option T); there is none here\n");
        return 1;
    }
    if (found == catalogue_refused) {
        std::fprintf(stderr, "velmora: --check: %s\n", visible_text(why).c_str());
        return 1;
    }
    // The braces set several_sets to false; group_diskettes only ever sets it to true.
    check_state state{};
    group_diskettes(read, &state);
    read_the_set(&state);
    int sound = compare_the_set(&state);
    return report(out, state, read, sound);
}
