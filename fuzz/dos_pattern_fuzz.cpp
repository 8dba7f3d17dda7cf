// DOS matching on any pattern and name, and what becomes of the name when
// it is a long one. The input is the pattern, a NUL byte, then the name
// (without a NUL, the whole input is both).
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_files.h"
#include "platform/dos/dos_pattern.h"
#include "platform/dos/long_names.h"

namespace {

std::string upper_ascii(std::string text) {
    for (char& ch : text)
        if (ch >= 'a' && ch <= 'z')
            ch = static_cast<char>(ch - 'a' + 'A');
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string input(reinterpret_cast<const char*>(data), size);
    size_t nul = input.find('\0');
    std::string pattern = input.substr(0, nul);
    std::string name = nul == std::string::npos ? pattern : input.substr(nul + 1);
    name = name.substr(0, name.find('\0'));

    bool matched = dos_match(pattern.c_str(), name.c_str());
    bool valid = dos_name_valid(name.c_str());
    dos_name_valid(pattern.c_str());

    // Case does not count on either side, accented letters included.
    FUZZ_CHECK(dos_match(upper_ascii(pattern).c_str(), upper_ascii(name).c_str()) == matched);
    FUZZ_CHECK(dos_match(folded_name(pattern).c_str(), folded_name(name).c_str()) == matched);
    // "*.*" finds every name, "*" every name without an extension: with
    // no dot, or with nothing after its last one.
    FUZZ_CHECK(dos_match("*.*", name.c_str()));
    bool no_extension = name.find('.') == std::string::npos || name.back() == '.';
    FUZZ_CHECK(dos_match("*", name.c_str()) == no_extension);
    if (valid) {
        FUZZ_CHECK(std::strpbrk(name.c_str(), "*? ") == nullptr);
        FUZZ_CHECK(name.size() <= 12);
    }

    // Any name a diskette takes (which holds no wildcard) is found by
    // itself; a long name has an 8.3 alias, and its entries and UTF-16
    // form are within what a diskette takes.
    std::string why;
    name_kind kind = classify_name(name.c_str(), &why);
    FUZZ_CHECK((kind == name_unholdable) == !why.empty());
    FUZZ_CHECK(kind != name_short || valid);
    if (kind != name_unholdable)
        FUZZ_CHECK(dos_match(name.c_str(), name.c_str()));
    if (kind == name_long) {
        std::string alias = short_alias(name, [](const std::string&) { return false; });
        FUZZ_CHECK(dos_name_valid(alias.c_str()));
        int entries = long_name_entries(name);
        FUZZ_CHECK(entries >= 2 && entries <= 21);
        FUZZ_CHECK(static_cast<int>(utf16_of(name).size()) == utf16_length(name));
    }
    return 0;
}
