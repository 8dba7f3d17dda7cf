#include "driver/resume.h"

#include <cstdlib>

#include "driver/diskette_pass.h"
#include "platform/dos/text_file.h"
#include "platform/dos/visible_text.h"

namespace {

const char log_name[] = "velmora.out";
// Far more than the lines of a thousand runs; a log beyond it is read up
// to here.
constexpr size_t log_read_max = 16 * 1024 * 1024;

// "NAME - SIZE" as the copy step writes it; separators, the empty lines
// and anything else are no file lines.
bool file_line(const std::string& line, logged_file* file) {
    size_t dash = line.rfind(" - ");
    if (dash == std::string::npos || dash == 0 || dash + 3 >= line.size() || dash + 3 + 10 < line.size())
        return false;
    std::string digits = line.substr(dash + 3);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long long size = std::strtoll(digits.c_str(), nullptr, 10);
    if (size > INT32_MAX)
        return false;
    *file = {line.substr(0, dash), static_cast<int32>(size)};
    return true;
}

}  // namespace

bool read_earlier_log(std::vector<logged_file>* logged, std::string* why) {
    std::string text, error;
    bool cut = false, missing = false;
    if (!text_read_whole(log_name, log_read_max, &text, &cut, &missing, &error)) {
        *why = missing ? "--resume needs velmora.out, the log of the earlier run (made with "
                         "tracking on, option T); there is none here"
                       : "--resume cannot read velmora.out: " + visible_text(error);
        return false;
    }
    logged->clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        logged_file file;
        if (file_line(line, &file))
            logged->push_back(file);
        start = end + 1;
    }
    return true;
}

int16 mark_copied_earlier(const std::vector<logged_file>& logged, const FILE_INFO* filelist,
                          int16* file_index, int16* misc_data, int16 total_files) {
    int16 marked = 0;
    for (int p = 1; p <= total_files; ++p) {
        const FILE_INFO& file = filelist[file_index[p]];
        if (file_index[p] == 0)
            continue;
        for (const auto& earlier : logged)
            if (earlier.name == file.filename && earlier.size == file.filesize) {
                file_index[p] = 0;
                ++marked;
                break;
            }
    }
    misc_data[files_left] = count_files_left(file_index, total_files);
    advance_low_position(misc_data, file_index, total_files);
    return marked;
}
