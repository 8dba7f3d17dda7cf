// A key source that plays a fixed script of DOS key bytes, for driving the
// menus and forms against the screen model. Running out of script is a test
// failure, not a hang: it throws.
#pragma once

#include <stdexcept>
#include <vector>

#include "platform/keys.h"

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
