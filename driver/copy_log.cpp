/*
 * Writes and reads back the file lines of the tracking log. log_line and file_line share the same
 * marks, so a change to either mark must suit both, and logs already written as well.
 */
#include "driver/copy_log.h"

#include <cstdio>
#include <cstdlib>

#include "platform/dos/dos_pattern.h"
#include "platform/dos/text_file.h"

const char log_file_name[] = "velmora.out";
const char log_separator[] = "\r\n************************\r\n";

namespace {

const char size_mark[] = " - ";
const char alias_mark[] = " as ";
// Enough for INT32_MAX, 2147483647, and too few to overflow strtoll.
constexpr size_t size_digits_max = 10;

bool file_line(const std::string& line, logged_file* file) {
    // The last mark counts: "a - b.txt - 120" gives the name "a - b.txt" and the size 120.
    size_t dash = line.rfind(size_mark);
    size_t digits_at = dash + sizeof size_mark - 1;
    if (dash == std::string::npos || dash == 0 || digits_at >= line.size() ||
        digits_at + size_digits_max < line.size())
        return false;
    std::string digits = line.substr(digits_at);
    if (digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    long long size = std::strtoll(digits.c_str(), nullptr, 10);
    if (size > INT32_MAX)
        return false;
    *file = {line.substr(0, dash), static_cast<int32>(size)};
    return true;
}

}  // namespace

std::string log_line(const std::string& name, const std::string& alias, uint64_t size) {
    // The largest 64-bit number has 20 digits, so it fits with its ending null.
    char digits[24];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(size));
    std::string logged = alias.empty() ? name : name + alias_mark + alias;
    return logged + size_mark + digits + "\r\n";
}

std::vector<logged_file> log_files(const std::string& text) {
    std::vector<logged_file> files;
    for (std::string line : text_lines(text)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        logged_file file;
        if (file_line(line, &file))
            files.push_back(file);
    }
    return files;
}

bool log_names(const std::string& logged, const std::string& name, bool long_name) {
    if (logged == name)
        return true;
    // "Long name.txt as LONGNA~1.TXT" belongs to "Long name.txt" only because what follows the
    // mark is a valid 8.3 name.
    std::string as = name + alias_mark;
    return long_name && logged.size() > as.size() && logged.rfind(as, 0) == 0 &&
           dos_name_valid(logged.c_str() + as.size());
}
