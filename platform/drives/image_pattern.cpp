/*
 * Splits an image path into the text before and after its one number field, and builds the path of
 * a numbered image from those parts. The parser goes through the text once, keeping plain
 * characters and "%%" itself and handing any other "%" to the field reader, which moves the shared
 * index on. The caller's pattern is assigned only once the whole text has parsed, so a failure
 * leaves it untouched.
 */
#include "platform/drives/image_pattern.h"

namespace {

constexpr int max_width = 9;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the field that starts at text[at] == '%' and is not "%%". On
// success `at` is left on the field's final 'd'.
bool read_field(const std::string& text, size_t* at, image_pattern* pattern, std::string* error) {
    size_t i = *at + 1;
    bool zero_pad = false;
    if (i < text.size() && text[i] == '0') {
        zero_pad = true;
        ++i;
    }
    int width = 0;
    size_t digits = 0;
    while (i < text.size() && is_digit(text[i])) {
        width = width * 10 + (text[i] - '0');
        ++i;
        ++digits;
        // Tested after each digit, so the width gets no higher than 99 before the loop stops and
        // cannot overflow: "%12d" fails at 12.
        if (width > max_width) {
            *error = "the number field in \"" + text + "\" is wider than 9 digits";
            return false;
        }
    }
    if (i >= text.size() || text[i] != 'd') {
        *error = "\"" + text + "\" has a \"%\" that is neither a number field (%d, %Nd, %0Nd) nor \"%%\"";
        return false;
    }
    if (zero_pad && digits == 0)
        zero_pad = false;  // "%0d" is "%d", as printf reads it
    pattern->has_field = true;
    pattern->width = width;
    pattern->zero_pad = zero_pad;
    *at = i;
    return true;
}

}  // namespace

bool parse_image_pattern(const std::string& text, image_pattern* pattern, std::string* error) {
    image_pattern result{false, "", "", 0, false};
    for (size_t i = 0; i < text.size(); ++i) {
        // Chosen afresh for each character, since reading the field sets has_field: "disk%02d.img"
        // puts "disk" in the prefix and ".img" in the suffix.
        std::string& side = result.has_field ? result.suffix : result.prefix;
        if (text[i] != '%') {
            side += text[i];
            continue;
        }
        if (i + 1 < text.size() && text[i + 1] == '%') {
            side += '%';
            ++i;
            continue;
        }
        if (result.has_field) {
            *error = "\"" + text + "\" has more than one number field";
            return false;
        }
        if (!read_field(text, &i, &result, error))
            return false;
    }
    *pattern = result;
    return true;
}

std::string image_pattern_path(const image_pattern& pattern, int number) {
    if (!pattern.has_field)
        return pattern.prefix;
    std::string digits = std::to_string(number);
    // Comparing before subtracting keeps the unsigned difference from wrapping. The width is only
    // a minimum: with "%02d", 7 becomes "07" and 123 stays "123".
    if (static_cast<size_t>(pattern.width) > digits.size())
        digits.insert(0, pattern.width - digits.size(), pattern.zero_pad ? '0' : ' ');
    return pattern.prefix + digits + pattern.suffix;
}
