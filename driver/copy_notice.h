// What the copy window tells the user on its two free rows, where the
// copy's own display has no word for it: a diskette that is not ready,
// files that could not be copied, files passed over, a log that failed.
#pragma once

#include <string>

#include "driver/copy_step.h"
#include "driver/filelist.h"

// The Floppy Request window's rows hold 45 characters of a notice line.
constexpr size_t notice_short_width = 45;

struct copy_notice {
    std::string line1;
    std::string line2;
    bool empty() const { return line1.empty(); }
};

copy_notice notice_not_ready(const std::string& why);
copy_notice notice_failed_copies(const copy_outcome& outcome);
copy_notice notice_log_failed(const std::string& why);
copy_notice notice_scratch_failed(const std::string& why);
copy_notice notice_passed_over(const list_report& report);
copy_notice notice_nothing_fits(int files_left);
