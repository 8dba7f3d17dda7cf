#include "platform/dos/long_names.h"

#include <locale.h>
#include <wctype.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos/dos_pattern.h"

namespace {

constexpr int long_name_max = 255;  // UTF-16 characters of a long name
constexpr int entry_characters = 13;
constexpr char32_t not_text = 0x110000;  // plus the byte, for a byte that is not UTF-8

// One character of UTF-8 at `at`: its code point and its length, or
// not_text + the byte and a length of 1 for a byte that starts none.
char32_t next_character(const std::string& text, size_t at, size_t* length) {
    unsigned char first = static_cast<unsigned char>(text[at]);
    *length = 1;
    if (first < 0x80)
        return first;
    int follow = first >= 0xF5 ? -1 : first >= 0xF0 ? 3 : first >= 0xE0 ? 2 : first >= 0xC2 ? 1 : -1;
    if (follow < 0 || at + static_cast<size_t>(follow) >= text.size())
        return not_text + first;
    char32_t code = first & (0x3F >> follow);
    for (int i = 1; i <= follow; ++i) {
        unsigned char next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return not_text + first;
        code = (code << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are no text.
    static const char32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (code < least[follow] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return not_text + first;
    *length = static_cast<size_t>(follow) + 1;
    return code;
}

std::vector<char32_t> characters_of(const std::string& text) {
    std::vector<char32_t> out;
    size_t length = 0;
    for (size_t at = 0; at < text.size(); at += length)
        out.push_back(next_character(text, at, &length));
    return out;
}

void put_utf8(char32_t code, std::string* out) {
    if (code < 0x80) {
        out->push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out->push_back(static_cast<char>(0xC0 | (code >> 6)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out->push_back(static_cast<char>(0xE0 | (code >> 12)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out->push_back(static_cast<char>(0xF0 | (code >> 18)));
        out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out->push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

// Case is folded by Unicode's rules whatever the user's locale, so that
// "café" and "CAFÉ" are one name on every machine.
locale_t unicode_locale() {
    static locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    return locale;
}

char32_t upper(char32_t code) {
    if (code >= not_text)
        return code;
    if (code < 0x80)
        return code >= 'a' && code <= 'z' ? code - 'a' + 'A' : code;
    locale_t locale = unicode_locale();
    return locale ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(code), locale)) : code;
}

bool refused_character(char32_t code) {
    return code < 0x20 || code == 0x7F || (code < 0x80 && std::strchr("\\/:*?\"<>|", static_cast<int>(code)));
}

// Unicode keeps U+FDD0 to U+FDEF and the last two code points of every
// plane for a program's own use; U+FFFF is what VFAT pads long entries
// with, so that a name holding it reads back cut short.
bool non_character(char32_t code) {
    return (code >= 0xFDD0 && code <= 0xFDEF) || (code & 0xFFFE) == 0xFFFE;
}

std::string code_point_text(char32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(code));
    return text;
}

bool only_dots_and_blanks(const std::string& name) {
    return name.find_first_not_of(". ") == std::string::npos;
}

// mtools' reading of one part of a name: at most `count` characters, then
// blanks and dots dropped, the characters an 8.3 name refuses as "_",
// letters in capitals; padded with blanks to `count`.
std::string dos_part(const std::string& text, size_t count) {
    std::string part;
    for (char c : text.substr(0, count)) {
        if (c == ' ' || c == '.')
            continue;
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("*+,;=[]\\/:<>?\"|'", c))
            c = '_';
        else if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        part.push_back(c);
    }
    part.resize(count, ' ');
    return part;
}

// The 11 characters of the 8.3 form mtools starts from: leading dots and
// blanks skipped, split at the last dot.
std::string dos_form(const std::string& ascii) {
    std::string name = ascii.substr(std::min(ascii.find_first_not_of(". "), ascii.size()));
    size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos ? name : name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : name.substr(dot + 1);
    return dos_part(base, 8) + dos_part(extension, 3);
}

// mtools' numeric tail on the base (the first 8 of the 11 characters),
// step for step: a "~N" already there is counted up when `bump` is set,
// otherwise "~1" goes after at most six characters; a number that grows a
// digit moves the tilde left when the base is full. The number is written
// as sprintf writes it, with its NUL, and the character at the part's end
// put back.
void numeric_tail(std::string* form, bool bump) {
    constexpr int limit = 8;
    std::string& name = *form;
    int tilde = -1, dot = 0;
    unsigned sequence = 0, most = 0;
    for (; dot < limit && name[dot] != '\0' && name[dot] != ' '; ++dot) {
        char c = name[dot];
        if (c == '~') {
            tilde = dot;
            sequence = 0;
            most = 1;
        } else if (c >= '0' && c <= '9') {
            sequence = sequence * 10 + static_cast<unsigned>(c - '0');
            most *= 10;
        } else {
            tilde = -1;
        }
    }
    if (tilde == -1) {
        tilde = dot > limit - 2 ? limit - 2 : dot;
        dot = dot > limit - 2 ? limit : dot + 2;
        sequence = 1;
    } else {
        if (bump)
            ++sequence;
        if (sequence >= most)
            dot >= limit ? --tilde : ++dot;
    }
    char kept = name[static_cast<size_t>(dot)];
    std::string tail = "~" + std::to_string(sequence);
    tail.push_back('\0');
    for (size_t i = 0; i < tail.size() && tilde + i < name.size(); ++i)
        name[static_cast<size_t>(tilde) + i] = tail[i];
    name[static_cast<size_t>(dot)] = kept;
}

std::string alias_text(const std::string& form) {
    std::string base = form.substr(0, 8), extension = form.substr(8, 3);
    base = base.substr(0, base.find('\0'));
    base.erase(base.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    return extension.empty() ? base : base + "." + extension;
}

// mtools takes a base that ends in "~" and digits for an alias numbered
// already; one that ends in a "~" alone it numbers 0, and the number's NUL
// lands in the extension: an 8.3 entry that no DOS reads, behind long
// entries whose checksum is not its own.
bool base_ends_in_tilde(const std::string& form) {
    std::string base = form.substr(0, 8);
    base.erase(base.find_last_not_of(' ') + 1);
    return !base.empty() && base.back() == '~';
}

}  // namespace

name_kind classify_name(const char* name, std::string* why) {
    std::string text = name;
    std::vector<char32_t> characters = characters_of(text);
    for (char32_t code : characters) {
        if (code >= not_text) {
            // Most such names came from an old disk in Latin-1, and one
            // command renames them to what a diskette takes.
            *why = "holds bytes that are not UTF-8 (from a Latin-1 disk, convmv -f latin1 -t "
                   "utf8 --notest renames it)";
            return name_unholdable;
        }
        if (refused_character(code)) {
            *why = code < 0x20 || code == 0x7F ? "holds a control character"
                                               : std::string("holds \"") + static_cast<char>(code) +
                                                     "\", which no diskette takes";
            return name_unholdable;
        }
        if (non_character(code)) {
            *why = "holds the non-character " + code_point_text(code) + ", which no diskette takes";
            return name_unholdable;
        }
    }
    if (text.empty() || only_dots_and_blanks(text)) {
        *why = "is nothing but dots and blanks";
        return name_unholdable;
    }
    if (utf16_length(text) > long_name_max) {
        *why = "is longer than 255 characters";
        return name_unholdable;
    }
    if (text.back() == '.' || text.back() == ' ') {
        *why = "ends in a dot or a blank, which FAT drops";
        return name_unholdable;
    }
    // DOS takes an apostrophe in an 8.3 name, mtools does not: it writes
    // such a name in long entries beside an alias, as any long name.
    return dos_name_valid(name) && !std::strchr(name, '\'') ? name_short : name_long;
}

name_kind classify_name_of_any_bytes(const char* name, std::string* why) {
    std::string text = name;
    std::string as_text;
    bool bytes = false;
    size_t length = 0;
    for (size_t at = 0; at < text.size(); at += length) {
        bool character = utf8_character_at(text, at, &length);
        as_text.append(character ? text.substr(at, length) : "_");
        bytes = bytes || !character;
    }
    if (!bytes)
        return classify_name(name, why);
    // Its other faults, told as of the name with its bytes taken for text.
    name_kind kind = classify_name(as_text.c_str(), why);
    return kind == name_unholdable ? kind : name_long;
}

bool utf8_character_at(const std::string& text, size_t at, size_t* length) {
    return next_character(text, at, length) < not_text;
}

bool mixed_case_name(const char* name) {
    bool small = false, capital = false;
    for (const char* c = name; *c; ++c) {
        if (*c == '.') {
            if (small && capital)
                return true;
            small = capital = false;
        }
        small = small || (*c >= 'a' && *c <= 'z');
        capital = capital || (*c >= 'A' && *c <= 'Z');
    }
    return small && capital;
}

int utf16_length(const std::string& name) {
    int length = 0;
    for (char32_t code : characters_of(name))
        length += code >= 0x10000 && code < not_text ? 2 : 1;
    return length;
}

int long_name_entries(const std::string& name) {
    return 1 + (utf16_length(name) + entry_characters - 1) / entry_characters;
}

std::string folded_name(const std::string& name) {
    std::string out;
    for (char32_t code : characters_of(name)) {
        if (code >= not_text)
            out.push_back(static_cast<char>(code - not_text));
        else
            put_utf8(upper(code), &out);
    }
    return out;
}

std::string ascii_stand_in(const std::string& name, char stand) {
    std::string out;
    for (char32_t code : characters_of(name)) {
        if (code < 0x80)
            out.push_back(static_cast<char>(code));
        else
            out.append(code >= 0x10000 && code < not_text ? 2 : 1, stand);
    }
    return out;
}

namespace {

std::string alias_of(const std::string& ascii,
                     const std::function<bool(const std::string&)>& taken) {
    std::string form = dos_form(ascii);
    numeric_tail(&form, false);
    // Far more tries than any root directory has entries.
    for (int tries = 0; tries < 100000 && taken(alias_text(form)); ++tries)
        numeric_tail(&form, true);
    return alias_text(form);
}

}  // namespace

std::string mtools_stand_in(const std::string& name, char stand) {
    std::string given = ascii_stand_in(name, stand);
    if (base_ends_in_tilde(dos_form(given)))
        for (char& c : given)
            if (c == '~')
                c = stand;
    return given;
}

std::string short_alias(const std::string& name,
                        const std::function<bool(const std::string&)>& taken) {
    return alias_of(mtools_stand_in(name, '+'), taken);
}

std::u16string utf16_of(const std::string& name) {
    std::u16string out;
    for (char32_t code : characters_of(name)) {
        if (code >= not_text)
            return u"";
        if (code >= 0x10000) {
            code -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(code));
        }
    }
    return out;
}

std::u32string unicode_of(const std::string& text) {
    std::u32string out;
    for (char32_t code : characters_of(text))
        out.push_back(code >= not_text ? U'\uFFFD' : code);
    return out;
}

std::string utf8_of(const std::u16string& units) {
    std::string out;
    for (size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        put_utf8(code, &out);
    }
    return out;
}
