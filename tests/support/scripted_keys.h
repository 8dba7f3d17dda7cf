// A key source that plays a fixed script of DOS key bytes, for driving the
// menus and forms against the screen model. Running out of script is a test
// failure, not a hang: it throws.
#pragma once

#include <initializer_list>
#include <stdexcept>
#include <vector>

#include "platform/screen/keys.h"

struct keys_exhausted : std::runtime_error {
    keys_exhausted() : std::runtime_error("the key script ran out") {}
};

struct scripted_keys : key_source {
    std::vector<int> script;
    size_t next = 0;
    int beeps = 0;
    int discards = 0;

    explicit scripted_keys(std::vector<int> keys) : script(std::move(keys)) {}
    int next_byte() override {
        if (next >= script.size())
            throw keys_exhausted();
        return script[next++];
    }
    // A script has no notion of keys typed ahead: the rest of it is what the
    // user types next, so a discard is only counted.
    void discard_typeahead() override { ++discards; }
    void beep() override { ++beeps; }
    size_t remaining() const { return script.size() - next; }
};

// A script is built from pieces, each the bytes of one or more keys as DOS
// delivers them: a plain key is its code, an extended key a 0 and its scan
// code.
using key_list = std::vector<int>;

namespace dos_key {
const key_list enter{13}, tab{9}, esc{27}, backspace{8};
const key_list up{0, 0x48}, down{0, 0x50}, left{0, 0x4B}, right{0, 0x4D}, home{0, 0x47},
    end{0, 0x4F}, ins{0, 0x52}, del{0, 0x53}, shift_tab{0, 0x0F}, ctrl_left{0, 0x73},
    ctrl_right{0, 0x74}, f1{0, 0x3B};
}  // namespace dos_key

// The characters of a text, typed one by one.
inline key_list typed(const char* text) {
    key_list keys;
    for (const char* p = text; *p; ++p)
        keys.push_back(static_cast<unsigned char>(*p));
    return keys;
}

inline key_list keys_of(std::initializer_list<key_list> parts) {
    key_list keys;
    for (const auto& part : parts)
        keys.insert(keys.end(), part.begin(), part.end());
    return keys;
}

inline key_list times(int n, const key_list& key) {
    key_list keys;
    for (int i = 0; i < n; ++i)
        keys.insert(keys.end(), key.begin(), key.end());
    return keys;
}
