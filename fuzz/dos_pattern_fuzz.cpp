// DOS matching on any pattern and name. The input is the pattern, a NUL
// byte, then the name (without a NUL, the whole input is both).
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_files.h"
#include "platform/dos/dos_pattern.h"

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

    // Case does not count on either side.
    FUZZ_CHECK(dos_match(upper_ascii(pattern).c_str(), upper_ascii(name).c_str()) == matched);
    // "*.*" finds every name, and a valid name (which holds no wildcard)
    // is found by itself.
    FUZZ_CHECK(dos_match("*.*", name.c_str()));
    if (valid) {
        FUZZ_CHECK(dos_match(name.c_str(), name.c_str()));
        FUZZ_CHECK(std::strpbrk(name.c_str(), "*? ") == nullptr);
        FUZZ_CHECK(name.size() <= 12);
    }
    return 0;
}
