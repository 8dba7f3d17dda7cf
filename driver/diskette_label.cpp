#include "driver/diskette_label.h"

#include <cstring>

namespace {

// Besides letters, digits and the blank, what a DOS volume label takes
// and mtools writes as it is.
const char label_marks[] = "!#$%&'()-@_`{}~";

char label_character(char c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    bool plain = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ';
    return plain || (c != '\0' && std::strchr(label_marks, c)) ? c : '_';
}

std::string last_part(const char* path) {
    std::string text = path ? path : "";
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

// Blanks at either end would show as nothing, or as a label that seems
// to start late.
std::string without_outer_blanks(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string diskette_label(const char* volume_name, const char* directory_path, int number) {
    std::string given = volume_name && volume_name[0] ? volume_name : last_part(directory_path);
    // A character of several bytes (UTF-8) is one "_", not one per byte.
    std::string name;
    for (char c : given)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            name += label_character(c);
    std::string digits = std::to_string(number);
    if (digits.size() < 2)
        digits = "0" + digits;
    size_t room = label_length > digits.size() + 1 ? label_length - digits.size() - 1 : 0;
    name = without_outer_blanks(without_outer_blanks(name).substr(0, room));
    return name.empty() ? digits : name + " " + digits;
}
