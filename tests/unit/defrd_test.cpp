/*
 * Writes texts to velmora.def, lets default_file_read read them, and checks the option slots,
 * filespec entries, volume name and messages that result. The fixture resets the tables and holds
 * back console messages before each test, so that they can be taken as one string. Most tests run
 * from tables of cases that list differences from the start values, and expect_start_values_but
 * checks everything else for being unchanged. Further groups cover messages sent to standard
 * error, odd or oversized contents, and names that are not regular files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "defaults/defrd.h"
#include "driver/startup.h"
#include "platform/terminal/console.h"
#include "support/case_names.h"
#include "support/run_tables.h"
#include "support/temp_dir.h"

namespace {

struct defaults_case {
    const char* name;
    const char* file;
    // Keyed by slot number. A slot that is not listed must still hold its start value, so an
    // option switched on and off again, as in VERIFY on VERIFY oFf, is left out.
    std::map<int, int> slots;             // slots expected to differ from the start values
    std::map<int, const char*> specs;     // entries expected to differ from the start values
    // The held messages in the order they were given, run together with no line break or blank
    // between them.
    const char* messages;
};

// LABEL, VERIFY and TRACK count a value other than off as on, so VERIFY no switches on; DELETE and
// ERASE take on or off alone and end up off after anything else. A refused spec uses up no entry:
// after ABCDEFGH.ZIPX, with 13 characters, ABCDEFGH.ZIP still lands in entry 0. Length is judged
// first: a word of 30 characters or more is reported as an invalid option, cut to 29 and three
// dots, even where it follows DRIVE or starts with the star that otherwise marks a comment.
const defaults_case cases[] = {
    {"empty file", "", {}, {}, ""},
    {"white space only", " \t\r\n\v\f\n", {}, {}, ""},
    {"drive in lower case with lower-case keyword", "drive b",
     {{drive_letter, 'B'}, {drive_given, 1}}, {}, ""},
    {"a drive other than a or b is reported and not given", "DRIVE 3x DRIVE c DRIVE :a",
     {}, {}, "invalid drive detected 3xinvalid drive detected cinvalid drive detected :a"},
    {"the value's first character names the drive", "DRIVE B:", {{drive_letter, 'B'}, {drive_given, 1}},
     {}, ""},
    {"a drive with its colon and backslash", "drive a:\\", {{drive_letter, 'A'}, {drive_given, 1}},
     {}, ""},
    {"a drive written as a word", "DRIVE bravo", {{drive_letter, 'B'}, {drive_given, 1}}, {}, ""},
    {"off in any case switches off", "VERIFY on VERIFY oFf TRACK ON", {{track_option, 1}}, {}, ""},
    {"any other value switches label and verify on", "LABEL 0 VERIFY no",
     {{label_option, 1}, {verify_option, 1}}, {}, ""},
    {"delete and erase take on and off in any case", "DELETE oN ERASE On ERASE oFF",
     {{delete_option, 1}}, {}, ""},
    {"delete and erase report any other value and stay off", "DELETE 0 erase no",
     {}, {}, "invalid option detected DELETE 0invalid option detected erase no"},
    {"a wrong value switches off what an earlier line switched on", "ERASE ON ERASE yes",
     {}, {}, "invalid option detected ERASE yes"},
    {"erase with no value stays off", "ERASE on ERASE", {}, {},
     "invalid option detected ERASE"},
    {"keyword and value on two lines", "TRACK\n\nON\n", {{track_option, 1}}, {}, ""},
    {"two filespecs fill entries 0 and 1", "FILESPEC *.arj\nfilespec DATA?.*",
     {}, {{0, "*.arj"}, {1, "DATA?.*"}}, ""},
    {"a keyword as the value of another", "LABEL TRACK VERIFY off",
     {{label_option, 1}}, {}, ""},
    {"a keyword as the value of delete", "DELETE TRACK VERIFY off", {}, {},
     "invalid option detected DELETE TRACK"},
    {"group is not a keyword", "GROUP ON", {}, {}, "invalid option detected GROUPinvalid option detected ON"},
    {"group then a keyword", "GROUP TRACK x", {{track_option, 1}}, {}, "invalid option detected GROUP"},
    {"key=value is one token", "TRACK=ON", {}, {}, "invalid option detected TRACK=ON"},
    {"a star token is a comment even when it looks like a spec", "*.zip", {}, {}, ""},
    {"slash-star comment of several words", "/* two words */ TRACK 1", {{track_option, 1}}, {},
     "invalid option detected twoinvalid option detected words"},
    {"a volume's value is never read as a keyword", "VOLUME TRACK", {}, {}, ""},
    {"keyword as the last token", "TRACK", {}, {}, "invalid option detected TRACK"},
    {"filespec as the last token", "FILESPEC", {}, {}, "invalid option detected FILESPEC"},
    {"filespec value of 13 characters", "FILESPEC ABCDEFGH.ZIPX FILESPEC ABCDEFGH.ZIP",
     {}, {{0, "ABCDEFGH.ZIP"}}, "invalid option detected ABCDEFGH.ZIPX"},
    {"ninth filespec", "FILESPEC 1 FILESPEC 2 FILESPEC 3 FILESPEC 4 FILESPEC 5 FILESPEC 6 "
                       "FILESPEC 7 FILESPEC 8 FILESPEC 9",
     {}, {{0, "1"}, {1, "2"}, {2, "3"}, {3, "4"}, {4, "5"}, {5, "6"}, {6, "7"}, {7, "8"}},
     "invalid option detected 9"},
    {"token of 30 characters", "DRIVE 123456789012345678901234567890 *123456789012345678901234567890",
     {}, {}, "invalid option detected 12345678901234567890123456789..."
             "invalid option detected *1234567890123456789012345678..."},
    {"token of 29 characters is taken whole", "DRIVE x2345678901234567890123456789",
     {}, {}, "invalid drive detected x2345678901234567890123456789"},
};

class defaults_test : public ::testing::Test, protected run_tables {
protected:
    temp_dir dir;

    void SetUp() override {
        reset();
        console_hold_messages(true);
        // Taking the messages also empties the store, so nothing held from an earlier test can
        // turn up in this one's comparison.
        console_take_messages();
    }
    void TearDown() override { console_hold_messages(false); }

    void expect_start_values_but(const std::map<int, int>& slots,
                                 const std::map<int, const char*>& specs, const char* name) {
        int16 start_misc[misc_slot_count];
        file_spec_entry start_specs[file_spec_count_max];
        FILE_INFO start_list[table_size];
        int16 start_index[table_size], start_copy[table_size];
        // Start values come from the program's own function and not from numbers repeated here, so
        // a new default needs no change in the cases. It fills five tables at once; the last three
        // are not compared.
        set_start_values(start_misc, start_specs, start_list, start_index, start_copy);
        for (int slot = 0; slot < misc_slot_count; ++slot) {
            auto it = slots.find(slot);
            // Going through all slots, not just the listed ones, also catches a keyword that sets
            // a slot it should leave alone.
            EXPECT_EQ(misc_data[slot], it == slots.end() ? start_misc[slot] : it->second)
                << name << ": slot " << slot;
        }
        for (int k = 0; k < file_spec_count_max; ++k) {
            auto it = specs.find(k);
            // Zeroed first and then compared over its full size, so the bytes behind the
            // terminator must be zero as well. With strcmp, the tail of a longer spec left behind
            // a shorter one would go unnoticed.
            char expected[file_spec_size] = {};
            std::strcpy(expected, it == specs.end() ? start_specs[k] : it->second);
            EXPECT_EQ(std::memcmp(file_spec[k], expected, file_spec_size), 0)
                << name << ": entry " << k << " holds " << file_spec[k];
        }
    }
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the same
// namespace as defaults_case. Without it a failing case would be printed as raw bytes.
void PrintTo(const defaults_case& c, std::ostream* out) {
    *out << c.name;
}

class defaults_case_test : public defaults_test,
                           public ::testing::WithParamInterface<defaults_case> {};

TEST_P(defaults_case_test, reads_keywords_values_and_comments) {
    const defaults_case& c = GetParam();
    dir.write("velmora.def", c.file);
    default_file_read(misc_data, file_spec);
    expect_start_values_but(c.slots, c.specs, c.name);
    EXPECT_EQ(console_take_messages(), c.messages) << c.name;
}

INSTANTIATE_TEST_SUITE_P(files, defaults_case_test, ::testing::ValuesIn(cases), case_named());

// Where no screen follows, each bad word is a line of standard error that
// says what is wrong with it; nothing goes to standard output, which is
// the plan's or the report's.
struct message_line_case {
    const char* name;
    const char* file;
    const char* lines;  // standard error, whole
};

// In VOLUME My Games Cool, My is the value, Games is the first stray word and gets the explanation
// about VOLUME, and Cool is merely no keyword. Words are shown as in the held messages: cut to 29
// characters and three dots, and with control characters made visible, so that the escape byte
// 0x1b appears as ^[.
const message_line_case message_line_cases[] = {
    {"a spec over 12 characters", "FILESPEC doom-shareware*.zip",
     "velmora: velmora.def: FILESPEC doom-shareware*.zip: longer than 12 characters\n"},
    {"a volume of two words", "VOLUME My Games TRACK on",
     "velmora: velmora.def: VOLUME takes one word: Games is not a keyword\n"},
    {"a word after a word that is no keyword", "VOLUME My Games Cool",
     "velmora: velmora.def: VOLUME takes one word: Games is not a keyword\n"
     "velmora: velmora.def: Cool: not a keyword\n"},
    {"a keyword with no value", "TRACK",
     "velmora: velmora.def: TRACK: no value follows it\n"},
    {"a drive other than a or b", "DRIVE c",
     "velmora: velmora.def: DRIVE c: no drive: a or b names one\n"},
    {"erase with a value it does not take", "ERASE 0",
     "velmora: velmora.def: ERASE 0: it takes ON or OFF alone, and stays off\n"},
    {"a ninth spec",
     "FILESPEC 1 FILESPEC 2 FILESPEC 3 FILESPEC 4 FILESPEC 5 FILESPEC 6 FILESPEC 7 FILESPEC 8 "
     "FILESPEC 9",
     "velmora: velmora.def: FILESPEC 9: the eight specs are taken\n"},
    {"a value over 29 characters", "VOLUME 123456789012345678901234567890",
     "velmora: velmora.def: VOLUME 12345678901234567890123456789...: longer than 29 "
     "characters\n"},
    {"a word over 29 characters", "x23456789012345678901234567890",
     "velmora: velmora.def: x2345678901234567890123456789...: longer than 29 characters, which "
     "no keyword is\n"},
    {"a control character in a word", "GROUP\x1b[2J",
     "velmora: velmora.def: GROUP^[[2J: not a keyword\n"},
};

void PrintTo(const message_line_case& c, std::ostream* out) {
    *out << c.name;
}

class message_line_test : public defaults_test,
                          public ::testing::WithParamInterface<message_line_case> {};

TEST_P(message_line_test, each_bad_word_is_a_line_of_standard_error_with_why) {
    const message_line_case& c = GetParam();
    dir.write("velmora.def", c.file);
    testing::internal::CaptureStderr();
    // The last argument sends the messages to standard error as they arise; the check for an empty
    // console store below makes sure that they are not given twice. With a null volume name the
    // VOLUME lines are still read and judged.
    default_file_read(misc_data, file_spec, nullptr, true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.lines);
    EXPECT_EQ(console_take_messages(), "");
}

INSTANTIATE_TEST_SUITE_P(files, message_line_test, ::testing::ValuesIn(message_line_cases),
                         case_named());

TEST_F(defaults_test, entries_no_filespec_reaches_keep_their_contents) {
    // Put in before the read, so that the file's single FILESPEC, which goes to entry 0, has
    // something behind it that it could wrongly clear.
    std::strcpy(file_spec[1], "*.lzh");
    std::strcpy(file_spec[2], "*.arc");
    dir.write("velmora.def", "FILESPEC *.arj");
    default_file_read(misc_data, file_spec);
    EXPECT_STREQ(file_spec[0], "*.arj");
    EXPECT_STREQ(file_spec[1], "*.lzh");
    EXPECT_STREQ(file_spec[2], "*.arc");
}

// VOLUME's value is kept for the labels; a file without one, or whose
// VOLUME has no value, leaves the name as it was.
TEST_F(defaults_test, keeps_the_volume_name_for_the_labels) {
    const struct {
        const char* file;
        const char* volume;
        const char* messages;
    } volume_cases[] = {
        {"VOLUME Games", "Games", ""},
        {"volume first VOLUME second", "second", ""},
        {"VOLUME 12345678901234567890123456789", "12345678901234567890123456789", ""},
        {"TRACK on", "before", ""},
        {"VOLUME", "before", "invalid option detected VOLUME"},
    };
    for (const auto& c : volume_cases) {
        SCOPED_TRACE(c.file);
        // Set anew in each round, so a row expecting "before" shows that this round left the name
        // alone. The option slots are not reset between rounds, which does no harm because the
        // loop checks only the name and the messages.
        char volume_name[volume_name_size] = "before";
        dir.write("velmora.def", c.file);
        default_file_read(misc_data, file_spec, volume_name);
        EXPECT_STREQ(volume_name, c.volume);
        EXPECT_EQ(console_take_messages(), c.messages);
    }
}

// A name that is absent altogether is an ordinary start without defaults. A link leading nowhere
// is different: file_kind_cases expects an error for it.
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

// Contents that no hand-written defaults file has: NUL and control bytes,
// words far longer than input_string, files past the 64 KiB that are read.
struct bounds_case {
    const char* name;
    // A std::string because its length counts: a const char* would end at the first NUL, and the
    // bytes behind it would never reach the file.
    std::string file;
    std::map<int, int> slots;
    std::map<int, const char*> specs;
    std::string messages;
    bool rest_ignored;  // told on standard error
};

using namespace std::string_literals;

constexpr size_t read_limit = 64 * 1024;

// `text` placed so that its first byte is the file's byte number `at`
// (counted from 0), blanks before it, and `after` following it.
std::string placed(size_t at, const std::string& text, const std::string& after = "") {
    // With at = 65536 - 9 = 65527, TRACK on fills bytes 65527 to 65534 and a newline after it is
    // byte 65535, which makes a file of exactly 65536 bytes.
    return std::string(at, ' ') + text + after;
}

// Stands above bounds_cases because that table copies it while being built, and objects in one
// source file are built from top to bottom.
const std::string cut_29 = "invalid option detected " + std::string(29, 'x') + "...";

// The rows near the limit differ by where the cut falls. At read_limit - 6 the word VERIFY ends
// with the last byte read, so it counts as a keyword without a value and is reported. At
// read_limit - 3 only TRA is left of TRACK, and a word cut this way is dropped without a message
// of its own. The s suffix on literals with \0 keeps the bytes behind the NUL in the string.
const bounds_case bounds_cases[] = {
    {"a NUL inside a value is a byte of it: o^@ff is not off",
     "VERIFY on VERIFY o\0ff"s, {{verify_option, 1}}, {}, "", false},
    {"a NUL ends no keyword", "TRACK\0 on"s, {}, {},
     "invalid option detected TRACK^@invalid option detected on", false},
    {"a spec holding a NUL is reported, not stored cut short",
     "FILESPEC *.z\0p FILESPEC *.arj"s, {}, {{0, "*.arj"}},
     "invalid option detected *.z^@p", false},
    {"escape sequences are shown, not sent", "\x1b]0;owned\x07 \x1b[2J\x1b[?25l \x9b\xc2\x9b",
     {}, {}, "invalid option detected ^[]0;owned^Ginvalid option detected ^[[2J^[[?25l"
             "invalid option detected \\x9b\\xc2\\x9b", false},
    {"a long word is cut to 29 bytes and skipped to its end",
     std::string(40000, 'x') + " TRACK on", {{track_option, 1}}, {}, cut_29, false},
    {"a long value is cut the same way", "DRIVE " + std::string(1000, 'x') + " VERIFY on",
     {{verify_option, 1}}, {}, cut_29, false},
    {"a file of exactly 64 KiB is read whole", placed(read_limit - 9, "TRACK on", "\n"),
     {{track_option, 1}}, {}, "", false},
    {"past 64 KiB the rest is ignored", placed(read_limit - 9, "TRACK on", " VERIFY on"),
     {{track_option, 1}}, {}, "", true},
    {"a keyword whose value lies past the limit has none",
     placed(read_limit - 6, "VERIFY", " on"), {}, {}, "invalid option detected VERIFY", true},
    {"a word the limit cuts in two is not read", placed(read_limit - 3, "TRACK on"), {}, {}, "",
     true},
    {"a megabyte of NULs without white space", std::string(1 << 20, '\0'), {}, {}, "", true},
    {"a long word before the limit, the rest after it",
     "VERIFY on " + std::string(read_limit, 'x'), {{verify_option, 1}}, {}, "", true},
};

void PrintTo(const bounds_case& c, std::ostream* out) {
    *out << c.name;
}

class bounds_test : public defaults_test, public ::testing::WithParamInterface<bounds_case> {};

TEST_P(bounds_test, no_contents_get_past_the_bounds_or_onto_the_terminal_raw) {
    const bounds_case& c = GetParam();
    dir.write("velmora.def", c.file);
    testing::internal::CaptureStderr();
    default_file_read(misc_data, file_spec);
    std::string err = testing::internal::GetCapturedStderr();
    expect_start_values_but(c.slots, c.specs, c.name);
    EXPECT_EQ(console_take_messages(), c.messages) << c.name;
    // Standard error is compared whole, so a file within the limit must leave it empty; complaints
    // about single words go to the held messages instead.
    EXPECT_EQ(err, c.rest_ignored ? "velmora: velmora.def is longer than 65536 bytes; the "
                                    "rest of it is ignored\n"
                                  : "")
        << c.name;
}

INSTANTIATE_TEST_SUITE_P(contents, bounds_test, ::testing::ValuesIn(bounds_cases), case_named());

// What is not a regular file is refused before anything is read from it;
// a FIFO without a writer would otherwise block the start for good, and a
// device such as /dev/zero never ends. A link is followed to what it names.
struct file_kind_case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* error;  // empty: read as a defaults file
};

const file_kind_case file_kind_cases[] = {
        {"a FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
         "it is a FIFO, not a regular file"},
        {"a link to /dev/zero",
         [](const std::filesystem::path& at) { std::filesystem::create_symlink("/dev/zero", at); },
         "it is a device, not a regular file"},
        {"a directory", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); },
         "it is a directory, not a regular file"},
        {"a link that leads nowhere",
         [](const std::filesystem::path& at) { std::filesystem::create_symlink("gone.def", at); },
         "No such file or directory"},
        {"a link to a regular file",
         [](const std::filesystem::path& at) {
             // The unnamed stream is closed at the end of this statement, so the text is in the
             // file before the link to it is made and read.
             std::ofstream(at.parent_path() / "usual.def") << "TRACK on";
             std::filesystem::create_symlink("usual.def", at);
         },
         ""},
};

void PrintTo(const file_kind_case& c, std::ostream* out) {
    *out << c.name;
}

class file_kind_test : public defaults_test,
                       public ::testing::WithParamInterface<file_kind_case> {};

TEST_P(file_kind_test, only_a_regular_file_is_read) {
    const file_kind_case& c = GetParam();
    std::filesystem::path def = dir.path / "velmora.def";
    // mkfifo and create_symlink fail when the name is already taken, so it is cleared first;
    // remove_all does not mind if nothing is there.
    std::filesystem::remove_all(def);
    c.make(def);
    testing::internal::CaptureStderr();
    alarm(10);  // a reader that blocks is killed, not waited for
    default_file_read(misc_data, file_spec);
    // Takes back the pending signal. Left running, it would end the whole test program up to ten
    // seconds later, in the middle of some other test.
    alarm(0);
    std::string err = testing::internal::GetCapturedStderr();
    bool refused = *c.error != '\0';
    // A refused file must leave every start value in place; the one accepted row, the link to
    // usual.def, switches on tracking and nothing else.
    expect_start_values_but(refused ? std::map<int, int>{} : std::map<int, int>{{track_option, 1}},
                            {}, c.name);
    EXPECT_EQ(err, refused ? std::string("velmora: cannot read velmora.def: ") + c.error + "\n"
                           : "")
        << c.name;
    EXPECT_EQ(console_take_messages(), "") << c.name;
}

INSTANTIATE_TEST_SUITE_P(kinds, file_kind_test, ::testing::ValuesIn(file_kind_cases),
                         case_named());

}  // namespace
