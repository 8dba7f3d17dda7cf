/*
 * Gathers the outcome of a run in a run_report and turns it into the closing text. The report_
 * functions add to the record while the run goes on; report_text then reads it without changing
 * it, and adds the files that file_index still holds. Names and their reasons lie in separate
 * vectors matched by position, so each pair must grow together. Strings are stored as they came
 * and go through visible_text when the text is built.
 */
#include "driver/run_report.h"

#include <csignal>

#include "driver/file_names.h"
#include "platform/dos/visible_text.h"

namespace {

std::string files(int32 count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

std::string diskettes(int32 count) {
    return std::to_string(count) + (count == 1 ? " diskette" : " diskettes");
}

// An empty first_medium means the diskettes have no names, and nothing is added. One named
// diskette gives " (velmora-a/disk01.img)", several give " (velmora-a/disk01.img to
// velmora-a/disk03.img)".
std::string where(const run_report& report) {
    if (report.first_medium.empty())
        return "";
    if (report.first_medium == report.last_medium)
        return " (" + visible_text(report.first_medium) + ")";
    return " (" + visible_text(report.first_medium) + " to " +
           visible_text(report.last_medium) + ")";
}

// A pass that put nothing on its diskette used none: with no diskette
// used, the report says only how many files were copied.
std::string onto(const run_report& report) {
    if (report.diskettes_used == 0)
        return "";
    return " onto " + diskettes(report.diskettes_used) + where(report);
}

// A heading and one line per file, "  NAME: why"; nothing when none.
std::string named_lines(const char* heading, const std::vector<std::string>& names,
                        const std::vector<std::string>& reasons) {
    if (names.empty())
        return "";
    std::string text = std::string(heading) + "\n";
    // The index runs over names alone, so reasons must be at least as long.
    for (size_t i = 0; i < names.size(); ++i)
        text += "  " + visible_text(names[i]) + ": " + visible_text(reasons[i]) + "\n";
    return text;
}

std::string signal_name(int number) {
    const struct {
        int number;
        const char* name;
    } names[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};
    for (const auto& known : names)
        if (known.number == number)
            return known.name;
    // A signal outside the table is still reported, by its number, as in "signal 10".
    return "signal " + std::to_string(number);
}

// Which signal ended the run, and, where files are left (quit, stopped,
// or past the 255th) and tracking kept what was copied, how it goes on.
std::string ending_lines(const run_report& report, size_t waiting) {
    std::string text;
    if (report.stopped_by != 0)
        text += "The run was stopped by " + signal_name(report.stopped_by) + ".\n";
    // Files left out for a reason of their own are not counted here, as going on would not wait
    // for them: 3 waiting and 2 past the limit make "5 files left", however many names stand under
    // "Not copied:".
    size_t left = waiting + static_cast<size_t>(report.past_the_255th);
    if (report.tracking && left > 0)
        text += "velmora --resume goes on with the " + std::to_string(left) +
                (left == 1 ? " file left.\n" : " files left.\n");
    return text;
}

}  // namespace

// The extern declaration in the header gives this array external linkage; a const at namespace
// scope would otherwise be visible in this file alone.
const char listed_not_held_heading[] = "Listed in velmora.cat, but not on their diskettes:";

void report_passed_over(run_report* report, const list_report& list) {
    for (size_t i = 0; i < list.passed_names.size(); ++i)
        report_left_out(report, list.passed_names[i], list.passed_reasons[i]);
    report->past_the_255th += list.over_limit;
    // The list counts what it passed over by cause but may name fewer. With 3 invalid names, 1
    // file too large and 10 over the limit, 14 are counted; if 5 are named, the note speaks of "9
    // files more".
    int32 counted = list.invalid_names + list.too_large + list.over_limit;
    int32 named = static_cast<int32>(list.passed_names.size());
    if (counted > named)
        report_note(report, files(counted - named) + " more matching the specs, not named here, "
                                                     "were left out as well");
    if (list.unreadable)
        report_note(report, "A directory of the specs could not be read: " +
                                list.unreadable_reason);
    for (const auto& spec : list.outside_specs)
        report_note(report, "The spec " + spec +
                                " reaches outside the current directory and finds nothing: "
                                "files are copied from here and below only");
}

void report_left_out(run_report* report, const std::string& name, const std::string& reason) {
    report->names.push_back(name);
    report->reasons.push_back(reason);
}

void report_alias(run_report* report, const std::string& name, const std::string& alias) {
    report->aliases.push_back(name + " as " + alias);
}

// A note with exactly the same text is kept once, so a trouble met again and again takes one line
// of the report. The order of first arrival is kept.
void report_note(run_report* report, const std::string& note) {
    for (const auto& known : report->notes)
        if (known == note)
            return;
    report->notes.push_back(note);
}

void report_diskette(run_report* report, int32 files, const std::string& medium) {
    if (files == 0)
        return;
    report->files_copied += files;
    ++report->diskettes_used;
    // The first name is set once and the last one each time, so the two span the diskettes that
    // received files. Where medium is empty both stay empty, and where() adds nothing.
    if (report->first_medium.empty())
        report->first_medium = medium;
    report->last_medium = medium;
}

void report_erasure(run_report* report, const std::string& name, bool moved,
                    const std::string& why_kept) {
    // why_kept matters only for a source that stayed; for a moved file it is ignored.
    if (moved) {
        ++report->files_moved;
        return;
    }
    report->kept_names.push_back(name);
    report->kept_reasons.push_back(why_kept);
}

std::string report_text(const run_report& report, const int16* file_index,
                        const FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                        int16 total_files) {
    // Copies, because the waiting files join the list for this text alone and the report is const.
    std::vector<std::string> names = report.names;
    std::vector<std::string> reasons = report.reasons;
    size_t waiting = 0;
    // Position 0 of the tables holds no file. A position that is not 0 is the entry number for
    // both filelist and file_origin, which share their numbering.
    for (int p = 1; p <= total_files; ++p) {
        if (file_index[p] == 0)
            continue;
        names.push_back(listed_name(filelist[file_index[p]], file_origin[file_index[p]]));
        reasons.push_back("not copied yet when the run ended");
        ++waiting;
    }
    // By now names holds the files left out and those waiting. With 5 copied, 2 copied earlier and
    // 3 names the total is 10, and the line reads "5 of 10 files copied".
    int32 matched =
        report.files_copied + report.copied_earlier + static_cast<int32>(names.size());
    std::string text = "velmora: ";
    // The order of the tests matters: names is empty too when nothing matched, and that case must
    // not read "0 files copied". When an earlier run copied everything the second branch does say
    // that, and the clause about the earlier run explains it.
    if (matched == 0)
        text += "no file matched the specs";
    else if (names.empty())
        text += files(report.files_copied) + " copied" + onto(report);
    else
        text += std::to_string(report.files_copied) + " of " + files(matched) + " copied" +
                onto(report);
    if (report.copied_earlier > 0)
        text += ", and " + files(report.copied_earlier) + " by the earlier run";
    if (report.erasing)
        text += "; " + files(report.files_moved) + " moved, their sources erased";
    text += ".\n";
    if (!report.aliases.empty())
        text += "Copied under an 8.3 alias:\n";
    for (const auto& line : report.aliases)
        text += "  " + visible_text(line) + "\n";
    if (!report.earlier_files.empty())
        text += "Copied earlier:\n";
    for (const auto& line : report.earlier_files)
        text += "  " + visible_text(line) + "\n";
    if (!report.listed_not_held.empty())
        text += std::string(listed_not_held_heading) + "\n";
    for (const auto& line : report.listed_not_held)
        text += "  " + visible_text(line) + "\n";
    text += named_lines("Not copied:", names, reasons);
    // These files did reach a diskette and are part of files_copied, so they stay out of names and
    // do not turn the first line into "5 of 10".
    text += named_lines("Copied, but not erased:", report.kept_names, report.kept_reasons);
    for (const auto& note : report.notes)
        text += visible_text(note) + "\n";
    // Passes the count of waiting files, not the size of names, which also holds files left out
    // for good reason.
    return text + ending_lines(report, waiting);
}
