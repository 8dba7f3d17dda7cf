#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <map>

#include "defaults/defrd.h"
#include "driver/startup.h"
#include "platform/console.h"
#include "support/temp_dir.h"
#include "support/run_tables.h"

namespace {

struct defaults_case {
    const char* name;
    const char* file;
    std::map<int, int> slots;             // slots expected to differ from the start values
    std::map<int, const char*> specs;     // entries expected to differ from the start values
    const char* messages;
};

const defaults_case cases[] = {
    {"empty file", "", {}, {}, ""},
    {"white space only", " \t\r\n\v\f\n", {}, {}, ""},
    {"drive in lower case with lower-case keyword", "drive b",
     {{drive_letter, 'B'}, {drive_given, 1}}, {}, ""},
    {"drive takes the first character of any token", "DRIVE 3x",
     {{drive_letter, '3' & 0xDF}, {drive_given, 1}}, {}, ""},
    {"off in any case switches off", "VERIFY on VERIFY oFf TRACK ON", {{track_option, 1}}, {}, ""},
    {"any other value switches on", "DELETE 0 ERASE yes LABEL ON VERIFY no",
     {{delete_option, 1}, {erase_option, 1}, {label_option, 1}, {verify_option, 1}}, {}, ""},
    {"keyword and value on two lines", "TRACK\n\nON\n", {{track_option, 1}}, {}, ""},
    {"two filespecs fill entries 0 and 1", "FILESPEC *.arj\nfilespec DATA?.*",
     {}, {{0, "*.arj"}, {1, "DATA?.*"}}, ""},
    {"a keyword as the value of another", "DELETE TRACK VERIFY off",
     {{delete_option, 1}}, {}, ""},
    {"group is not a keyword", "GROUP ON", {}, {}, "invalid option detected GROUPinvalid option detected ON"},
    {"group then a keyword", "GROUP TRACK x", {{track_option, 1}}, {}, "invalid option detected GROUP"},
    {"key=value is one token", "TRACK=ON", {}, {}, "invalid option detected TRACK=ON"},
    {"a star token is a comment even when it looks like a spec", "*.zip", {}, {}, ""},
    {"slash-star comment of several words", "/* two words */ TRACK 1", {{track_option, 1}}, {},
     "invalid option detected twoinvalid option detected words"},
    {"volume value is dropped", "VOLUME TRACK", {}, {}, ""},
    {"keyword as the last token", "TRACK", {}, {}, "invalid option detected TRACK"},
    {"filespec as the last token", "FILESPEC", {}, {}, "invalid option detected FILESPEC"},
    {"filespec value of 13 characters", "FILESPEC ABCDEFGH.ZIPX FILESPEC ABCDEFGH.ZIP",
     {}, {{0, "ABCDEFGH.ZIP"}}, "invalid option detected ABCDEFGH.ZIPX"},
    {"ninth filespec", "FILESPEC 1 FILESPEC 2 FILESPEC 3 FILESPEC 4 FILESPEC 5 FILESPEC 6 "
                       "FILESPEC 7 FILESPEC 8 FILESPEC 9",
     {}, {{0, "1"}, {1, "2"}, {2, "3"}, {3, "4"}, {4, "5"}, {5, "6"}, {6, "7"}, {7, "8"}},
     "invalid option detected 9"},
    {"token of 30 characters", "DRIVE 123456789012345678901234567890 *123456789012345678901234567890",
     {}, {}, "invalid option detected 123456789012345678901234567890"
             "invalid option detected *123456789012345678901234567890"},
    {"token of 29 characters is taken", "DRIVE b2345678901234567890123456789",
     {{drive_letter, 'B'}, {drive_given, 1}}, {}, ""},
};

class defaults_test : public ::testing::Test, protected run_tables {
protected:
    temp_dir dir;

    void SetUp() override {
        reset();
        console_hold_messages(true);
        console_take_messages();
    }
    void TearDown() override { console_hold_messages(false); }

    void expect_start_values_but(const std::map<int, int>& slots,
                                 const std::map<int, const char*>& specs, const char* name) {
        int16 start_misc[misc_slot_count];
        file_spec_entry start_specs[file_spec_count_max];
        FILE_INFO start_list[table_size];
        int16 start_index[table_size], start_copy[table_size];
        set_start_values(start_misc, start_specs, start_list, start_index, start_copy);
        for (int slot = 0; slot < misc_slot_count; ++slot) {
            auto it = slots.find(slot);
            EXPECT_EQ(misc_data[slot], it == slots.end() ? start_misc[slot] : it->second)
                << name << ": slot " << slot;
        }
        for (int k = 0; k < file_spec_count_max; ++k) {
            auto it = specs.find(k);
            char expected[file_spec_size] = {};
            std::strcpy(expected, it == specs.end() ? start_specs[k] : it->second);
            EXPECT_EQ(std::memcmp(file_spec[k], expected, file_spec_size), 0)
                << name << ": entry " << k << " holds " << file_spec[k];
        }
    }
};

TEST_F(defaults_test, reads_keywords_values_and_comments) {
    for (const auto& c : cases) {
        SetUp();
        dir.write("velmora.def", c.file);
        default_file_read(misc_data, file_spec);
        expect_start_values_but(c.slots, c.specs, c.name);
        EXPECT_EQ(console_take_messages(), c.messages) << c.name;
    }
}

TEST_F(defaults_test, entries_no_filespec_reaches_keep_their_contents) {
    std::strcpy(file_spec[1], "*.lzh");
    std::strcpy(file_spec[2], "*.arc");
    dir.write("velmora.def", "FILESPEC *.arj");
    default_file_read(misc_data, file_spec);
    EXPECT_STREQ(file_spec[0], "*.arj");
    EXPECT_STREQ(file_spec[1], "*.lzh");
    EXPECT_STREQ(file_spec[2], "*.arc");
}

TEST_F(defaults_test, a_missing_file_changes_nothing_and_says_nothing) {
    default_file_read(misc_data, file_spec);
    expect_start_values_but({}, {}, "missing");
    EXPECT_EQ(console_take_messages(), "");
}

TEST_F(defaults_test, an_unreadable_file_changes_nothing) {
    // A directory of that name opens and then fails at the first read.
    std::filesystem::create_directory(dir.path / "velmora.def");
    testing::internal::CaptureStderr();
    default_file_read(misc_data, file_spec);
    std::string err = testing::internal::GetCapturedStderr();
    expect_start_values_but({}, {}, "directory");
    EXPECT_NE(err.find("cannot read velmora.def"), std::string::npos) << err;
    EXPECT_EQ(console_take_messages(), "");
}

}  // namespace
