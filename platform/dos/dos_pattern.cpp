#include "platform/dos/dos_pattern.h"

#include <cstring>
#include <strings.h>

#include "platform/dos/long_names.h"

namespace {

constexpr int base_max = 8;
constexpr int extension_max = 3;

bool fat_character(unsigned char ch) {
    // Bytes from 0x7F up drop out here, and so does NUL, which strchr would otherwise find as the
    // end of its own list.
    if (ch <= 0x20 || ch >= 0x7F)
        return false;
    return std::strchr("\"*+,/:;<=>?[\\]|", ch) == nullptr;
}

char upper(char ch) {
    return (ch >= 'a' && ch <= 'z') ? static_cast<char>(ch - 'a' + 'A') : ch;
}

// A name or a pattern as characters, letters in capitals, split at its
// last dot. Bytes that are not UTF-8 all read as U+FFFD: such names are
// only counted, never copied, so telling them apart gains nothing.
struct split_name {
    std::u32string base;
    std::u32string extension;
};

split_name split_at_last_dot(const char* text) {
    std::u32string characters = unicode_of(folded_name(text));
    size_t dot = characters.rfind(U'.');
    if (dot == std::u32string::npos)
        return {characters, U""};
    return {characters.substr(0, dot), characters.substr(dot + 1)};
}

// Past the end of the name what is left of the pattern matches nothing
// but wildcards: "?" matches none only there.
bool only_wildcards(const std::u32string& pattern, size_t from) {
    for (size_t p = from; p < pattern.size(); ++p)
        if (pattern[p] != U'*' && pattern[p] != U'?')
            return false;
    return true;
}

// "*" tries the shortest run first and takes one more character each time
// what follows it fails, from the last "*" only: no run of a name can make
// the pattern take exponential time.
bool part_match(const std::u32string& pattern, const std::u32string& name) {
    size_t p = 0, n = 0, star = std::u32string::npos, resume = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            resume = n;
        } else if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (star != std::u32string::npos) {
            p = star + 1;
            n = ++resume;
        } else {
            return false;
        }
    }
    return only_wildcards(pattern, p);
}

}  // namespace

bool dos_name_valid(const char* name) {
    int length = static_cast<int>(std::strlen(name));
    if (length == 0 || length > base_max + 1 + extension_max)
        return false;
    const char* dot = std::strchr(name, '.');
    int base_length = dot ? static_cast<int>(dot - name) : length;
    if (base_length < 1 || base_length > base_max)
        return false;
    if (dot) {
        int extension_length = length - base_length - 1;
        if (extension_length < 1 || extension_length > extension_max)
            return false;
        // "A.B.C" gets this far, since the text after its first dot is just 3 characters long.
        if (std::strchr(dot + 1, '.'))
            return false;
    }
    for (int i = 0; i < length; ++i)
        if (name[i] != '.' && !fat_character(static_cast<unsigned char>(name[i])))
            return false;
    return true;
}

bool dos_name_in_capitals(const char* name, std::string* dos) {
    if (!dos_name_valid(name))
        return false;
    dos->clear();
    for (const char* c = name; *c; ++c)
        dos->push_back(upper(*c));
    return true;
}

bool plain_name(const char* name) {
    return name[0] != '\0' && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 &&
           std::strpbrk(name, "/\\") == nullptr;
}

bool dos_device_name(const char* name) {
    static const char* const devices[] = {"NUL", "AUX", "CON", "PRN"};
    const char* dot = std::strchr(name, '.');
    size_t base = dot ? static_cast<size_t>(dot - name) : std::strlen(name);
    for (const char* device : devices)
        if (base == 3 && strncasecmp(name, device, 3) == 0)
            return true;
    // The length test comes first, so name[3] is known to exist; "COM0" is no device.
    return base == 4 && (strncasecmp(name, "COM", 3) == 0 || strncasecmp(name, "LPT", 3) == 0) &&
           name[3] >= '1' && name[3] <= '9';
}

bool dos_match(const char* pattern, const char* name) {
    if (pattern[0] == '\0')
        return false;
    split_name wanted = split_at_last_dot(pattern);
    split_name found = split_at_last_dot(name);
    return part_match(wanted.base, found.base) && part_match(wanted.extension, found.extension);
}
