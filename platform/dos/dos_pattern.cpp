/*
 * Decides whether a name fits the 8.3 form and whether a wildcard pattern matches it, looking at
 * characters only and never at the disk. The validity tests reject a name at the first broken
 * rule, while matching takes names of any form: pattern and name are each split and cut to 8 and 3
 * characters, then base and extension are compared separately and both must agree. Case is folded
 * for ASCII letters alone. The functions keep no state, so they can be called in any order.
 */
#include "platform/dos/dos_pattern.h"

#include <cstring>
#include <strings.h>

namespace {

constexpr int base_max = 8;
constexpr int extension_max = 3;

// One part of an 8.3 form, pointing into the caller's text.
struct name_part {
    const char* text;
    int length;
};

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

name_part cut(const char* text, int length, int most) {
    return name_part{text, length < most ? length : most};
}

// The 8.3 form of a text, split at its last dot; without a dot the
// extension is empty.
void split_83(const char* text, name_part* base, name_part* extension) {
    int length = static_cast<int>(std::strlen(text));
    // The last dot splits, so "archive.tar.gz" gives the base "archive.", cut from 11 characters
    // to 8, and the extension "gz".
    const char* dot = std::strrchr(text, '.');
    if (!dot) {
        *base = cut(text, length, base_max);
        *extension = name_part{text + length, 0};
        return;
    }
    int base_length = static_cast<int>(dot - text);
    *base = cut(text, base_length, base_max);
    *extension = cut(dot + 1, length - base_length - 1, extension_max);
}

bool part_match(name_part pattern, name_part name) {
    int n = 0;
    for (int p = 0; p < pattern.length; ++p) {
        char ch = pattern.text[p];
        if (ch == '*')
            return true;
        if (ch == '?') {
            // Past the end of the name a "?" matches nothing; a literal
            // character after it then fails below, so "none" only ever
            // succeeds at the end of the part.
            if (n < name.length)
                ++n;
            continue;
        }
        if (n >= name.length || upper(name.text[n]) != upper(ch))
            return false;
        ++n;
    }
    // Without a "*" the whole part must be used up, so an empty pattern part matches only an empty
    // name part.
    return n == name.length;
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
    const char* pattern_dot = std::strchr(pattern, '.');
    if (pattern_dot && std::strchr(pattern_dot + 1, '.'))
        return false;
    name_part pattern_base, pattern_extension, name_base, name_extension;
    split_83(pattern, &pattern_base, &pattern_extension);
    split_83(name, &name_base, &name_extension);
    return part_match(pattern_base, name_base) && part_match(pattern_extension, name_extension);
}
