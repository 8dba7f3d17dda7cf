/*
 * Words what happened to a diskette, a file or the set as two short rows and a weight, without
 * touching the screen or the disk. Each notice builder works from its arguments alone and returns
 * its own strings; one with nothing to tell returns an empty notice. Rows are measured in
 * characters against notice_short_width, and text that may be too long has a shorter wording, a
 * cut or a pointer to the report. The copy run passes most results through notice_gives_way, which
 * decides by weight whether the notice already standing is replaced, and shows the others
 * directly.
 */
#include "driver/copy_notice.h"

#include <cctype>

#include "driver/grouping_watch.h"

namespace {

// Exactly 45 characters, the whole of a row: a longer wording would no longer fit the Floppy
// Request.
const char see_the_report[] = "Copies go on; the report at the end says why.";

std::string files(int32 count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

// A count of zero adds nothing, so the list has no "0 too large" in it. Counts 2, 0 and 1 give "2
// bad names, 1 DOS device name".
void add_part(std::string* text, int32 count, const char* what) {
    if (count == 0)
        return;
    if (!text->empty())
        *text += ", ";
    *text += std::to_string(count) + " " + what;
}

// Characters, not bytes: a name may hold letters of several bytes.
size_t characters(const std::string& line) {
    // In UTF-8 each byte after a character's first has the form 10xxxxxx, so masking with 0xC0
    // leaves 0x80 and it is not counted. The two bytes C3 A9 of an accented e count as one.
    size_t count = 0;
    for (char c : line)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

bool fits(const std::string& line) {
    return characters(line) <= notice_short_width;
}

// The text when it fits a row, the fallback otherwise: a line cut in the
// middle of a path tells less than one that says where to read the rest.
std::string fitting_or(const std::string& text, const std::string& fallback) {
    return fits(text) ? text : fallback;
}

// Only a plain a to z is raised; a digit, a capital or a byte of a longer character stays as it
// is, and empty text stays empty.
std::string capitalised(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string cut(const std::string& line) {
    size_t count = 0, at = 0;
    // Stops at the first byte of character 46, so a character of several bytes is kept whole or
    // dropped whole. The count goes up only on a first byte, because the mask is tested before the
    // increment. A line that fits runs to its end and comes back unchanged.
    for (; at < line.size(); ++at)
        if ((static_cast<unsigned char>(line[at]) & 0xC0) != 0x80 && ++count > notice_short_width)
            break;
    return line.substr(0, at);
}

// Needs at least one failure. Failures that are not the file's own are the diskette's, and those
// files are offered again: 5 failed with 2 of their own gives "3 wait for the next diskette, 2
// left out."
std::string what_happens_to_the_failed(const copy_outcome& outcome, const char* first_name) {
    int32 waiting = outcome.failed - outcome.file_failures;
    if (outcome.failed == 1)
        return cut(std::string(first_name) + (waiting == 1 ? " waits for the next diskette."
                                                           : " is left out of this run."));
    if (outcome.file_failures == 0)
        return files(waiting) + " wait for the next diskette.";
    if (waiting == 0)
        return files(outcome.file_failures) + " are left out of this run.";
    return std::to_string(waiting) + " wait for the next diskette, " +
           std::to_string(outcome.file_failures) + " left out.";
}

}  // namespace

// The medium's path said by its last part alone: the reason then fits a
// row more often, and the report at the end has the whole path.
std::string with_short_paths(std::string why, const std::string& medium) {
    size_t slash = medium.rfind('/');
    // Without a slash the last part would be the whole medium, and the loop below would replace it
    // by itself for ever.
    if (medium.empty() || slash == std::string::npos)
        return why;
    std::string last = medium.substr(slash + 1);
    // The search goes on from the same place. It ends because each replacement is shorter than the
    // path by at least the slash: "/dev/fd0" becomes "fd0".
    for (size_t at = why.find(medium); at != std::string::npos; at = why.find(medium, at))
        why.replace(at, medium.size(), last);
    return why;
}

// The reason as it fits a row: whole, with short paths, or its last part
// alone (the words of the system or of mtools, such as "mtools is not
// installed (mformat not found)"); empty when none of them fits.
std::string fitting_reason(const std::string& why, const std::string& medium) {
    std::string reason = with_short_paths(why, medium);
    if (fits(reason))
        return reason;
    // System words come last in a chain such as "path: step: reason", so the last ": " is looked
    // for, and the 2 skips the colon and the space.
    size_t last = reason.rfind(": ");
    if (last != std::string::npos && fits(reason.substr(last + 2)))
        return reason.substr(last + 2);
    // Empty asks the caller to put its own standard sentence on the row.
    return "";
}

bool notice_gives_way(const copy_notice& shown, const copy_notice& next) {
    // An empty notice has weight 0, the same as weight_passed_over, so without the first test a
    // builder with nothing to tell would wipe out a standing notice of that weight.
    return !next.empty() && (shown.empty() || next.weight >= shown.weight);
}

copy_notice notice_not_ready(char drive, bool usable, const std::string& why,
                             const std::string& medium) {
    std::string reason = fitting_reason(why, medium);
    // A wrong setting is not cured by another diskette, so this fallback offers only Q, while the
    // one below also offers a retry.
    if (!usable)
        return {"Invalid drive specification",
                reason.empty() ? "Its setting is wrong: Q quits and says why." : reason,
                weight_not_ready};
    return {std::string("Not ready reading drive ") + drive,
            reason.empty() ? "Q quits and says why; any other key retries." : reason,
            weight_not_ready};
}

copy_notice notice_failed_copies(const copy_outcome& outcome, const char* first_name) {
    // Must come before the message is looked up: first_failed names a slot only when something
    // failed.
    if (outcome.failed == 0)
        return {};
    const std::string& words = outcome.message[outcome.first_failed];
    std::string named = words + " - " + first_name;
    // A message with " - " in it is taken to name its file already, so the name is not added a
    // second time. Otherwise it is added only if the whole still fits.
    bool has_name = words.find(" - ") != std::string::npos;
    std::string line1 = has_name || !fits(named) ? cut(words) : named;
    return {line1, what_happens_to_the_failed(outcome, first_name), weight_failed_copies};
}

// Only whether there is a reason matters here; its text goes to the report through the caller.
copy_notice notice_log_failed(const std::string& why) {
    if (why.empty())
        return {};
    return {"The log velmora.out cannot be written.", see_the_report, weight_work_file};
}

copy_notice notice_catalogue_failed(const std::string& why) {
    if (why.empty())
        return {};
    return {"The catalogue velmora.cat cannot be written.", see_the_report, weight_work_file};
}

copy_notice notice_scratch_failed(const std::string& why) {
    if (why.empty())
        return {};
    return {"The copy messages cannot be kept.", see_the_report, weight_work_file};
}

copy_notice notice_left_out(const list_report& report, int32 device_names, int32 too_large) {
    // Files too large are found in two places, by the list and by the check against an empty
    // diskette, and are told as one count.
    int32 larger = report.too_large + too_large;
    int32 total = report.invalid_names + larger + report.over_limit + device_names;
    // An unreadable directory has no count of files, so with nothing else left out it needs a
    // notice of its own. With other files left out it takes the second row instead of the parts.
    if (total == 0 && report.unreadable)
        return {"A directory of the specs cannot be read.",
                "Its files are left out; the report says why.", weight_passed_over};
    if (total == 0)
        return {};
    // With 1 bad name, 3 too large and 1 device name the row is "1 bad name, 3 too large, 1 DOS
    // device name", 42 characters. Another 2 past the 255th would make it 60, and the fallback is
    // shown.
    std::string parts;
    add_part(&parts, report.invalid_names,
             report.invalid_names == 1 ? "bad name" : "bad names");
    add_part(&parts, larger, "too large");
    add_part(&parts, report.over_limit, "past the 255th");
    add_part(&parts, device_names, device_names == 1 ? "DOS device name" : "DOS device names");
    std::string line2 = report.unreadable ? "A directory cannot be read; see the report."
                                          : fitting_or(parts, "The report at the end names them.");
    return {files(total) + " will not be copied:", line2, weight_left_out};
}

std::string notice_dropped_so_far(int32 dropped) {
    if (dropped == 0)
        return "";
    return files(dropped) + " left out so far; the report says why.";
}

copy_notice notice_nothing_fits(int files_left) {
    std::string line1 = files_left == 1
                            ? "The file left fits no diskette of this size."
                            : "None of the " + std::to_string(files_left) + " files left fits this size.";
    return {line1, "Insert a larger diskette, or press Q to quit.", weight_asks_the_user};
}

copy_notice notice_nothing_copied(int free_clusters) {
    return {"Nothing was copied onto this diskette.",
            "Its " + std::to_string(free_clusters) + " free clusters fit no file left.",
            weight_not_ready};
}

copy_notice notice_grouped(int diskettes, int lower_bound, const std::string& stopped) {
    if (diskettes == 0)
        return {};
    std::string count = std::to_string(diskettes) + (diskettes == 1 ? " diskette" : " diskettes");
    // A grouping that meets the lower bound cannot be bettered: 3 diskettes with a bound of 3 are
    // "the fewest possible", with a bound of 2 "at least 2". An early stop then cost nothing and
    // is not mentioned.
    bool proven = lower_bound >= diskettes;
    std::string proof = proven ? " (the fewest possible)."
                                                 : " (at least " + std::to_string(lower_bound) + ").";
    std::string next = stopped.empty() || proven ? "Each empty diskette gets its group in turn."
                                       : capitalised(stopped) + ": the best grouping found.";
    return {fitting_or("Grouped: " + count + proof, count + proof), next, weight_grouped};
}

copy_notice notice_grouping(int files, int bins, int lower_bound) {
    std::string best = grouping_progress_best(files, bins, lower_bound);
    return {grouping_progress_head(files) + "...",
            best.empty() ? "Q stops." : capitalised(best) + "; Q stops.", weight_grouped};
}

namespace {

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

// "disk03" of "velmora-a/disk03.img".
std::string stem_of(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    // Only the last ending goes, so "disk.03.img" gives "disk.03"; a name whose only dot comes
    // first, such as ".img", is kept whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

}  // namespace

copy_notice notice_images_passed(const std::string& first, const std::string& last,
                                 const std::string& start) {
    std::string held = stem_of(first) == stem_of(last)
                           ? stem_of(first)
                           : stem_of(first) + " to " + stem_of(last);
    // Each row falls back by itself, so both wordings of the first must read on into both wordings
    // of the second.
    return {fitting_or(directory_of(first) + " holds " + held + ";",
                       "Images that hold files are passed over;"),
            fitting_or("this run starts at " + stem_of(start) + ".",
                       "this run starts at the next one."),
            weight_passed_over};
}

copy_notice notice_catalogued_passed(const std::string& first, const std::string& last,
                                     const std::string& start) {
    bool one = stem_of(first) == stem_of(last);
    // A hyphen, not " to ", joins the two names: "disk01-disk03 hold files velmora.cat lists;"
    // takes 43 characters, and " to " would make it 46, one too many.
    std::string held = one ? stem_of(first) + " holds" : stem_of(first) + "-" + stem_of(last) + " hold";
    return {fitting_or(held + " files velmora.cat lists;",
                       "Images with files velmora.cat lists are kept;"),
            fitting_or(std::string(one ? "D keeps it" : "D keeps them") + "; this run starts at " +
                           stem_of(start) + ".",
                       "D keeps them; this run starts at the next."),
            weight_passed_over};
}

copy_notice notice_no_match() {
    return {"No file matches the specs.", "Nothing will be copied; any key ends the run.",
            weight_asks_the_user};
}

copy_notice notice_replaced(const std::vector<std::string>& replaced) {
    if (replaced.empty())
        return {};
    if (replaced.size() == 1) {
        // The name is what stands before the first space of the copy step's sentence, "A.ZIP" in
        // "A.ZIP replaced an older A.ZIP of 7000 bytes". It is used when the whole sentence does
        // not fit.
        std::string name = replaced[0].substr(0, replaced[0].find(' '));
        return {fitting_or(replaced[0] + ".", cut(name + " replaced an older file.")),
                "The older file is gone, as with DOS COPY.", weight_work_file};
    }
    std::string count = files(static_cast<int32>(replaced.size()));
    return {fitting_or(count + " replaced older files of their names.",
                       count + " replaced older ones."),
            "The report at the end names them.", weight_work_file};
}

namespace {

// "it is a FIFO" as a line of its own: "It is a FIFO."
std::string sentence_of(const std::string& words) {
    std::string sentence = words + ".";
    // The full stop added above means there is always a first character. The cast is needed
    // because toupper is undefined for negative char values.
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    return sentence;
}

}  // namespace

copy_notice notice_images_refused(const std::string& first, const std::string& why, int count,
                                  const std::string& next) {
    std::string takes = fitting_or("This pass takes " + stem_of(next) + ".",
                                   "This pass takes the next image.");
    // Tried in order: image and reason on one row with the next image below; image and reason on a
    // row each; then no reason at all, only the report. Several images go straight to the last, as
    // one reason would not speak for all.
    std::string named = stem_of(first) + " was passed over: " + why + ".";
    if (count == 1 && fits(named))
        return {named, takes, weight_passed_over};
    // Why, on a row of its own, says more than which image comes next:
    // the copy window's top row names that one.
    std::string passed = stem_of(first) + " was passed over:";
    if (count == 1 && !why.empty() && fits(passed) && fits(sentence_of(why)))
        return {passed, sentence_of(why), weight_passed_over};
    std::string line1 = count == 1 ? fitting_or(stem_of(first) + " was passed over.",
                                                "An image of the set was passed over.")
                                   : std::to_string(count) + " images of the set were passed over.";
    // Both wordings of takes end in a full stop, dropped here so that the sentence can go on:
    // "This pass takes disk05; the report says why." is 44 characters.
    return {line1, fitting_or(takes.substr(0, takes.size() - 1) + "; the report says why.",
                              "The report at the end says why."),
            weight_passed_over};
}

namespace {

// For the 64-bit counts of a drive's contents, with both forms given because "directories" is not
// made by adding an s.
std::string counted(uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string last_part(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// The path in at most `room` characters: whole, or its end after "...",
// from a slash where one leaves a part whole. The end tells most: it is
// the directory itself.
std::string path_in(const std::string& path, size_t room) {
    if (characters(path) <= room)
        return path;
    const std::string mark = "...";
    std::string end;
    // Going from the left, the first end that fits is the longest; a later slash replaces it and
    // stops the search. "/home/user/disks/set" in 15 characters first gives "er/disks/set", then
    // ".../disks/set". With no slash further on, the end cut inside a name stays.
    for (size_t at = 0; at < path.size(); ++at) {
        bool starts_character = (static_cast<unsigned char>(path[at]) & 0xC0) != 0x80;
        if (starts_character && characters(path.substr(at)) + mark.size() <= room &&
            (end.empty() || path[at] == '/')) {
            end = path.substr(at);
            if (path[at] == '/')
                break;
        }
    }
    return mark + end;
}

copy_notice notice_delete_warning(char drive, const std::string& directory) {
    if (directory.empty())
        return {std::string("Files on the diskette in ") + drive + ": will be deleted.",
                "Q quits now and deletes nothing.", weight_warning};
    const std::string files_in = "Files in ";
    // The 9 characters of "Files in " leave 36 for the path.
    return {files_in + path_in(directory, notice_short_width - files_in.size()),
            "will be deleted. Q quits now, deleting none.", weight_warning};
}

// The sentence is too long for one row of the Floppy Request: it goes on
// in the second, as D's warning says there what Q does.
copy_notice notice_erase_warning() {
    return {"Sources will be erased once their copies",
            "are read back. Q quits and erases nothing.", weight_warning};
}

copy_notice notice_diskette_holds(char drive, uint64_t files, uint64_t directories,
                                  const std::string& medium) {
    // The caller asks only about a diskette that holds something; with both counts zero the
    // sentence would have no object.
    std::string held;
    if (files > 0)
        held = counted(files, "file", "files");
    if (files > 0 && directories > 0)
        held += " and ";
    if (directories > 0)
        held += counted(directories, "directory", "directories");
    std::string in_drive = std::string("The diskette in ") + drive + ":";
    // Three wordings, each shorter in what it tells: the medium's name with the counts, the drive
    // letter with the counts, and the drive letter alone.
    return {fitting_or(last_part(medium) + " holds " + held + ".",
                       fitting_or(in_drive + " holds " + held + ".", in_drive + " holds files.")),
            "Any other key deletes them; Q keeps them.", weight_warning};
}

copy_notice notice_directory_holds(const std::string& directory, uint64_t files) {
    std::string held = " holds " + counted(files, "file.", "files.");
    // The subtraction cannot wrap: even a count of 20 digits makes held 34 characters, which
    // leaves 11 for the path.
    return {path_in(directory, notice_short_width - held.size()) + held,
            "Any other key deletes them; Q keeps them.", weight_warning};
}

copy_notice notice_catalogued_kept(char drive, int listed, const std::string& medium) {
    std::string in_drive = std::string("Drive ") + drive + ":";
    // A directory drive comes with an empty medium and is named by its letter.
    std::string who = medium.empty() ? in_drive : last_part(medium);
    std::string what = " holds " + files(listed) + " velmora.cat lists.";
    return {fitting_or(who + what, fitting_or(in_drive + what, in_drive + " holds files velmora.cat lists.")),
            "D keeps them; insert another, or Q quits.", weight_warning};
}

copy_notice notice_not_deleted(const std::string& why, const std::string& medium) {
    std::string reason = fitting_reason(why, medium);
    return {"The files on the diskette were not deleted.",
            reason.empty() ? "Nothing is copied; the report says why." : reason,
            weight_not_ready};
}

copy_notice notice_no_label(char drive) {
    return {std::string("Drive ") + drive + ": is a directory: it takes no label.",
            "Its diskettes are not labelled.", weight_work_file};
}

// A failed label does not stop the pass, so the fallback can say that copies go on, unlike the one
// for files that could not be deleted.
copy_notice notice_label_failed(const std::string& why, const std::string& medium) {
    std::string reason = fitting_reason(why, medium);
    return {"No volume label could be written.", reason.empty() ? see_the_report : reason,
            weight_work_file};
}
