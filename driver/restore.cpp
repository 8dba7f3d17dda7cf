#include "driver/restore.h"

#include <map>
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

// A file of the set: its newest line, and the diskette that line is of.
struct wanted_file {
    const catalogue_line* line;
    set_diskette* diskette;
    file_state state;
};

struct restore_state {
    catalogue_set set;
    std::string into;
    std::vector<wanted_file> files;
    std::vector<std::string> problems;
    size_t cleared_files;  // files whose every diskette was cleared since
};

std::string count_of(size_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

void not_back(restore_state* state, wanted_file* file, const std::string& why) {
    file->state = file_not_back;
    state->problems.push_back(file->line->path + ": " + why);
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
            wanted_file file = {line, &diskette, file_waiting};
            auto known = newest.find(line->path);
            if (known == newest.end()) {
                newest[line->path] = state->files.size();
                state->files.push_back(file);
            } else if (state->files[known->second].line < line) {
                state->files[known->second] = file;
            }
        }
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
        return not_back(state, file, "not back: its path leads out of " + state->into);
    std::string bytes, why;
    bool missing = false;
    if (!file_read_below(state->into, line.path, static_cast<size_t>(line.size), &bytes, &missing,
                         &why)) {
        if (!missing)
            not_back(state, file, "left as it is: " + why);
        return;
    }
    if (static_cast<long long>(bytes.size()) == line.size &&
        (line.sha256.empty() || sha256_of(bytes) == line.sha256))
        file->state = file_there_already;
    else
        not_back(state, file, "left as it is: " + into_path(*state, line.path) +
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
        return not_back(state, file, missing ? "missing from " + called
                                             : "not back: " + called + ": " + why);
    std::string digest = sha256_of(bytes);
    if (static_cast<long long>(bytes.size()) != line.size ||
        (!line.sha256.empty() && digest != line.sha256))
        return not_back(state, file, "damaged on " + called + ": " +
                                         difference(bytes, line, digest));
    int64_t seconds = 0;
    int32 nanoseconds = 0;
    if (!utc_time_parse(line.mtime, &seconds, &nanoseconds))
        return not_back(state, file, "not back: its time of last change in velmora.cat, " +
                                         line.mtime + ", is no time");
    place_result placed =
        file_place_new(state->into, line.path, bytes, seconds, nanoseconds, &why);
    if (placed == place_exists)
        return not_back(state, file, "left as it is: " + into_path(*state, line.path) +
                                         " is there already");
    if (placed == place_failed)
        return not_back(state, file, "not back: " + why);
    file->state = file_back;
    if (line.sha256.empty())
        state->problems.push_back(line.path + ": back, but unchecked: velmora.cat holds no "
                                              "SHA-256 of it");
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

void read_the_diskettes(restore_state* state) {
    std::map<std::string, std::vector<set_diskette*>> changing;  // by drive target
    std::map<std::string, medium_found> kinds;
    for (auto& diskette : state->set.diskettes) {
        if (waiting_on(*state, &diskette) == 0)
            continue;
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
    tty_question_close();
    for (auto& diskette : state->set.diskettes) {
        size_t waiting = waiting_on(*state, &diskette);
        if (waiting == 0)
            continue;
        state->problems.push_back(diskette_called(state->set, diskette) + " " + diskette.unread +
                                  ": " + count_of(waiting, "file", "files") + " not back");
        for (auto& file : state->files)
            if (file.diskette == &diskette && file.state == file_waiting)
                file.state = file_not_back;
    }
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
    std::vector<std::string> unread = catalogue_warnings(read);
    if (state.problems.empty() && unread.empty())
        return 0;
    print_line(out, "Not so:");
    for (const auto& line : unread)
        print_line(out, "  " + line);
    for (const auto& line : state.problems)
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
    std::vector<std::string> unread = catalogue_warnings(read);
    if (state.problems.empty() && unread.empty()) {
        print_line(out, head + ".");
        return 0;
    }
    print_line(out, head + "; not so:");
    for (const auto& line : unread)
        print_line(out, "  " + line);
    for (const auto& line : state.problems)
        print_line(out, "  " + line);
    return 3;
}

}  // namespace

int restore_set(const restore_request& request, std::FILE* out) {
    static catalogue read;
    std::string why;
    catalogue_found found = catalogue_read(&read, &why);
    if (found == catalogue_none) {
        std::fprintf(stderr, "velmora: --restore needs velmora.cat, the catalogue of a run made "
                             "with tracking on (option T); there is none here\n");
        return 1;
    }
    if (found == catalogue_refused) {
        std::fprintf(stderr, "velmora: --restore: %s\n", visible_text(why).c_str());
        return 1;
    }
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
