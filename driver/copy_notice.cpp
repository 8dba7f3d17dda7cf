#include "driver/copy_notice.h"

namespace {

std::string files(int32 count) {
    return std::to_string(count) + (count == 1 ? " file" : " files");
}

void add_part(std::string* text, int32 count, const char* what) {
    if (count == 0)
        return;
    if (!text->empty())
        *text += ", ";
    *text += std::to_string(count) + " " + what;
}

}  // namespace

// The space query says "Drive A: (where) is not ready: why"; the first
// line keeps the drive, and its medium when that fits the Floppy Request's
// row, the second the reason.
copy_notice notice_not_ready(const std::string& why) {
    const std::string marker = " is not ready: ";
    size_t at = why.find(marker);
    if (at == std::string::npos)
        return {"The diskette is not ready.", why};
    std::string drive = why.substr(0, at);
    if (drive.size() + 14 > notice_short_width)
        drive = drive.substr(0, drive.find(" ("));
    return {drive + " is not ready.", why.substr(at + marker.size())};
}

copy_notice notice_failed_copies(const copy_outcome& outcome) {
    if (outcome.failed == 0)
        return {};
    std::string first = std::string(outcome.first_failed) + ": " + outcome.first_reason;
    return {files(outcome.failed) + " of this diskette could not be copied;", first};
}

copy_notice notice_log_failed(const std::string& why) {
    if (why.empty())
        return {};
    return {"The log velmora.out could not be written:", why};
}

copy_notice notice_scratch_failed(const std::string& why) {
    if (why.empty())
        return {};
    return {"The copy messages could not be kept:", why};
}

copy_notice notice_passed_over(const list_report& report) {
    if (report.unreadable)
        return {"A directory to search could not be read:", report.unreadable_reason};
    int32 total = report.invalid_names + report.too_large + report.over_limit;
    if (total == 0)
        return {};
    std::string parts;
    add_part(&parts, report.invalid_names, "without an 8.3 name");
    add_part(&parts, report.too_large, "too large for a diskette");
    add_part(&parts, report.over_limit, "past the 255th");
    const char* verb = total == 1 ? " matching the specs was passed over:" : " matching the specs were passed over:";
    return {files(total) + verb, parts};
}

copy_notice notice_nothing_fits(int files_left) {
    std::string verb = files_left == 1 ? " left fits" : " left fit";
    return {files(files_left) + verb + " on no diskette of this size.",
            "Insert a larger diskette, or press Q to quit."};
}
