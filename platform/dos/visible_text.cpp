#include "platform/dos/visible_text.h"

#include <cwchar>
#include <cwctype>

#ifndef __STDC_ISO_10646__
#error "the invisible characters are told by their Unicode code points"
#endif

namespace {

// Adding '@' (0x40) gives the caret letter: tab, 0x09, becomes ^I. DEL would overshoot the
// letters, hence its own case.
void put_control(unsigned char byte, std::string* out) {
    out->push_back('^');
    out->push_back(byte == 0x7F ? '?' : static_cast<char>(byte + '@'));
}

void put_hex(unsigned char byte, std::string* out) {
    const char digits[] = "0123456789abcdef";
    *out += "\\x";
    out->push_back(digits[byte >> 4]);
    out->push_back(digits[byte & 0x0F]);
}

// Unicode's format characters (general category Cf) and the other
// characters it says to ignore when nothing can render them (the fillers,
// variation selectors and the like), and the line and paragraph
// separators, which break a line the way a line end does. A terminal
// shows none of them as a glyph, yet each changes what the text around it
// looks like: U+202E prints "evil\u202Efdp.exe" as "evilexe.pdf".
struct code_range {
    unsigned long first;
    unsigned long last;
};

const code_range invisible_ranges[] = {
    {0x00AD, 0x00AD},   {0x034F, 0x034F},   {0x0600, 0x0605},   {0x061C, 0x061C},
    {0x06DD, 0x06DD},   {0x070F, 0x070F},   {0x0890, 0x0891},   {0x08E2, 0x08E2},
    {0x115F, 0x1160},   {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F},
    {0x2028, 0x202E},   {0x2060, 0x206F},   {0x3164, 0x3164},   {0xFE00, 0xFE0F},
    {0xFEFF, 0xFEFF},   {0xFFA0, 0xFFA0},   {0xFFF0, 0xFFFB},   {0x110BD, 0x110BD},
    {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A},
    {0xE0000, 0xE0FFF},
};

bool invisible_character(unsigned long code) {
    for (const auto& range : invisible_ranges)
        if (code >= range.first && code <= range.last)
            return true;
    return false;
}

// A character to show as its bytes: not printable in the locale, or one
// that prints nothing of its own. The C library's wide characters are
// Unicode code points in every locale, so the one table serves them all.
bool shown_as_bytes(wchar_t wide) {
    return !std::iswprint(static_cast<wint_t>(wide)) ||
           invisible_character(static_cast<unsigned long>(wide));
}

}  // namespace

std::string visible_text(const std::string& text) {
    std::string out;
    std::mbstate_t state{};
    size_t at = 0;
    while (at < text.size()) {
        unsigned char byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F) {
            put_control(byte, &out);
            ++at;
            continue;
        }
        wchar_t wide;
        size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, &state);
        if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) ||
            length == 0 || shown_as_bytes(wide)) {
            // Each byte of a sequence that is no printable character shows
            // on its own, and the decoder starts again at the next one.
            state = std::mbstate_t{};
            put_hex(byte, &out);
            ++at;
            continue;
        }
        out.append(text, at, length);
        at += length;
    }
    return out;
}

namespace {

// The bytes and the columns of the character at `at`: a byte that starts
// none takes one column.
size_t next_columns(const std::string& text, size_t at, std::mbstate_t* state, size_t* columns) {
    wchar_t wide;
    size_t length = std::mbrtowc(&wide, text.data() + at, text.size() - at, state);
    if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) || length == 0) {
        *state = std::mbstate_t{};
        *columns = 1;
        return 1;
    }
    int width = wcwidth(wide);
    *columns = width < 0 ? 1 : static_cast<size_t>(width);
    return length;
}

}  // namespace

size_t text_columns(const std::string& text) {
    size_t columns = 0;
    std::mbstate_t state{};
    size_t width = 0;
    for (size_t at = 0; at < text.size(); columns += width)
        at += next_columns(text, at, &state, &width);
    return columns;
}

std::string cut_to_columns(const std::string& text, size_t width) {
    std::mbstate_t state{};
    size_t used = 0;
    size_t character = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t length = next_columns(text, at, &state, &character);
        if (used + character > width)
            break;
        used += character;
        at += length;
    }
    return text.substr(0, at);
}
