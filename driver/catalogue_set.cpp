/*
 * Turns the flat lines of a catalogue into the diskettes of its sets, and settles which of them is
 * in a drive. catalogue_set_of groups the lines; its entries point into the catalogue read, which
 * must therefore outlive the set and stay unchanged. ask_for_diskettes then works through the
 * diskettes still wanted: it asks for the first, gathers what the medium shows through look_at,
 * lets diskette_recognised choose, and hands the match to the task's callback. The reason a
 * diskette was not taken stays in its `unread` for the caller to report.
 */
#include "driver/catalogue_set.h"

#include <cstdio>
#include <map>
#include <set>

#include "platform/dos/visible_text.h"
#include "platform/terminal/tty_question.h"

namespace {

std::string capitals(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

// An entry is keyed by set and number; its drive, target, label and serial come from the first
// line met. The pointer returned lasts only until the next push_back here, so it must be used at
// once.
set_diskette* diskette_of(catalogue_set* set, const std::string& set_start,
                          const catalogue_line& line) {
    for (auto& diskette : set->diskettes)
        if (diskette.set == set_start && diskette.number == line.diskette)
            return &diskette;
    set->diskettes.push_back({set_start, line.diskette, line.drive, line.target, line.label,
                              line.serial, {}, "", ""});
    return &set->diskettes.back();
}

// A diskette that D cleared after its files were written holds them no
// more: the clear names it by its medium, serial number and label as they
// were before.
void note_clears(const catalogue& read, catalogue_set* set) {
    for (auto& diskette : set->diskettes) {
        // The index of the diskette's last line, from its address in read.lines; every entry has a
        // line by now. `after` counts the file lines before the clear, so an `after` of 5 clears a
        // diskette whose last index is 4, but not one whose last index is 5, written since.
        size_t last = static_cast<size_t>(diskette.lines.back() - read.lines.data());
        for (const auto& clear : read.clears)
            if (clear.after > last && clear.target == diskette.target &&
                clear.serial == diskette.serial && clear.label == diskette.label)
                diskette.cleared_by = clear.run;
    }
}

// Counts lines, not names: the break keeps a line from counting twice when both its name and its
// alias stand in `names`.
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

// How well the diskette's record fits what the drive shows: its label
// first, then the files of it found there.
int fit(const set_diskette& diskette, const medium_seen& seen) {
    constexpr int label_weight = 1 << 20;  // more than the files of any diskette
    return (diskette.label == seen.label ? label_weight : 0) + overlap(diskette, seen.names);
}

set_diskette* best_fit(const std::vector<set_diskette*>& candidates, set_diskette* asked,
                       const medium_seen& seen, bool needs_a_file) {
    set_diskette* best = nullptr;
    // From 0, a candidate must share at least one file to be taken; from -1, even a score of 0
    // will do, as the serial number has already matched.
    int best_fit = needs_a_file ? 0 : -1;
    bool tie = false;
    for (auto* diskette : candidates) {
        int score = needs_a_file ? overlap(*diskette, seen.names) : fit(*diskette, seen);
        if (score > best_fit) {
            best = diskette;
            best_fit = score;
            tie = false;
        } else if (score == best_fit && best) {
            // Scores of 2, 5 and 5 end in a tie: the diskette asked for wins if it is one of the
            // two, otherwise the result is null. A higher score later on undoes the tie.
            tie = true;
            if (diskette == asked)
                best = asked;
        }
    }
    // Two that fit alike are told apart only when one was asked for.
    return tie && best != asked ? nullptr : best;
}

std::string request(const catalogue_set& set, const set_diskette& diskette, const char* task) {
    std::string label = diskette.label.empty() ? "" : ", label " + diskette.label;
    return "Insert " + diskette_called(set, diskette) + label + " into drive " + diskette.drive +
           ": and press Enter (s skips it, q ends the " + task + "): ";
}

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

// Only a device is asked for its label and serial; for a directory both stay empty and the names
// alone must identify it.
bool look_at(const std::string& target, medium_found kind, medium_seen* seen,
             std::string* why) {
    if (kind == found_device && !medium_volume(target, &seen->label, &seen->serial, why))
        return false;
    return medium_list(target, kind, &seen->names, why);
}

}  // namespace

bool read_catalogue_for(const char* task, catalogue* read) {
    std::string why;
    catalogue_found found = catalogue_read(read, &why);
    if (found == catalogue_none)
        std::fprintf(stderr, "velmora: %s needs velmora.cat, the catalogue of a run made "
                             "with tracking on (option T); there is none here\n",
                     task);
    if (found == catalogue_refused)
        std::fprintf(stderr, "velmora: %s: %s\n", task, visible_text(why).c_str());
    return found == catalogue_read_well;
}

void catalogue_set_of(const catalogue& read, catalogue_set* set) {
    *set = catalogue_set{};
    std::map<std::string, std::string> set_of_run;
    std::set<std::string> seen_lines;
    std::string current;
    for (size_t i = 0; i < read.lines.size(); ++i) {
        const catalogue_line& line = read.lines[i];
        // The whole text is compared, the run included, so a file copied again by another run is
        // no duplicate.
        if (!seen_lines.insert(catalogue_text(line)).second) {
            set->duplicates.push_back(read.line_numbers[i]);
            continue;
        }
        auto known = set_of_run.find(line.run);
        if (known == set_of_run.end()) {
            // The first line of a run settles its set for good. Run A on diskettes 1 and 2 opens a
            // set; run B, whose first line is diskette 3, joins it; run C, starting at 1, opens
            // another. A catalogue whose very first line is not of diskette 1 finds `current`
            // empty, and that run opens a set all the same.
            if (line.diskette == 1 || current.empty())
                current = line.run;
            known = set_of_run.emplace(line.run, current).first;
        }
        diskette_of(set, known->second, line)->lines.push_back(&line);
    }
    for (const auto& diskette : set->diskettes)
        if (diskette.set != set->diskettes.front().set)
            set->several_sets = true;
    note_clears(read, set);
}

std::string diskette_called(const catalogue_set& set, const set_diskette& diskette) {
    std::string name = "diskette " + std::to_string(diskette.number);
    if (set.several_sets)
        name += " of the set begun " + diskette.set;
    return name + " (" + diskette.target + ")";
}

std::string duplicates_text(const catalogue_set& set) {
    size_t count = set.duplicates.size();
    if (count == 0)
        return "";
    std::string first = std::to_string(set.duplicates.front());
    return count == 1 ? "duplicate line " + first
                      : std::to_string(count) + " duplicate lines, the first at line " + first;
}

image_standing image_of_diskette(const set_diskette& diskette, std::string* why) {
    std::string label, serial;
    if (!medium_volume(diskette.target, &label, &serial, why))
        return image_unreadable;
    if (serial == diskette.serial)
        return image_is_the_diskette;
    *why = "its serial number is " + (serial.empty() ? std::string("none") : serial) + ", not " +
           diskette.serial;
    return image_of_another_serial;
}

// `told` is filled in before the choice is made, so it holds text on success too; it means
// something only when null comes back.
set_diskette* diskette_recognised(const std::vector<set_diskette*>& waiting,
                                  set_diskette* asked, medium_found kind,
                                  const medium_seen& seen, std::string* told) {
    if (kind != found_device) {
        *told = "none of the files of the set";
        return best_fit(waiting, asked, seen, true);
    }
    std::vector<set_diskette*> same_serial;
    for (auto* diskette : waiting)
        if (diskette->serial == seen.serial)
            same_serial.push_back(diskette);
    *told = "serial number " + (seen.serial.empty() ? std::string("none") : seen.serial);
    if (same_serial.size() > 1)
        *told += ", which several diskettes of the set have, label " +
                 (seen.label.empty() ? std::string("none") : seen.label);
    return best_fit(same_serial, asked, seen, false);
}

// `waiting` is a copy, so removals leave the caller's list alone, while the marks go to the set's
// own entries. A diskette that cannot be read or recognised removes nothing, and the same one is
// asked for again.
void ask_for_diskettes(const catalogue_set& set, std::vector<set_diskette*> waiting,
                       medium_found kind, const diskette_task& task) {
    std::string why, not_done = std::string("not ") + task.done + ": ";
    if (!tty_question_open(&why))
        return not_asked(waiting, not_done + why);
    while (!waiting.empty()) {
        set_diskette* asked = waiting.front();
        std::string answer;
        if (!tty_question_ask(visible_text(request(set, *asked, task.name)), &answer) ||
            answer == "q")
            return not_asked(waiting, not_done + "the " + task.name + " was ended before it");
        if (answer == "s") {
            asked->unread = not_done + "skipped";
            remove_waiting(&waiting, asked);
            continue;
        }
        medium_seen seen;
        std::string told;
        set_diskette* found = nullptr;
        if (!look_at(asked->target, kind, &seen, &why))
            told = "cannot be read: " + why;
        else
            found = diskette_recognised(waiting, asked, kind, seen, &told);
        if (!found) {
            tty_question_tell(visible_text("That diskette is not one of the set still to " +
                                           std::string(task.name) + " (" + told + ")."));
            continue;
        }
        // Another wanted diskette is taken just as well; the one asked for stays at the front and
        // comes up again.
        if (found != asked)
            tty_question_tell(visible_text("That is " + diskette_called(set, *found) + "; " +
                                           task.done + "."));
        task.take(found, kind, task.context);
        // Removed even if the callback could not read it, so the callback itself must leave the
        // reason in `unread`.
        remove_waiting(&waiting, found);
    }
}
