#include "driver/restore.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/catalogue.h"
#include "driver/catalogue_set.h"
#include "platform/dos/file_place.h"
#include "platform/dos/sha256.h"
#include "platform/dos/visible_text.h"
#include "platform/drives/drive.h"
#include "platform/drives/medium_files.h"
#include "platform/terminal/tty_question.h"

namespace {

enum file_state { file_waiting, file_back, file_there_already, file_not_back };

// A copy of a file on a diskette of the set, by its line.
struct copy_of {
    const catalogue_line* line;
    set_diskette* diskette;
};

// A file of the set: its newest copy, and the older copies of the same
// bytes, newest first, gone by when the newest cannot be.
struct wanted_file {
    const catalogue_line* line;
    set_diskette* diskette;
    file_state state;
    std::vector<copy_of> spares;
    std::string why;                 // why it is not back; empty when its diskette tells
    bool copy_failed;                // the copy or its diskette failed: a spare may do
    set_diskette* lost_with;         // the diskette that could not be read, if that was all
    std::vector<std::string> tried;  // what became of the copies gone by before
    bool unchecked;                  // back, but the catalogue holds no SHA-256 of it
};

struct restore_state {
    catalogue_set set;
    std::string into;
    std::vector<wanted_file> files;
    std::vector<std::string> problems;  // of no one file
    std::vector<set_diskette*> unread;  // diskettes asked for that could not be read
    size_t cleared_files;               // files whose every diskette was cleared since
};

std::string count_of(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void not_back(wanted_file* file, const std::string& why) {
    file->state = file_not_back;
    file->why = why;
}

// The copy gone by is missing or damaged: another may still do.
void copy_not_back(wanted_file* file, const std::string& why) {
    not_back(file, why);
    file->copy_failed = true;
}

// A path as listed is below the directory of the set; one that climbs
// out of it ("../x.zip", from a spec such as ../*.zip) would leave DIR.
bool stays_below(const std::string& path) {
    if (path.empty() || path[0] == '/')
        return false;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('/', start);
        std::string name = path.substr(start, end == std::string::npos ? end : end - start);
        if (name.empty() || name == "." || name == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// Older copies of the very bytes of the file's newest, newest first.
void find_spares(restore_state* state, wanted_file* file) {
    const catalogue_line& newest = *file->line;
    if (newest.sha256.empty())
        return;
    for (auto& diskette : state->set.diskettes)
        for (const auto* line : diskette.lines)
            if (diskette.cleared_by.empty() && line != file->line && line->path == newest.path &&
                line->size == newest.size && line->sha256 == newest.sha256)
                file->spares.push_back({line, &diskette});
    std::sort(file->spares.begin(), file->spares.end(),
              [](const copy_of& a, const copy_of& b) { return a.line > b.line; });
}

// Of the lines of one path, the last written stands for the file: a later
// copy is of the file as it was later. A diskette cleared since holds
// nothing of the set.
void choose_files(restore_state* state) {
    std::map<std::string, size_t> newest;  // path: its place in `files`
    std::map<std::string, bool> cleared_only;
    for (auto& diskette : state->set.diskettes)
        for (const auto* line : diskette.lines) {
            if (!diskette.cleared_by.empty()) {
                cleared_only.emplace(line->path, true);
                continue;
            }
            cleared_only[line->path] = false;
            wanted_file file = {line, &diskette, file_waiting, {}, "", false, nullptr, {}, false};
            auto known = newest.find(line->path);
            if (known == newest.end()) {
                newest[line->path] = state->files.size();
                state->files.push_back(file);
            } else if (state->files[known->second].line < line) {
                state->files[known->second] = file;
            }
        }
    for (auto& file : state->files)
        find_spares(state, &file);
    for (const auto& [path, only] : cleared_only)
        if (only) {
            ++state->cleared_files;
            state->problems.push_back(path + ": not back: each diskette that held it was "
                                             "cleared since by Delete files on diskette");
        }
}

std::string into_path(const restore_state& state, const std::string& path) {
    return state.into + "/" + path;
}

// A file that DIR holds already is never replaced: equal to the copy,
// it is back; otherwise it is named and left.
void look_at_what_is_there(restore_state* state, wanted_file* file) {
    const catalogue_line& line = *file->line;
    if (!stays_below(line.path))
        return not_back(file, "not back: its path leads out of " + state->into);
    std::string bytes, why;
    bool missing = false;
    if (!file_read_below(state->into, line.path, static_cast<size_t>(line.size), &bytes, &missing,
                         &why)) {
        if (!missing)
            not_back(file, "left as it is: " + why);
        return;
    }
    if (static_cast<long long>(bytes.size()) == line.size &&
        (line.sha256.empty() || sha256_of(bytes) == line.sha256))
        file->state = file_there_already;
    else
        not_back(file, "left as it is: " + into_path(*state, line.path) +
                                  " is there already and is not the file velmora.cat lists");
}

std::string difference(const std::string& bytes, const catalogue_line& line,
                       const std::string& digest) {
    if (static_cast<long long>(bytes.size()) != line.size)
        return std::to_string(bytes.size()) + " bytes, not " + std::to_string(line.size);
    return "its SHA-256 is " + digest + ", not " + line.sha256;
}

void bring_back(restore_state* state, wanted_file* file, medium_found kind) {
    const catalogue_line& line = *file->line;
    std::string bytes, why;
    bool missing = false;
    std::string called = diskette_called(state->set, *file->diskette);
    if (!medium_read(file->diskette->target, kind,
                     kind == found_directory ? line.name : line.alias, &bytes, &missing, &why) &&
        !(missing && medium_read(file->diskette->target, kind,
                                 kind == found_directory ? line.alias : line.name, &bytes,
                                 &missing, &why)))
        return copy_not_back(file, missing ? "missing from " + called
                                           : "not back: " + called + ": " + why);
    std::string digest = sha256_of(bytes);
    if (static_cast<long long>(bytes.size()) != line.size ||
        (!line.sha256.empty() && digest != line.sha256))
        return copy_not_back(file, "damaged on " + called + ": " +
                                       difference(bytes, line, digest));
    int64_t seconds = 0;
    int32 nanoseconds = 0;
    if (!utc_time_parse(line.mtime, &seconds, &nanoseconds))
        return not_back(file, "not back: its time of last change in velmora.cat, " +
                                         line.mtime + ", is no time");
    place_result placed =
        file_place_new(state->into, line.path, bytes, seconds, nanoseconds, &why);
    if (placed == place_exists)
        return not_back(file, "left as it is: " + into_path(*state, line.path) +
                                         " is there already");
    if (placed == place_failed)
        return not_back(file, "not back: " + why);
    file->state = file_back;
    file->unchecked = line.sha256.empty();
}

void bring_back_from(set_diskette* diskette, medium_found kind, void* context) {
    restore_state* state = static_cast<restore_state*>(context);
    for (auto& file : state->files)
        if (file.diskette == diskette && file.state == file_waiting)
            bring_back(state, &file, kind);
}

size_t waiting_on(const restore_state& state, const set_diskette* diskette) {
    size_t waiting = 0;
    for (const auto& file : state.files)
        if (file.diskette == diskette && file.state == file_waiting)
            ++waiting;
    return waiting;
}

// An image is the diskette itself, known by its path and serial number.
void from_image(restore_state* state, set_diskette* diskette) {
    std::string label, serial, why;
    if (!medium_volume(diskette->target, &label, &serial, &why)) {
        diskette->unread = "cannot be read: " + why;
        return;
    }
    if (serial != diskette->serial) {
        diskette->unread = "is another diskette: its serial number is " +
                           (serial.empty() ? std::string("none") : serial) + ", not " +
                           diskette->serial;
        return;
    }
    bring_back_from(diskette, found_image, state);
}

// One round: each diskette that holds a copy still to read, images at
// once, the diskettes of a drive asked for in turn.
void read_round(restore_state* state) {
    std::map<std::string, std::vector<set_diskette*>> changing;  // by drive target
    std::map<std::string, medium_found> kinds;
    for (auto& diskette : state->set.diskettes) {
        if (waiting_on(*state, &diskette) == 0)
            continue;
        diskette.unread.clear();
        medium_found kind = medium_kind_at(diskette.target);
        if (kind == found_image)
            from_image(state, &diskette);
        else if (kind == found_device || kind == found_directory) {
            changing[diskette.target].push_back(&diskette);
            kinds[diskette.target] = kind;
        } else
            diskette.unread = kind == found_nothing ? "is not there" : "is no diskette";
    }
    diskette_task task = {"restore", "read", bring_back_from, state};
    for (auto& [target, waiting] : changing)
        ask_for_diskettes(state->set, waiting, kinds[target], task);
    for (auto& diskette : state->set.diskettes) {
        if (waiting_on(*state, &diskette) == 0)
            continue;
        state->unread.push_back(&diskette);
        for (auto& file : state->files)
            if (file.diskette == &diskette && file.state == file_waiting) {
                copy_not_back(&file, "");
                file.lost_with = &diskette;
            }
    }
}

// A file whose copy failed goes on to its next spare, if any is left.
bool take_spares(restore_state* state) {
    bool taken = false;
    for (auto& file : state->files) {
        if (file.state != file_not_back || !file.copy_failed || file.spares.empty())
            continue;
        // A diskette that could not be read is told once, by itself.
        if (!file.lost_with)
            file.tried.push_back(file.why);
        file.line = file.spares.front().line;
        file.diskette = file.spares.front().diskette;
        file.spares.erase(file.spares.begin());
        file.state = file_waiting;
        file.why.clear();
        file.copy_failed = false;
        file.lost_with = nullptr;
        taken = true;
    }
    return taken;
}

void read_the_diskettes(restore_state* state) {
    do
        read_round(state);
    while (take_spares(state));
    tty_question_close();
}

// DIR, unless asked, is none of the directories the files came from: a
// file put back there would stand beside, or for, its source.
bool a_source_directory(const restore_state& state, const std::string& into) {
    file_identity target, source;
    if (!path_identity(into, &target))
        return false;
    std::vector<std::string> directories = {"."};
    for (const auto& file : state.files) {
        size_t slash = file.line->path.rfind('/');
        if (slash != std::string::npos)
            directories.push_back(file.line->path.substr(0, slash));
    }
    for (const auto& directory : directories)
        if (path_identity(directory, &source) && source.device == target.device &&
            source.inode == target.inode)
            return true;
    return false;
}

bool directory_will_do(const restore_request& request, const restore_state& state) {
    medium_found kind = medium_kind_at(request.into);
    std::string shown = visible_text(request.into);
    if (kind != found_nothing && kind != found_directory) {
        std::fprintf(stderr, "velmora: --restore: %s is not a directory\n", shown.c_str());
        return false;
    }
    if (!request.in_place && a_source_directory(state, request.into)) {
        std::fprintf(stderr,
                     "velmora: --restore: %s is a directory the set came from; name another, "
                     "or add --in-place to bring back there only the files it lacks\n",
                     shown.c_str());
        return false;
    }
    std::string why;
    if (!request.dry_run && !directory_make(request.into, &why)) {
        std::fprintf(stderr, "velmora: --restore: %s\n", visible_text(why).c_str());
        return false;
    }
    return true;
}

// What the end names: what of the catalogue was not read, the files no
// diskette keeps, each diskette that could not be read with the files it
// alone held, and each file not back, or back from an older copy. *well:
// every file is in DIR as the catalogue lists it.
std::vector<std::string> told_lines(const restore_state& state, const catalogue& read,
                                    bool* well) {
    std::vector<std::string> lines = catalogue_warnings(read);
    *well = lines.empty() && state.problems.empty();
    lines.insert(lines.end(), state.problems.begin(), state.problems.end());
    std::set<const set_diskette*> told;
    for (const auto* diskette : state.unread) {
        if (!told.insert(diskette).second)
            continue;
        size_t lost = 0;
        for (const auto& file : state.files)
            lost += file.state == file_not_back && file.lost_with == diskette ? 1 : 0;
        lines.push_back(diskette_called(state.set, *diskette) + " " + diskette->unread + ": " +
                        (lost > 0 ? count_of(lost, "file", "files") + " not back"
                                  : "its files came back from older copies"));
    }
    for (const auto& file : state.files) {
        const std::string& path = file.line->path;
        for (const auto& tried : file.tried)
            lines.push_back(path + ": " + tried);
        if (file.state == file_not_back && !file.why.empty())
            lines.push_back(path + ": " + file.why);
        if (file.state == file_back && !file.tried.empty())
            lines.push_back(path + ": back from " + diskette_called(state.set, *file.diskette) +
                            ", an older copy of the same bytes");
        if (file.unchecked)
            lines.push_back(path + ": back, but unchecked: velmora.cat holds no SHA-256 of it");
        *well = *well && !file.unchecked &&
                (file.state == file_back || file.state == file_there_already ||
                 file.state == file_waiting);
    }
    return lines;
}

void print_line(std::FILE* out, const std::string& text) {
    std::fprintf(out, "%s\n", visible_text(text).c_str());
}

// Where each file would come from, diskette by diskette, and which would
// not come back.
int plan_report(std::FILE* out, const restore_request& request, const restore_state& state,
                const catalogue& read) {
    size_t coming = 0;
    for (const auto& file : state.files)
        coming += file.state == file_waiting ? 1 : 0;
    bool exists = medium_kind_at(request.into) == found_directory;
    print_line(out, "velmora: --restore would bring " + count_of(coming, "file", "files") +
                        " back into " + request.into + (exists ? "" : ", which it would make") +
                        ":");
    for (const auto& diskette : state.set.diskettes) {
        size_t waiting = waiting_on(state, &diskette);
        if (waiting == 0)
            continue;
        medium_found kind = medium_kind_at(diskette.target);
        std::string how = kind == found_image    ? ""
                          : kind == found_nothing ? ", which is not there"
                                                  : ", asked for on the terminal";
        std::string label = diskette.label.empty() ? "" : ", label " + diskette.label;
        std::string called = diskette_called(state.set, diskette);
        called[0] = 'D';
        print_line(out, called + label + how + ": " + count_of(waiting, "file", "files"));
        for (const auto& file : state.files)
            if (file.diskette == &diskette && file.state == file_waiting)
                print_line(out, "  " + file.line->path);
    }
    size_t there = 0;
    for (const auto& file : state.files)
        there += file.state == file_there_already ? 1 : 0;
    if (there > 0)
        print_line(out, "There already, as velmora.cat lists them: " +
                            count_of(there, "file", "files"));
    bool well = false;
    std::vector<std::string> lines = told_lines(state, read, &well);
    if (lines.empty())
        return 0;
    print_line(out, "Not so:");
    for (const auto& line : lines)
        print_line(out, "  " + line);
    return 3;
}

int report(std::FILE* out, const restore_request& request, const restore_state& state,
           const catalogue& read) {
    size_t back = 0, there = 0;
    for (const auto& file : state.files) {
        back += file.state == file_back ? 1 : 0;
        there += file.state == file_there_already ? 1 : 0;
    }
    size_t total = state.files.size() + state.cleared_files;
    std::string already = there == 0 ? ""
                          : there == 1 ? " (1 was there already)"
                                       : " (" + std::to_string(there) + " were there already)";
    std::string head = "velmora: " + std::to_string(back + there) + " of " +
                       count_of(total, "file is", "files are") + " back in " + request.into +
                       already + ", each as velmora.cat lists it";
    bool well = false;
    std::vector<std::string> lines = told_lines(state, read, &well);
    print_line(out, head + (lines.empty() ? "." : well ? ", some from older copies:" : "; not so:"));
    for (const auto& line : lines)
        print_line(out, "  " + line);
    return well ? 0 : 3;
}

}  // namespace

int restore_set(const restore_request& request, std::FILE* out) {
    static catalogue read;
    if (!read_catalogue_for("--restore", &read))
        return 1;
    static restore_state state;
    state = restore_state{};
    state.into = request.into;
    catalogue_set_of(read, &state.set);
    choose_files(&state);
    if (!directory_will_do(request, state))
        return 1;
    std::string origin = catalogue_origin_note(read);
    if (!origin.empty())
        print_line(out, "velmora: " + origin);
    for (auto& file : state.files)
        look_at_what_is_there(&state, &file);
    if (request.dry_run)
        return plan_report(out, request, state, read);
    read_the_diskettes(&state);
    return report(out, request, state, read);
}
