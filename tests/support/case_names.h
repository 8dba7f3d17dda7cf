// Readable names for the cases of a parameterised test: a case's own words
// with every run of other characters than letters and digits made one
// underscore, as GoogleTest's names must be.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

inline std::string test_name_of(const std::string& words) {
    std::string name;
    for (unsigned char c : words) {
        if (std::isalnum(c))
            name += static_cast<char>(c);
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name.empty() ? "none" : name;
}

// Keys as a name: letters and digits as they are, other codes in hex.
inline std::string test_name_of_keys(const std::vector<int>& keys) {
    std::string name = "keys";
    for (int key : keys) {
        name += '_';
        if (key >= 0 && key < 128 && std::isalnum(key))
            name += static_cast<char>(key);
        else {
            static const char hex[] = "0123456789abcdef";
            name += 'x';
            name += hex[(key >> 4) & 0xF];
            name += hex[key & 0xF];
        }
    }
    return name;
}

// The name generator of a table whose cases have a `name`.
struct case_named {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return test_name_of(info.param.name);
    }
};
