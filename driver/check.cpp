/*
 * Reads back the diskettes a catalogue lists, save those a later run cleared, and compares names,
 * sizes and SHA-256 sums with its lines. check_set keeps a fixed order: group the lines, read the
 * media, compare, look for images past the set, report. All reading comes before any comparing,
 * because a diskette may have left its drive by then and a file may turn up on another one, so
 * what was read is kept in check_state. Findings gather in its `problems`, which decide, with the
 * catalogue's own warnings, what report prints and returns.
 */
#include "driver/check.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/catalogue.h"
#include "driver/catalogue_set.h"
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
    bool claimed;  // a catalogue line accounts for it
};

// What --check keeps of each diskette of the set, beside it.
struct read_diskette_state {
    bool read;  // its files were read back
    std::vector<held_file> held;
};

struct check_state {
    catalogue_set set;
    std::vector<read_diskette_state> of;  // one per diskette of the set
    std::vector<std::string> problems;
};

// The index comes from the diskette's address, so `diskette` must be an element of
// state->set.diskettes and not a copy, and `of` must already have been sized to match.
read_diskette_state& state_of(check_state* state, const set_diskette* diskette) {
    return state->of[static_cast<size_t>(diskette - state->set.diskettes.data())];
}

std::string capitals(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

std::string called(const check_state& state, const set_diskette& diskette) {
    return diskette_called(state.set, diskette);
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
        // The size is that of the bytes read back, not one stated by the medium's directory.
        held->push_back({name, static_cast<long long>(bytes.size()), sha256_of(bytes), false});
    }
    return true;
}

// Serves ask_for_diskettes as its `take` callback, with the check_state as context, and is called
// directly for images. A failure goes into `unread`, which compare_the_set reports later.
void read_diskette(set_diskette* diskette, medium_found kind, void* context) {
    read_diskette_state& read = state_of(static_cast<check_state*>(context), diskette);
    std::string why;
    read.read = read_back(diskette->target, kind, &read.held, &why);
    if (!read.read)
        diskette->unread = "cannot be read: " + why;
}

// The serial is compared before any file is read, so that another diskette's image under this path
// does not bring a complaint for each file. Such an image gets two lines in the report: this one
// with both serials, and the one compare_the_set adds for the files not checked.
void check_image(check_state* state, set_diskette* diskette) {
    std::string why;
    image_standing standing = image_of_diskette(*diskette, &why);
    if (standing == image_unreadable) {
        diskette->unread = "cannot be read: " + why;
        return;
    }
    if (standing == image_of_another_serial) {
        problem(state, diskette->target + " is not " + called(*state, *diskette) + ": " + why);
        diskette->unread = "checked no further";
        return;
    }
    read_diskette(diskette, found_image, state);
}

// Images are read at once, without a question. Devices and directories are grouped by target,
// because the diskettes listed under one target take turns in it; their questions come after the
// last image.
void read_the_set(check_state* state) {
    std::map<std::string, std::vector<set_diskette*>> changing;  // by drive target
    std::map<std::string, medium_found> kinds;
    for (auto& diskette : state->set.diskettes) {
        if (!diskette.cleared_by.empty())
            continue;
        medium_found kind = medium_kind_at(diskette.target);
        if (kind == found_image)
            check_image(state, &diskette);
        else if (kind == found_device || kind == found_directory) {
            changing[diskette.target].push_back(&diskette);
            kinds[diskette.target] = kind;
        } else
            diskette.unread = kind == found_nothing ? "is not there" : "is no diskette";
    }
    diskette_task task = {"check", "checked", read_diskette, state};
    for (auto& [target, waiting] : changing)
        ask_for_diskettes(state->set, waiting, kinds[target], task);
    tty_question_close();
}

// A claimed file is passed over, so one file answers for at most one line. The result points into
// `held` and lasts while that vector is left unchanged.
held_file* held_as(std::vector<held_file>* held, const catalogue_line& line) {
    for (auto& file : *held)
        if (!file.claimed &&
            (capitals(file.name) == capitals(line.name) || capitals(file.name) == capitals(line.alias)))
            return &file;
    return nullptr;
}

// A line without a SHA-256 can only be held to its size, so such a file counts as sound on equal
// size alone.
bool same_bytes(const held_file& file, const catalogue_line& line) {
    return file.size == line.size && (line.sha256.empty() || file.sha256 == line.sha256);
}

std::string difference(const held_file& file, const catalogue_line& line) {
    if (file.size != line.size)
        return std::to_string(file.size) + " bytes, not " + std::to_string(line.size);
    return "its SHA-256 is " + file.sha256 + ", not " + line.sha256;
}

// A file not on its own diskette may have been moved to another of its set.
bool found_elsewhere(check_state* state, const set_diskette& own, const catalogue_line& line) {
    for (auto& other : state->set.diskettes) {
        read_diskette_state& read = state_of(state, &other);
        if (&other == &own || other.set != own.set || !read.read)
            continue;
        held_file* file = held_as(&read.held, line);
        if (file && same_bytes(*file, line)) {
            // Claimed here so that it is not also reported as unlisted where it lies. The move is
            // itself a problem, so the set is not called sound.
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
        held_file* file = held_as(&state_of(state, diskette).held, *line);
        if (!file) {
            absent->push_back(line);
            continue;
        }
        // Claimed even when its bytes differ, so that a changed file is reported as changed and
        // not again as unlisted.
        file->claimed = true;
        if (same_bytes(*file, *line))
            ++sound;
        else
            problem(state, line->path + ": changed on " + called(*state, *diskette) + ": " +
                               difference(*file, *line));
    }
    return sound;
}

std::string count_of(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

// A diskette that two sets wrote (an image named as the drive and added
// to by a later run) holds the files of both: one set's files are not
// foreign to the other's diskette.
bool listed_by_another(check_state* state, const set_diskette& own, const held_file& file) {
    // The lines of a cleared entry excuse no file, since D deleted what they name.
    for (auto& other : state->set.diskettes)
        if (&other != &own && other.cleared_by.empty() && other.target == own.target &&
            other.serial == own.serial)
            for (const auto* line : other.lines)
                if (capitals(file.name) == capitals(line->name) ||
                    capitals(file.name) == capitals(line->alias))
                    return true;
    return false;
}

// The order of the passes matters. Each diskette first claims files for its own lines; only then
// are the lines left over sought on other diskettes, or a line could take a file that belongs to
// another line in its own place. Unclaimed files are looked at last.
int compare_the_set(check_state* state) {
    int sound = 0;
    std::vector<std::pair<set_diskette*, const catalogue_line*>> absent;
    for (auto& diskette : state->set.diskettes) {
        if (!diskette.cleared_by.empty())
            continue;
        if (!state_of(state, &diskette).read) {
            // `unread` completes the sentence, as in "diskette 2 (/dev/fd0) is not there: its 12
            // files are not checked".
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
    for (const auto& [diskette, line] : absent)
        if (!found_elsewhere(state, *diskette, *line))
            problem(state, line->path + ": missing from " + called(*state, *diskette));
    for (auto& diskette : state->set.diskettes)
        for (const auto& file : state_of(state, &diskette).held)
            if (!file.claimed && !listed_by_another(state, diskette, file))
                problem(state, diskette.target + " holds " + file.name +
                                   ", which velmora.cat does not list");
    return sound;
}

// The image of a set after the highest number the catalogue lists of it:
// "velmora-a/disk05.img" after "velmora-a/disk04.img". Empty for a name
// with no number.
std::string next_image(const std::string& target) {
    size_t slash = target.rfind('/');
    size_t start = slash == std::string::npos ? 0 : slash + 1;
    size_t end = target.find_last_of("0123456789");
    // A number in the directory part alone, as in "set2/games.img", does not count.
    if (end == std::string::npos || end < start)
        return "";
    // In "velmora-a/disk09.img" `end` is at the 9 and `first` comes to the 0, so the digits are
    // "09" and the result is "velmora-a/disk10.img".
    size_t first = target.find_last_not_of("0123456789", end);
    first = first == std::string::npos ? 0 : first + 1;
    if (first < start)
        first = start;
    std::string digits = target.substr(first, end + 1 - first);
    std::string next = std::to_string(std::stoll(digits) + 1);
    // "04" gives 5, padded back to "05"; "99" gives "100", which is longer already and needs no
    // zeros.
    if (next.size() < digits.size())
        next = std::string(digits.size() - next.size(), '0') + next;
    return target.substr(0, first) + next + target.substr(end + 1);
}

// Images that a run made with tracking off filled after the set's last
// diskette hold files no line lists: each is named.
void images_past_the_set(check_state* state) {
    std::set<std::string> listed;
    for (const auto& diskette : state->set.diskettes)
        listed.insert(diskette.target);
    constexpr int images_looked_at_max = 1000;
    std::set<std::string> named;
    for (const auto& target : listed) {
        if (medium_kind_at(target) != found_image)
            continue;
        std::string next = next_image(target);
        // With disk01 to disk04 listed, the walk from disk01 stops at once, as disk02 is listed;
        // the walk from disk04 goes over disk05, disk06 and on to the first name that is no image.
        // `named` keeps two walks from reporting one image twice.
        for (int i = 0; i < images_looked_at_max && !next.empty() && !listed.count(next) &&
                        !named.count(next) && medium_kind_at(next) == found_image;
             ++i, next = next_image(next)) {
            // An image without files gets no line in the report, yet the walk goes on to the one
            // after it.
            named.insert(next);
            std::vector<std::string> names;
            std::string why;
            if (!medium_list(next, found_image, &names, &why))
                problem(state, next + ", an image after the set's last diskette, cannot be "
                                      "read: " + why);
            else if (!names.empty())
                problem(state, next + " comes after the set's last diskette and holds " +
                                   count_of(names.size(), "file", "files") +
                                   " that velmora.cat does not list");
        }
    }
}

// The diskettes that a later run cleared with D hold the files of that
// run now: the earlier sets' files there are superseded, not lost.
std::vector<std::string> superseded(const check_state& state, size_t* files, size_t* diskettes) {
    // Keyed by set and clearing run, so a set cleared by two runs gets a note for each. The
    // caller's `files` and `diskettes` are added to and must start at 0.
    std::map<std::pair<std::string, std::string>, std::pair<size_t, size_t>> by_runs;
    for (const auto& diskette : state.set.diskettes) {
        if (diskette.cleared_by.empty())
            continue;
        auto& counts = by_runs[{diskette.set, diskette.cleared_by}];
        counts.first += diskette.lines.size();
        counts.second += 1;
        *files += diskette.lines.size();
        *diskettes += 1;
    }
    std::vector<std::string> notes;
    for (const auto& [runs, counts] : by_runs)
        notes.push_back("superseded: " + count_of(counts.first, "file", "files") + " on " +
                        count_of(counts.second, "diskette", "diskettes") + " of the set begun " +
                        runs.first + ", cleared by the run begun " + runs.second +
                        " (Delete files on diskette)");
    return notes;
}

int report(std::FILE* out, check_state* state, const catalogue& read, int sound) {
    size_t superseded_files = 0, superseded_diskettes = 0;
    std::vector<std::string> notes = superseded(*state, &superseded_files, &superseded_diskettes);
    // Cleared diskettes come off both totals: 40 lines on 5 diskettes, 8 of them on one since
    // cleared, are given as 32 files on 4 diskettes. Duplicates were never put in `lines`, so they
    // do not swell the count.
    size_t listed = 0;
    for (const auto& diskette : state->set.diskettes)
        listed += diskette.lines.size();
    std::string files = count_of(listed - superseded_files, "file", "files");
    std::string diskettes =
        count_of(state->set.diskettes.size() - superseded_diskettes, "diskette", "diskettes");
    std::string origin = catalogue_origin_note(read);
    if (!origin.empty())
        std::fprintf(out, "velmora: %s\n", visible_text(origin).c_str());
    for (const auto& note : notes)
        std::fprintf(out, "velmora: %s\n", visible_text(note).c_str());
    // A catalogue read only in part may leave out any file of the set.
    std::vector<std::string> unread = catalogue_warnings(read);
    if (!state->set.duplicates.empty())
        problem(state, "velmora.cat holds " + duplicates_text(state->set) +
                           ": each file was checked once");
    // The origin note and the superseded notes do not spoil the result; a duplicate line or a
    // catalogue warning does. One unlisted file is enough for "32 of 32 files" to be followed by
    // "not so:" and a return of 3.
    if (state->problems.empty() && unread.empty()) {
        std::fprintf(out, "velmora: the set is sound: %s on %s, as velmora.cat lists them.\n",
                     files.c_str(), diskettes.c_str());
        return 0;
    }
    std::fprintf(out, "velmora: %d of %s on %s are as velmora.cat lists them; not so:\n", sound,
                 files.c_str(), diskettes.c_str());
    for (const auto& line : unread)
        std::fprintf(out, "  %s\n", visible_text(line).c_str());
    for (const auto& line : state->problems)
        std::fprintf(out, "  %s\n", visible_text(line).c_str());
    return 3;
}

}  // namespace

// Returns 0 for a sound set, 3 when anything is amiss, and 1 when no catalogue could be read.
int check_set(std::FILE* out) {
    static catalogue read;
    if (!read_catalogue_for("--check", &read))
        return 1;
    static check_state state;
    // From here on `read` must not change, as the set points into its lines. `of` can be sized
    // only after this call, which settles the number of diskettes.
    catalogue_set_of(read, &state.set);
    state.of.assign(state.set.diskettes.size(), read_diskette_state{});
    read_the_set(&state);
    int sound = compare_the_set(&state);
    images_past_the_set(&state);
    return report(out, &state, read, sound);
}
