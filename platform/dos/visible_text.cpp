/*
 * Rewrites text for display in one pass, decoding multibyte characters by the current LC_CTYPE
 * locale, so the same bytes can come out differently under another locale.
 */
#include "platform/dos/visible_text.h"

#include <cwchar>
#include <cwctype>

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
        // -1 is an invalid sequence and -2 one cut off by the end of the text; both are tested
        // before `wide`, which they leave unset.
        if (length == static_cast<size_t>(-1) || length == static_cast<size_t>(-2) ||
            length == 0 || !std::iswprint(static_cast<wint_t>(wide))) {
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
