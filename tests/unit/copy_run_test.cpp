// The copy run on the screen model: every frame the program presents is
// kept, so the counts and names of each diskette, which stand only while
// its files are copied, are read cell by cell from the frame presented
// right before the copying. The diskettes are real: image sets that the
// program formats, and mounted directories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "driver/copy_run.h"
#include "driver/startup.h"
#include "medium_reader.h"
#include "mtools_figures.h"
#include "platform/drives/drive.h"
#include "platform/drives/mtools.h"
#include "support/case_names.h"
#include "support/drive_env.h"
#include "support/program_fixture.h"
#include "support/run_tables.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::vector<screen_model> frames;

void keep_frame(const screen_model* screen) {
    frames.push_back(*screen);
}

std::string text(const screen_model& s, int row, int col, int length) {
    return screen_text_row(&s, row).substr(col, length);
}

// The copy window's interior cell (r, c) is screen cell (4 + r, 9 + c).
std::string copy_text(const screen_model& s, int r, int c, int length) {
    return text(s, 4 + r, 9 + c, length);
}

unsigned char copy_attr(const screen_model& s, int r, int c) {
    return s.cells[4 + r][9 + c].attr;
}

// The Floppy Request's interior cell (r, c) is screen cell (19 + r, 16 + c).
std::string request_text(const screen_model& s, int r, int c, int length) {
    return text(s, 19 + r, 16 + c, length);
}

int slot_row(int k) {
    return 5 + (k - 1) % 10;
}
int slot_col(int k) {
    return 2 + 14 * ((k - 1) / 10);
}

// The count of files to be copied is a number only while a diskette's
// files are shown.
// The counts and names of a diskette as shown before its files are copied;
// the frames drawn while they are copied mark the file under way.
bool is_display(const screen_model& s) {
    char first = copy_text(s, 3, 52, 1)[0];
    return first >= '0' && first <= '9' && copy_text(s, 15, 2, 13) != "Copying file ";
}

bool is_floppy_request(const screen_model& s) {
    return text(s, 18, 32, 14) == "Floppy Request";
}
bool is_drive_spec(const screen_model& s) {
    return text(s, 19, 33, 10) == "Drive Spec";
}

std::vector<screen_model> frames_where(bool (*kind)(const screen_model&)) {
    std::vector<screen_model> found;
    for (const auto& frame : frames)
        if (kind(frame))
            found.push_back(frame);
    return found;
}

std::string count_text(int value) {
    std::string shown = std::to_string(value);
    return shown.size() < 4 ? shown + std::string(4 - shown.size(), '_') : shown;
}

std::string padded(const std::string& text, size_t width) {
    return text + std::string(width - text.size(), ' ');
}

std::string name_text(const std::string& name) {
    return name + std::string(12 - name.size(), '_');
}

std::set<std::string> names_on(int drive) {
    std::vector<std::string> names = medium_names(drive);
    return std::set<std::string>(names.begin(), names.end());
}

struct sized_file {
    std::string name;
    size_t size;
};

// The counts and names one diskette must show.
struct display_want {
    int total_files;
    int files_copied;
    int files_left;
    int disk_clusters;  // -1: a mounted directory's, not looked at
    int clusters_in_copy;
    int files_to_copy;
    std::vector<std::string> names;  // in the order of choice, at most 40
};

void expect_display(const screen_model& s, const display_want& want) {
    const struct {
        int row;
        int col;
        const char* label;
    } labels[] = {{1, 2, "Total Files:  "},       {2, 2, "Files Copied: "},
                  {3, 2, "Files Left:   "},       {1, 30, "Clusters on Disk:   "},
                  {2, 30, "Clusters in Copy:   "}, {3, 30, "Files to be Copied: "}};
    for (const auto& label : labels) {
        int length = static_cast<int>(std::strlen(label.label));
        EXPECT_EQ(copy_text(s, label.row, label.col, length), label.label);
        EXPECT_EQ(copy_attr(s, label.row, label.col), 0x17);
    }
    EXPECT_EQ(copy_text(s, 1, 16, 4), count_text(want.total_files));
    EXPECT_EQ(copy_text(s, 2, 16, 4), count_text(want.files_copied));
    EXPECT_EQ(copy_text(s, 3, 16, 4), count_text(want.files_left));
    if (want.disk_clusters >= 0) {
        EXPECT_EQ(copy_text(s, 1, 52, 4), count_text(want.disk_clusters));
        EXPECT_EQ(copy_text(s, 2, 52, 4), count_text(want.clusters_in_copy));
    }
    EXPECT_EQ(copy_text(s, 3, 52, 4), count_text(want.files_to_copy));
    EXPECT_EQ(copy_attr(s, 3, 52), 0x17);
    int shown = static_cast<int>(want.names.size());
    for (int k = 1; k <= 40; ++k) {
        std::string slot = k <= shown ? name_text(want.names[k - 1]) : "____________";
        EXPECT_EQ(copy_text(s, slot_row(k), slot_col(k), 12), slot) << "slot " << k;
        EXPECT_EQ(copy_attr(s, slot_row(k), slot_col(k)), 0x17) << "slot " << k;
    }
}

// How the run stands at a Floppy Request: its own counts, and the line
// that names the diskette asked for.
struct standing_want {
    int total_files;
    int files_copied;
    int files_left;
    const char* diskette_line;
};

// A Floppy Request over the copy window: the run's counts stand, the
// diskette's and the names are back to their placeholders (the slots of
// rows 5 to 13, which the request leaves uncovered).
void expect_standing_under_request(const screen_model& s, const standing_want& want) {
    const int counts[] = {want.total_files, want.files_copied, want.files_left};
    for (int row = 1; row <= 3; ++row) {
        EXPECT_EQ(copy_text(s, row, 16, 4), count_text(counts[row - 1])) << "row " << row;
        EXPECT_EQ(copy_text(s, row, 52, 4), "____") << "row " << row;
    }
    for (int k = 1; k <= 40; ++k) {
        if (slot_row(k) <= 13) {
            EXPECT_EQ(copy_text(s, slot_row(k), slot_col(k), 12), "____________") << "slot " << k;
        }
    }
    std::string line = want.diskette_line;
    EXPECT_EQ(request_text(s, 1, 2, 45), line + std::string(45 - line.size(), ' '));
    EXPECT_EQ(request_text(s, 2, 2, 36), "Hit a key to continue ('Q' to quit).");
}

const char before_text[] = "before the copy";

class copy_run_test : public program_fixture, protected run_tables {
protected:
    temp_dir dir;
    std::optional<drive_env> env;

    void SetUp() override {
        program_fixture::SetUp();
        unsetenv("VELMORA_FORMAT");
        console_hold_messages(true);
        console_take_messages();
        frames.clear();
        set_present_hook(keep_frame);
        for (int i = 0; before_text[i]; ++i)
            screen_put(&screen, 0, i, static_cast<unsigned char>(before_text[i]), 0x07);
        wn_init();
    }
    void TearDown() override {
        set_present_hook(nullptr);
        set_drive_interrupt_check(nullptr);
        unsetenv("VELMORA_FORMAT");
        console_take_messages();
        console_hold_messages(false);
        program_fixture::TearDown();
    }

    // Drive A (and B) for this test; "" stands for the default image set.
    void use_drives(const std::string& drive_a, const std::string& drive_b = "") {
        env.reset();
        env.emplace(drive_a, drive_b);
    }
    // In the current directory, which a test may have changed.
    void write_files(const std::vector<sized_file>& files) {
        for (const auto& file : files)
            std::ofstream(file.name, std::ios::binary)
                << std::string(file.size, static_cast<char>('a' + file.size % 26));
    }
    // Runs the copy on the keys: the exit status, or -1 when the keys ran out
    // (the screen then shows the moment the next key was awaited).
    int run(std::vector<int> keys) {
        script(std::move(keys));
        try {
            copy_run(misc_data, file_spec, filelist, file_origin, file_index, copy_list,
                     &total_files);
        } catch (const program_ended& ended) {
            return ended.status;
        } catch (const keys_exhausted&) {
            return -1;
        }
    }
    bool screen_given_back() const {
        return screen_text_row(&screen, 0).substr(0, sizeof before_text - 1) == before_text &&
               screen_text_row(&screen, 3) == std::string(80, ' ');
    }
};

// 1.44 MB: 2847 free clusters of 512 bytes. By ascending size SMALL (1
// cluster), MID1 (847), MID2 (1347), BIG2 (1500), BIG1 (2000). BIG1 and
// MID1 fill the first diskette, BIG2 and MID2 the second, SMALL goes alone.
TEST_F(copy_run_test, each_diskette_shows_its_counts_and_names_and_then_clears_them) {
    SKIP_WITHOUT_MTOOLS();
    use_drives("");
    write_files({{"BIG1.ZIP", 2000 * 512},
                 {"MID1.ZIP", 847 * 512 - 100},
                 {"BIG2.ZIP", 1500 * 512 - 200},
                 {"MID2.ZIP", 1347 * 512},
                 {"SMALL.ZIP", 100}});
    ASSERT_EQ(run({'a', ' ', '\r', 'x'}), 0);
    EXPECT_EQ(keys.remaining(), 0u);
    const display_want wanted[] = {
        {5, 0, 5, 2847, 2847, 2, {"BIG1.ZIP", "MID1.ZIP"}},
        {5, 2, 3, 2847, 2847, 2, {"BIG2.ZIP", "MID2.ZIP"}},
        {5, 4, 1, 2847, 1, 1, {"SMALL.ZIP"}},
    };
    std::vector<screen_model> displays = frames_where(is_display);
    ASSERT_EQ(displays.size(), 3u);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("diskette " + std::to_string(k + 1));
        expect_display(displays[k], wanted[k]);
        EXPECT_EQ(copy_text(displays[k], 15, 2, 56), std::string(56, ' ')) << "no notice";
    }
    std::vector<screen_model> requests = frames_where(is_floppy_request);
    ASSERT_EQ(requests.size(), 3u) << "no request after the last diskette";
    const standing_want standing[] = {{5, 0, 5, "Diskette 1 of 3 is next."},
                                      {5, 2, 3, "Diskette 2 of 3 is next."},
                                      {5, 4, 1, "Diskette 3 of 3 is next."}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE("request " + std::to_string(k + 1));
        expect_standing_under_request(requests[k], standing[k]);
    }
    EXPECT_TRUE(screen_given_back());
}

// Forty-five files that all fit: the forty largest in the slots, the
// largest first, and every one of them copied.
TEST_F(copy_run_test, more_than_forty_chosen_files_show_forty_names) {
    fs::create_directory(dir.path / "floppy");
    use_drives((dir.path / "floppy").string());
    display_want wanted{45, 0, 45, -1, 0, 45, {}};
    std::set<std::string> all;
    for (int n = 1; n <= 45; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.ZIP", n);
        write_files({{name, static_cast<size_t>(n * 10)}});
        all.insert(name);
    }
    for (int n = 45; n >= 6; --n) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.ZIP", n);
        wanted.names.push_back(name);
    }
    ASSERT_EQ(run({'a', ' '}), 0);
    std::vector<screen_model> displays = frames_where(is_display);
    ASSERT_EQ(displays.size(), 1u);
    expect_display(displays[0], wanted);
    EXPECT_EQ(copy_text(displays[0], 14, 44, 12), "F06.ZIP_____") << "slot 40, the last";
    EXPECT_EQ(names_on(1), all);
}

struct ending_case {
    const char* name;
    int failing_open;  // the window opening that fails, counted from 0; -1 none
    std::vector<int> keys;
    int status;
    const char* message;
    bool screen_back;  // the kit gave the screen back
    bool finished;     // the normal end: copied, and velmora.bb erased
};

// Openings in order: the copy window, the Drive Spec prompt, the Floppy
// Request.
const ending_case ending_cases[] = {
    {"copy window cannot be opened", 0, {}, 1, "Unable to open window.", false, false},
    {"Drive Spec prompt cannot be opened", 1, {}, 1, "Unable to open window.", true, false},
    {"Floppy Request cannot be opened", 2, {'a'}, 0, "Unable to open window.", true, false},
    {"q at the Floppy Request", -1, {'a', 'q'}, 0, "", true, false},
    {"Q at the Floppy Request", -1, {'a', 'Q'}, 0, "", true, false},
    {"Esc at the Floppy Request", -1, {'a', 27}, 0, "", true, false},
    {"Ctrl-C at the Floppy Request", -1, {'a', 3}, 0, "", true, false},
    {"normal end", -1, {'a', ' '}, 0, "", true, true},
};

void PrintTo(const ending_case& c, std::ostream* out) {
    *out << c.name;
}

class copy_run_ending_test : public copy_run_test,
                            public ::testing::WithParamInterface<ending_case> {};

TEST_P(copy_run_ending_test, every_ending_has_its_status_message_and_screen) {
    const ending_case& c = GetParam();
    fs::create_directory(dir.path / "floppy");
    SCOPED_TRACE(c.name);
    use_drives((dir.path / "floppy").string());
    write_files({{"A.ZIP", 100}});
    dir.write("velmora.bb", "left by a run that was quit");
    wn_fail_open(c.failing_open);
    EXPECT_EQ(run(c.keys), c.status);
    EXPECT_EQ(keys.remaining(), 0u);
    EXPECT_EQ(console_take_messages(), c.message);
    if (c.screen_back) {
        EXPECT_TRUE(screen_given_back()) << screen_text_row(&screen, 3);
    } else {
        EXPECT_EQ(frames.size(), 0u) << "nothing was drawn";
    }
    EXPECT_EQ(fs::exists(dir.path / "velmora.bb"), !c.finished);
    EXPECT_EQ(fs::exists(dir.path / "floppy" / "A.ZIP"), c.finished);
}

INSTANTIATE_TEST_SUITE_P(endings, copy_run_ending_test, ::testing::ValuesIn(ending_cases),
                         case_named());

// A directory drive on the test's file system has more clusters than the
// count shows: 32767, five digits, wider than the placeholder.
TEST_F(copy_run_test, a_count_of_five_digits_is_cleared_whole) {
    fs::create_directory(dir.path / "floppy_a");
    use_drives((dir.path / "floppy_a").string());
    // Two names of one diskette name: the second waits, so that a second
    // Floppy Request shows the cleared counts.
    write_files({{"A.ZIP", 100}, {"a.zip", 200}});
    misc_data[drive_given] = 1;
    EXPECT_EQ(run({' ', 'q'}), 0);
    std::vector<screen_model> displays = frames_where(is_display);
    ASSERT_FALSE(displays.empty());
    if (copy_text(displays[0], 1, 52, 5) != "32767")
        GTEST_SKIP() << "the test's file system is too small to show five digits";
    std::vector<screen_model> requests = frames_where(is_floppy_request);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(copy_text(requests[1], 1, 52, 6), "____  ");
}

struct drive_key_case {
    const char* name;
    std::vector<int> keys;  // at the Drive Spec prompt
    int16 letter;
    int copied_onto;  // the drive that gets the file; 0: the run was quit there
    int beeps;
};

// Only A or B is a drive; every other key beeps and is ignored, a key of two
// codes as one; Esc ends the run there.
const drive_key_case drive_key_cases[] = {
    {"a", {'a'}, 'A', 1, 0},
    {"b", {'b'}, 'B', 2, 0},
    {"B", {'B'}, 'B', 2, 0},
    {"a digit, then b", {'1', 'b'}, 'B', 2, 1},
    {"space and Enter, then a", {' ', '\r', 'a'}, 'A', 1, 2},
    {"F1 (0 then its scan code), then b", {0, 0x3B, 'b'}, 'B', 2, 1},
    {"Alt+B's scan code is no B", {0, 0x30, 'a'}, 'A', 1, 1},
    {"Esc", {27}, 'A', 0, 0},
};

void PrintTo(const drive_key_case& c, std::ostream* out) {
    *out << c.name;
}

class copy_run_drive_key_test : public copy_run_test,
                                public ::testing::WithParamInterface<drive_key_case> {};

TEST_P(copy_run_drive_key_test, the_drive_spec_prompt_takes_a_or_b_only) {
    const drive_key_case& c = GetParam();
    fs::create_directory(dir.path / "floppy_a");
    fs::create_directory(dir.path / "floppy_b");
    SCOPED_TRACE(c.name);
    use_drives((dir.path / "floppy_a").string(), (dir.path / "floppy_b").string());
    write_files({{"A.ZIP", 100}});
    std::vector<int> keys_typed = c.keys;
    if (c.copied_onto != 0)
        keys_typed.push_back(' ');
    EXPECT_EQ(run(keys_typed), 0);
    EXPECT_EQ(keys.remaining(), 0u);
    EXPECT_EQ(keys.beeps, c.beeps);
    EXPECT_EQ(misc_data[drive_letter], c.letter);
    std::vector<screen_model> prompts = frames_where(is_drive_spec);
    ASSERT_FALSE(prompts.empty());
    const screen_model& prompt = prompts.back();
    EXPECT_EQ(text(prompt, 21, 28, 20), "Enter output drive: ");
    EXPECT_EQ(prompt.cells[21][28].attr, 0x40);
    EXPECT_EQ(prompt.cells[19][25].attr, 0x30);
    EXPECT_EQ(fs::exists(dir.path / "floppy_a" / "A.ZIP"), c.copied_onto == 1);
    EXPECT_EQ(fs::exists(dir.path / "floppy_b" / "A.ZIP"), c.copied_onto == 2);
    if (c.copied_onto == 0) {
        EXPECT_TRUE(frames_where(is_floppy_request).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(keys, copy_run_drive_key_test, ::testing::ValuesIn(drive_key_cases),
                         case_named());

TEST_F(copy_run_test, a_drive_given_skips_the_drive_spec_prompt) {
    fs::create_directory(dir.path / "floppy_b");
    use_drives("", (dir.path / "floppy_b").string());
    write_files({{"A.ZIP", 100}});
    misc_data[drive_letter] = 'B';
    misc_data[drive_given] = 1;
    EXPECT_EQ(run({' '}), 0);
    EXPECT_TRUE(frames_where(is_drive_spec).empty());
    EXPECT_TRUE(fs::exists(dir.path / "floppy_b" / "A.ZIP"));
    EXPECT_FALSE(fs::exists(dir.path / "velmora-a"));
}

// A key of two codes is two keys: the 0 continues at one request, the
// scan code at the next. 500 and 500 clusters of 1024 bytes do not fit
// one 713-cluster diskette together.
TEST_F(copy_run_test, a_two_code_key_continues_at_two_requests) {
    SKIP_WITHOUT_MTOOLS();
    setenv("VELMORA_FORMAT", "720", 1);
    use_drives("");
    write_files({{"ONE.ZIP", 500 * 1024}, {"TWO.ZIP", 500 * 1024 - 1}});
    EXPECT_EQ(run({'a', 0, 0x3B}), 0);
    EXPECT_EQ(frames_where(is_display).size(), 2u);
    EXPECT_EQ(keys.remaining(), 0u);
}

struct notice_case {
    const char* name;
    const char* drive_a;  // the setting; "" the default image set
    const char* format;   // VELMORA_FORMAT, null unset
    std::vector<sized_file> files;
    const char* blocker;  // a plain file made at this path first, or null
    size_t request;       // the Floppy Request that shows the notice
    const char* line1;
    // What the second line must hold: the reason, in the words of the
    // system or of mtools where they come from there.
    const char* line2_part;
    bool shown_at_display;  // the notice stands while the counts are shown
};

const notice_case notice_cases[] = {
    // An image set whose directory cannot be made: a file is in its place.
    {"image set that cannot be made", "blocker/disk%02d.img", nullptr, {{"A.ZIP", 100}},
     "blocker", 1, "Not ready reading drive A", "cannot create disk01.img: Not a directory", false},
    {"image that is not FAT", "notfat.img", nullptr, {{"A.ZIP", 100}}, "notfat.img", 1,
     "Not ready reading drive A", "", false},
    // 800 clusters of 1024 bytes against the 713 of every image of the set.
    {"file larger than every diskette of the set", "", "720", {{"HUGE.ZIP", 800 * 1024}}, nullptr,
     0, "1 file will not be copied:", "1 too large", false},
    {"names no diskette takes", "", nullptr,
     {{"A.ZIP", 100}, {"bad:name.zip", 100}, {"what?.zip", 100}}, nullptr, 0,
     "2 files will not be copied:", "2 bad names", false},
    // Every file that will not be copied is counted, whatever the reason.
    {"files left out for several reasons", "", "720",
     {{"A.ZIP", 100}, {"HUGE.ZIP", 800 * 1024}, {"NUL.ZIP", 100}, {"con.zip", 100}}, nullptr, 0,
     "3 files will not be copied:", "1 too large, 2 DOS device names", false},
};

void PrintTo(const notice_case& c, std::ostream* out) {
    *out << c.name;
}

// What the copy window's notice rows tell stands mostly under the Floppy
// Request, so the request repeats it on its free top and bottom rows.
class copy_run_notice_test : public copy_run_test,
                             public ::testing::WithParamInterface<notice_case> {};

TEST_P(copy_run_notice_test, notices_tell_the_user_at_the_floppy_request) {
    const notice_case& c = GetParam();
    SCOPED_TRACE(c.name);
    if (std::strcmp(c.name, "names no diskette takes") != 0 && !mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    if (c.format)
        setenv("VELMORA_FORMAT", c.format, 1);
    if (c.blocker)
        dir.write(c.blocker, "this is not a diskette");
    use_drives(c.drive_a);
    write_files(c.files);
    int16 keys_before_quit = static_cast<int16>(c.request + 1);
    std::vector<int> script_keys = {'a'};
    for (int16 i = 1; i < keys_before_quit; ++i)
        script_keys.push_back(' ');
    script_keys.push_back('q');
    EXPECT_EQ(run(script_keys), 0);
    std::vector<screen_model> requests = frames_where(is_floppy_request);
    ASSERT_EQ(requests.size(), c.request + 1);
    const screen_model& request = requests[c.request];
    std::string line1 = std::string(c.line1).substr(0, 45);
    EXPECT_EQ(request_text(request, 0, 2, static_cast<int>(line1.size())), line1);
    EXPECT_EQ(request.cells[19][18].attr, 0x40);
    std::string line2 = request_text(request, 3, 2, 45);
    EXPECT_NE(line2, std::string(45, ' ')) << "the reason is told";
    EXPECT_NE(line2.find(c.line2_part), std::string::npos) << line2;
    // Beside the request, the copy window's notice rows show no pieces of
    // the notice's words.
    for (int row : {15, 16}) {
        EXPECT_EQ(copy_text(request, row, 2, 4), "    ") << "row " << row;
        EXPECT_EQ(copy_text(request, row, 55, 3), "   ") << "row " << row;
    }
    std::vector<screen_model> displays = frames_where(is_display);
    if (c.shown_at_display) {
        ASSERT_EQ(displays.size(), 1u);
        EXPECT_EQ(copy_text(displays[0], 15, 2, 56), padded(c.line1, 56));
        EXPECT_EQ(copy_text(displays[0], 16, 2, 56), padded(c.line2_part, 56));
        EXPECT_EQ(copy_text(displays[0], 3, 52, 4), "0___");
    } else if (c.request == 1) {
        EXPECT_TRUE(displays.empty()) << "a diskette that is not ready shows no counts";
    }
}

INSTANTIATE_TEST_SUITE_P(notices, copy_run_notice_test, ::testing::ValuesIn(notice_cases),
                         case_named());

// One file passed over is one file: the notice must not say "were".
TEST_F(copy_run_test, a_single_file_passed_over_is_told_in_the_singular) {
    use_drives("");
    write_files({{"A.ZIP", 100}, {"control\x01.zip", 100}});
    EXPECT_EQ(run({'a', 'q'}), 0);
    std::vector<screen_model> requests = frames_where(is_floppy_request);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(request_text(requests[0], 0, 2, 26), "1 file will not be copied:");
}

// A rerun on an image set whose first image holds files: its first Floppy
// Request tells of the images passed over, unless files will not be
// copied, which outweighs them.
struct first_request_case {
    const char* name;
    std::vector<sized_file> files;
    const char* line1;
};

const first_request_case first_request_cases[] = {
    {"images passed over alone", {{"A.ZIP", 100}}, "velmora-a holds disk01;"},
    {"images passed over and a file left out", {{"A.ZIP", 100}, {"NUL.ZIP", 100}},
     "1 file will not be copied:"},
};

void PrintTo(const first_request_case& c, std::ostream* out) {
    *out << c.name;
}

class copy_run_first_request_test : public copy_run_test,
                                    public ::testing::WithParamInterface<first_request_case> {};

TEST_P(copy_run_first_request_test, the_weightier_notice_is_shown) {
    SKIP_WITHOUT_MTOOLS();
    const first_request_case& c = GetParam();
    fs::create_directory("velmora-a");
    make_image("velmora-a/disk01.img", {"-f", "1440"});
    std::ofstream("held", std::ios::binary) << "held by the run before";
    mtools_output({"mcopy", "-i", "velmora-a/disk01.img", "held", "::HELD"});
    fs::remove("held");
    use_drives("");
    write_files(c.files);
    EXPECT_EQ(run({'a', 'q'}), 0);
    std::vector<screen_model> requests = frames_where(is_floppy_request);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(request_text(requests[0], 0, 2, 45), padded(c.line1, 45));
}

INSTANTIATE_TEST_SUITE_P(rerun, copy_run_first_request_test,
                         ::testing::ValuesIn(first_request_cases), case_named());

}  // namespace

namespace {

std::vector<screen_model> frames_with(int row, const std::string& start) {
    std::vector<screen_model> found;
    for (const auto& frame : frames)
        if (copy_text(frame, row, 2, static_cast<int>(start.size())) == start)
            found.push_back(frame);
    return found;
}

// While the files are copied, the one under way is marked in its slot and
// counted on the notice row; at each Floppy Request the top row names the
// diskette that comes next.
TEST_F(copy_run_test, the_copy_shows_which_file_and_which_diskette) {
    SKIP_WITHOUT_MTOOLS();
    use_drives("");
    // Two 1,000,000-byte files never share a 1.44 MB diskette.
    write_files({{"ONE.ZIP", 1000000}, {"TWO.ZIP", 999999}, {"SMALL.ZIP", 100}});
    ASSERT_EQ(run({'a', ' ', ' '}), 0);
    std::vector<screen_model> requests = frames_where(is_floppy_request);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(copy_text(requests[0], 0, 2, 56), padded("Diskette 1: velmora-a/disk01.img", 56));
    EXPECT_EQ(copy_text(requests[1], 0, 2, 56), padded("Diskette 2: velmora-a/disk02.img", 56));

    std::vector<screen_model> first = frames_with(15, "Copying file 1 of 2: ");
    std::vector<screen_model> second = frames_with(15, "Copying file 2 of 2: ");
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(first[0].cells[4 + 5][9 + 2].attr, 0x70) << "slot 1 marked";
    EXPECT_EQ(first[0].cells[4 + 6][9 + 2].attr, 0x17);
    EXPECT_EQ(second[0].cells[4 + 5][9 + 2].attr, 0x17) << "slot 1 back to normal";
    EXPECT_EQ(second[0].cells[4 + 6][9 + 2].attr, 0x70) << "slot 2 marked";
    EXPECT_EQ(frames_with(15, "Copying file 1 of 1: ").size(), 1u) << "the second diskette";
    // Between copies and at the requests the row is the notice's again.
    EXPECT_EQ(copy_text(requests[1], 15, 2, 4), "    ");
}

// A single image filled by another file: the files left would fit an
// empty diskette, not this one, and the next request says so.
TEST_F(copy_run_test, a_diskette_that_took_nothing_says_why) {
    SKIP_WITHOUT_MTOOLS();
    make_image("full.img", {"-f", "1440"});
    std::ofstream("filler", std::ios::binary) << std::string(1400 * 1024, 'f');
    mtools_output({"mcopy", "-i", "full.img", "filler", "::FILLER"});
    use_drives("full.img");
    write_files({{"A.ZIP", 200 * 1024}});
    EXPECT_EQ(run({'a', ' ', 'q'}), 0);
    std::vector<screen_model> requests = frames_where(is_floppy_request);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(request_text(requests[1], 0, 2, 38), "Nothing was copied onto this diskette.");
    EXPECT_EQ(request_text(requests[1], 3, 2, 45).substr(0, 4), "Its ");
    EXPECT_NE(request_text(requests[1], 3, 2, 45).find("free clusters fit no file left."),
              std::string::npos);
}

// A long name shows in its slot's 12 columns as far as it fits, the last
// marking the cut; the notice row gives it whole, cut with the mark only
// where the row ends. Letters outside ASCII show as the PC's own.
TEST_F(copy_run_test, long_names_are_cut_to_their_slot_and_marked) {
    SKIP_WITHOUT_MTOOLS();
    use_drives("");
    std::string very_long = "the complete works of a very prolific author, volume 1.zip";
    write_files({{"doom-shareware-1.9.zip", 3000}, {"caf\xC3\xA9.zip", 2000}, {very_long, 1000}});
    ASSERT_EQ(run({'a', ' '}), 0);
    std::vector<screen_model> displays = frames_where(is_display);
    ASSERT_EQ(displays.size(), 1u);
    const char cut = static_cast<char>(0xAF);
    EXPECT_EQ(copy_text(displays[0], slot_row(1), slot_col(1), 12), std::string("doom-sharew") + cut);
    EXPECT_EQ(copy_text(displays[0], slot_row(2), slot_col(2), 12), "caf\x82.zip____");
    EXPECT_EQ(copy_text(displays[0], slot_row(3), slot_col(3), 12), std::string("the complet") + cut);
    std::vector<screen_model> third = frames_with(15, "Copying file 3 of 3: ");
    ASSERT_EQ(third.size(), 1u);
    std::string row = "Copying file 3 of 3: " + very_long;
    EXPECT_EQ(copy_text(third[0], 15, 2, 56), row.substr(0, 55) + cut);
    std::vector<screen_model> first = frames_with(15, "Copying file 1 of 3: ");
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(copy_text(first[0], 15, 2, 56), padded("Copying file 1 of 3: doom-shareware-1.9.zip", 56));
}

}  // namespace

namespace {

// Total, copied and left leave out the files that left the run; while the
// counts stand, the notice row says how many those are, so that every
// file is accounted for.
TEST_F(copy_run_test, the_files_left_out_so_far_are_counted_beside_the_counts) {
    SKIP_WITHOUT_MTOOLS();
    setenv("VELMORA_FORMAT", "720", 1);
    use_drives("");
    write_files({{"A.ZIP", 1000}, {"HUGE.ZIP", 800 * 1024}, {"NUL.ZIP", 100}});
    ASSERT_EQ(run({'a', ' '}), 3);
    std::vector<screen_model> copying = frames_with(15, "Copying file 1 of 1: A.ZIP");
    ASSERT_EQ(copying.size(), 1u);
    EXPECT_EQ(copy_text(copying[0], 1, 16, 4), "3___");
    EXPECT_EQ(copy_text(copying[0], 2, 16, 4), "0___");
    EXPECT_EQ(copy_text(copying[0], 3, 16, 4), "1___");
    EXPECT_EQ(copy_text(copying[0], 16, 2, 56),
              padded("2 files left out so far; the report says why.", 56));
    std::string report = console_take_closing_text();
    EXPECT_NE(report.find("NUL.ZIP: Invalid filename (the name of a DOS device"), std::string::npos)
        << report;
    EXPECT_NE(report.find("HUGE.ZIP: larger than an empty 720 KB diskette"), std::string::npos)
        << report;
}

}  // namespace

namespace {

// A run that has nothing it can copy still makes its one pass, whether no
// file matched or every match was left out when the list was made: one
// Floppy Request, the counts of the diskette in the drive, and the log's
// separator. The status says whether matching files were left uncopied.
struct nothing_to_copy_case {
    const char* name;
    const char* format;  // VELMORA_FORMAT, null unset
    std::vector<sized_file> files;
    int status;
    const char* left_out;  // what the report names, "" none
};

void PrintTo(const nothing_to_copy_case& c, std::ostream* out) {
    *out << c.name;
}

// 800 clusters of 1024 bytes against the 713 of a 720 KB image.
const nothing_to_copy_case nothing_to_copy_cases[] = {
    {"no file matches", nullptr, {{"NOTES.TXT", 100}}, 0, ""},
    {"every file is too large", "720", {{"HUGE.ZIP", 800 * 1024}}, 3,
     "HUGE.ZIP: larger than an empty 720 KB diskette"},
    {"every file is too large or a DOS device", "720",
     {{"HUGE.ZIP", 800 * 1024}, {"NUL.ZIP", 100}}, 3, "NUL.ZIP: Invalid filename"},
};

class copy_run_nothing_to_copy_test : public copy_run_test,
                                      public ::testing::WithParamInterface<nothing_to_copy_case> {};

TEST_P(copy_run_nothing_to_copy_test, makes_the_one_pass_of_a_run_with_no_match) {
    SKIP_WITHOUT_MTOOLS();
    const nothing_to_copy_case& c = GetParam();
    if (c.format)
        setenv("VELMORA_FORMAT", c.format, 1);
    use_drives("");
    write_files(c.files);
    misc_data[track_option] = 1;
    EXPECT_EQ(run({'a', ' '}), c.status);
    EXPECT_EQ(keys.remaining(), 0u);
    EXPECT_EQ(frames_where(is_floppy_request).size(), 1u);
    std::vector<screen_model> displays = frames_where(is_display);
    ASSERT_EQ(displays.size(), 1u) << "the diskette was measured and its counts shown";
    EXPECT_EQ(copy_text(displays[0], 2, 16, 4), "0___") << "files copied";
    EXPECT_EQ(copy_text(displays[0], 3, 16, 4), "0___") << "files left";
    EXPECT_EQ(copy_text(displays[0], 3, 52, 4), "0___") << "files to be copied";
    EXPECT_EQ(read_file(dir.path / "velmora.out"), "\r\n************************\r\n");
    EXPECT_FALSE(fs::exists(dir.path / "velmora.bb")) << "the run ended as after a last diskette";
    EXPECT_FALSE(fs::exists(dir.path / "velmora-a" / "disk01.img")) << "no blank image is left";
    std::string report = console_take_closing_text();
    EXPECT_NE(report.find(c.left_out), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(runs, copy_run_nothing_to_copy_test,
                         ::testing::ValuesIn(nothing_to_copy_cases), case_named());

}  // namespace
