// Puts a test in the program's place: a screen model of its own, a scripted
// key source, and an end of the program that throws program_ended instead of
// exiting, so that every ending can be checked for its status and screen.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "platform/screen/screen.h"
#include "platform/screen/wn.h"
#include "platform/terminal/console.h"
#include "support/scripted_keys.h"

struct program_ended {
    int status;
};

inline void throw_program_ended(int status) {
    throw program_ended{status};
}

class program_fixture : public ::testing::Test {
protected:
    screen_model screen{};
    scripted_keys keys{{}};

    void SetUp() override {
        screen_clear(&screen);
        set_active_screen(&screen);
        set_key_source(&keys);
        set_end_program_hook(throw_program_ended);
        wn_fail_open(-1);
    }
    void TearDown() override {
        wn_fail_open(-1);
        set_end_program_hook(nullptr);
        set_key_source(nullptr);
        set_active_screen(nullptr);
    }
    void script(std::vector<int> bytes) { keys = scripted_keys(std::move(bytes)); }

    std::string text_at(int row, int col, int length) const {
        return screen_text_row(&screen, row).substr(col, length);
    }
    unsigned char attr_at(int row, int col) const { return screen.cells[row][col].attr; }
};
