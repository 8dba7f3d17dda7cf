// Every window of the program as the user sees it, whole, against its file
// in tests/expected/screens/: the 25 rows of characters (code page 437
// shown as Unicode), then the 25 rows of attributes, two hex digits a cell.
// A change of one cell anywhere shows as that row of that layer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "driver/copy_run.h"
#include "driver/startup.h"
#include "menus/win.h"
#include "mtools_figures.h"
#include "platform/terminal/cp437.h"
#include "support/case_names.h"
#include "support/drive_env.h"
#include "support/expected_file.h"
#include "support/program_fixture.h"
#include "support/run_tables.h"
#include "support/skip_without_mtools.h"
#include "support/temp_dir.h"

namespace {

std::string utf8_of(unsigned long code) {
    std::string bytes;
    if (code < 0x80) {
        bytes += static_cast<char>(code);
    } else if (code < 0x800) {
        bytes += static_cast<char>(0xC0 | (code >> 6));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        bytes += static_cast<char>(0xE0 | (code >> 12));
        bytes += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (code & 0x3F));
    }
    return bytes;
}

std::string screen_layers(const screen_model& screen) {
    std::string text;
    for (int row = 0; row < screen_rows; ++row) {
        for (int col = 0; col < screen_cols; ++col)
            text += utf8_of(cp437_to_unicode(screen.cells[row][col].ch));
        text += '\n';
    }
    for (int row = 0; row < screen_rows; ++row)
        text += screen_attr_row(&screen, row) + '\n';
    return text;
}

::testing::AssertionResult matches_expected_screen(const std::string& name,
                                                   const screen_model& screen) {
    return matches_expected_file("screens/" + name + ".txt", screen_layers(screen), screen_rows);
}

std::vector<screen_model> frames;

void keep_frame(const screen_model* screen) {
    frames.push_back(*screen);
}

bool shows(const screen_model& s, int row, int col, const std::string& text) {
    return screen_text_row(&s, row).substr(col, text.size()) == text;
}

class expected_screens_test : public program_fixture, protected run_tables {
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
        wn_init();
    }
    void TearDown() override {
        set_present_hook(nullptr);
        unsetenv("VELMORA_FORMAT");
        console_take_messages();
        console_hold_messages(false);
        program_fixture::TearDown();
    }
    void menu_until_waiting(std::vector<int> keys) {
        script(std::move(keys));
        EXPECT_THROW(main_menu(misc_data, file_spec), keys_exhausted);
    }
    // The copy onto drive A as set ("" the default image set), until the
    // keys run out or the run ends.
    void copy_until_waiting(std::vector<int> keys, const std::string& drive_a = "") {
        env.emplace(drive_a);
        script(std::move(keys));
        try {
            copy_run(misc_data, file_spec, filelist, file_origin, file_index, copy_list,
                     &total_files);
        } catch (const program_ended&) {
        } catch (const keys_exhausted&) {
        }
    }
    static void write_file_of(const char* name, size_t size) {
        std::ofstream(name, std::ios::binary) << std::string(size, 'x');
    }
    // The first frame presented that shows the text at (row, col).
    const screen_model* first_frame_showing(int row, int col, const std::string& text) {
        for (const auto& frame : frames)
            if (shows(frame, row, col, text))
                return &frame;
        return nullptr;
    }
    // The first frame presented with the text anywhere on a row.
    const screen_model* first_frame_holding(const std::string& text) {
        for (const auto& frame : frames)
            for (int row = 0; row < screen_rows; ++row)
                if (screen_text_row(&frame, row).find(text) != std::string::npos)
                    return &frame;
        return nullptr;
    }
};

TEST_F(expected_screens_test, the_main_menu) {
    menu_until_waiting({});
    EXPECT_TRUE(matches_expected_screen("main_menu", screen));
}

TEST_F(expected_screens_test, the_options_window_with_t_and_v_on) {
    menu_until_waiting({'1', 't', 'v'});
    EXPECT_TRUE(matches_expected_screen("options", screen));
}

TEST_F(expected_screens_test, the_file_specs_form) {
    menu_until_waiting({'2'});
    EXPECT_TRUE(matches_expected_screen("file_specs_form", screen));
}

TEST_F(expected_screens_test, the_drive_spec_prompt) {
    write_file_of("GAME.ZIP", 1000);
    copy_until_waiting({});
    EXPECT_TRUE(matches_expected_screen("drive_spec", screen));
}

TEST_F(expected_screens_test, the_floppy_request_for_the_first_diskette) {
    SKIP_WITHOUT_MTOOLS();
    write_file_of("GAME.ZIP", 1000);
    copy_until_waiting({'a'});
    EXPECT_TRUE(matches_expected_screen("floppy_request_first", screen));
}

// 800 clusters of 1024 bytes against the 713 of a 720 KB image.
TEST_F(expected_screens_test, the_floppy_request_with_a_file_left_out) {
    SKIP_WITHOUT_MTOOLS();
    setenv("VELMORA_FORMAT", "720", 1);
    write_file_of("GAME.ZIP", 1000);
    write_file_of("HUGE.ZIP", 800 * 1024);
    copy_until_waiting({'a'});
    EXPECT_TRUE(matches_expected_screen("floppy_request_file_left_out", screen));
}

TEST_F(expected_screens_test, the_floppy_request_with_the_warning_of_d) {
    SKIP_WITHOUT_MTOOLS();
    misc_data[delete_option] = 1;
    write_file_of("GAME.ZIP", 1000);
    copy_until_waiting({'a'});
    EXPECT_TRUE(matches_expected_screen("floppy_request_delete_warning", screen));
}

// Two files of 2000 and 1900 clusters, one a diskette, and a small one
// beside the first: the copy window as the first diskette's files are
// shown, before they are copied, and the request for the second diskette.
TEST_F(expected_screens_test, the_copy_window_and_the_request_for_the_next_diskette) {
    SKIP_WITHOUT_MTOOLS();
    write_file_of("FIRST.ZIP", 2000 * 512);
    write_file_of("SECOND.ZIP", 1900 * 512);
    write_file_of("readme.zip", 3000);
    copy_until_waiting({'a', ' '});
    // The first name slot is interior cell (5, 2) of the copy window.
    const screen_model* display = first_frame_showing(9, 11, "FIRST.ZIP");
    ASSERT_NE(display, nullptr) << "the first diskette's files were never shown";
    EXPECT_TRUE(matches_expected_screen("copy_window", *display));
    EXPECT_TRUE(matches_expected_screen("floppy_request_second", screen));
}

// A rerun on an image set whose first image a run before filled.
TEST_F(expected_screens_test, the_floppy_request_with_the_images_passed_over) {
    SKIP_WITHOUT_MTOOLS();
    std::filesystem::create_directory("velmora-a");
    make_image("velmora-a/disk01.img", {"-f", "1440"});
    write_file_of("held", 100);
    mtools_output({"mcopy", "-i", "velmora-a/disk01.img", "held", "::HELD"});
    std::filesystem::remove("held");
    write_file_of("GAME.ZIP", 1000);
    copy_until_waiting({'a'});
    EXPECT_TRUE(matches_expected_screen("floppy_request_images_passed_over", screen));
}

// An image set whose directory cannot be made, a plain file in its place:
// the second request, after the first diskette was found not ready.
TEST_F(expected_screens_test, the_floppy_request_after_a_diskette_not_ready) {
    SKIP_WITHOUT_MTOOLS();
    std::ofstream("blocker", std::ios::binary) << "this is not a diskette";
    write_file_of("GAME.ZIP", 1000);
    copy_until_waiting({'a', ' '}, "blocker/disk%02d.img");
    EXPECT_TRUE(matches_expected_screen("floppy_request_not_ready", screen));
}

// Two files of 2000 and 1900 clusters and a small one: two diskettes, the
// fewest possible.
TEST_F(expected_screens_test, the_floppy_request_with_the_grouping_made) {
    SKIP_WITHOUT_MTOOLS();
    misc_data[group_option] = 1;
    write_file_of("FIRST.ZIP", 2000 * 512);
    write_file_of("SECOND.ZIP", 1900 * 512);
    write_file_of("readme.zip", 3000);
    copy_until_waiting({'a'});
    EXPECT_TRUE(matches_expected_screen("floppy_request_grouped", screen));
}

TEST_F(expected_screens_test, the_floppy_request_with_the_warning_of_e) {
    SKIP_WITHOUT_MTOOLS();
    misc_data[erase_option] = 1;
    write_file_of("GAME.ZIP", 1000);
    copy_until_waiting({'a'});
    EXPECT_TRUE(matches_expected_screen("floppy_request_erase_warning", screen));
}

TEST_F(expected_screens_test, the_copy_window_while_a_file_is_copied) {
    SKIP_WITHOUT_MTOOLS();
    write_file_of("FIRST.ZIP", 2000 * 512);
    write_file_of("SECOND.ZIP", 1900 * 512);
    write_file_of("readme.zip", 3000);
    copy_until_waiting({'a', ' '});
    const screen_model* copying = first_frame_holding("Copying file 1 of 2: ");
    ASSERT_NE(copying, nullptr) << "no file was shown as copied";
    EXPECT_TRUE(matches_expected_screen("copy_window_copying", *copying));
}

}  // namespace
