// What the file specs form and the defaults file change in a real run: the
// files that are copied, the drive they go to, and the tracking log, with
// the diskettes read back from their images afterwards.
#include <sys/stat.h>

#include <functional>

#include "e2e/copy_support.h"

namespace {

using namespace copy_support;

// --- the defaults file ----------------------------------------------------------

struct defaults_case {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<std::string> menu_keys;  // at the main menu
    const char* drive;                   // the value of DRIVE
};

// With the menu the copy is begun by "3"; with --skip-menu the main menu
// stays drawn under the copy window and no key is read before the
// Floppy Request. The value's first character names the drive, so a
// stored file's "B:" is drive B as well.
const defaults_case defaults_cases[] = {
    {"through_the_menu", {}, {"3"}, "b"},
    {"skipping_the_menu", {"--skip-menu"}, {}, "b"},
    {"drive_b_with_its_colon", {"-s"}, {}, "B:"},
};

void PrintTo(const defaults_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_defaults : public copy_case_test<defaults_case> {};

// A drive named in velmora.def is the output drive without a question,
// in whatever case it is written; tracking switched on there writes the log.
TEST_P(e2e_defaults, drive_b_and_tracking_from_the_file) {
    const defaults_case& c = GetParam();
    const std::vector<source_file> files = {{"ONE.ZIP", 3000}, {"TWO.ZIP", 1000}};
    write_sources(dir.path, files);
    write_file(dir.path / "velmora.def",
               std::string("/*output-drive*/ DRIVE ") + c.drive + "\nTRACK on\n");

    terminal_program p;
    program_options options = velmora_options(dir, {});
    options.arguments = c.arguments;
    start_program(&p, options);
    if (!c.menu_keys.empty()) {
        ASSERT_TRUE(wait_for_text(&p, "3. Begin Copy"));
        send_keys(&p, c.menu_keys);
    }
    screen_want request = floppy_request_screen();
    if (c.menu_keys.empty()) {
        const std::string title = " VELMORA Main Menu";
        for (size_t i = 0; i < title.size(); ++i)
            want_cell(&request, 0, 31 + static_cast<int>(i), static_cast<unsigned char>(title[i]),
                      0x34, true);
    }
    ASSERT_TRUE(wait_for_screen(&p, request, "the first Floppy Request"));
    diskette_display shown{2, 0, 2, "2847", "8___", 2, {"ONE.ZIP", "TWO.ZIP"}};
    ASSERT_TRUE(copies_one_diskette(&p, shown, "the diskette's names"));

    EXPECT_FALSE(ever_drawn(p.output, drive_spec_screen())) << "the Drive Spec prompt was shown";
    expect_image_holds(dir.path / "velmora-b/disk01.img", dir.path, files);
    EXPECT_FALSE(fs::exists(dir.path / "velmora-a")) << "drive A was used";
    EXPECT_EQ(read_file(dir.path / "velmora.out"), log_group(files));
    EXPECT_FALSE(fs::exists(dir.path / "velmora.bb"));
}

INSTANTIATE_TEST_SUITE_P(starts, e2e_defaults, ::testing::ValuesIn(defaults_cases),
                         case_name<defaults_case>);

// A velmora.def that is not a regular file cannot hold up the start: it
// is told at once (the bound is the "at once"; a reader that blocked on the
// FIFO or read /dev/zero without end would never get there), and after the
// key the main menu is drawn as without it.
struct unusable_defaults_case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* message;
};

const unusable_defaults_case unusable_defaults_cases[] = {
    {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); },
     "velmora: cannot read velmora.def: it is a device, not a regular file"},
    {"a FIFO with no writer", [](const fs::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); },
     "velmora: cannot read velmora.def: it is a FIFO, not a regular file"},
};

constexpr int at_once_ms = 1000;

TEST(e2e_defaults_file, one_that_is_not_a_regular_file_is_told_at_once) {
    for (const auto& c : unusable_defaults_cases) {
        SCOPED_TRACE(c.name);
        work_directory dir;
        c.make(dir.path / "velmora.def");
        terminal_program p;
        start_program(&p, velmora_options(dir, {}));
        ASSERT_TRUE(wait_for_text_at(&p, 0, 0, c.message, at_once_ms));
        ASSERT_TRUE(wait_for_text(&p, "Press a key to continue", at_once_ms));
        send_key(&p, key::enter);
        ASSERT_TRUE(wait_for_text(&p, "3. Begin Copy", at_once_ms));
        send_key(&p, "4");
        exit_result result;
        ASSERT_TRUE(wait_for_exit(&p, &result));
        EXPECT_TRUE(result.exited && result.status == 0) << screen_dump(&p);
        expect_terminal_given_back(&p);
    }
}

// Every word of this file would act on the terminal if it were printed as
// it is: retitle the window (two ways), clear the screen, hide the cursor,
// switch to the alternate screen, and the same through the C1 CSI, alone
// and in UTF-8. Each is reported, and shown, as visible text.
TEST(e2e_defaults_file, escape_sequences_in_it_reach_the_terminal_as_text) {
    work_directory dir;
    write_file(dir.path / "velmora.def",
               "\x1b]0;owned\x07 \x1b[2J \x1b]2;owned\x1b\\ \x1b[?25l \x1b[?1049h "
               "\x9b?25l \xc2\x9b?25l\n");
    terminal_program p;
    start_program(&p, velmora_options(dir, {}));
    ASSERT_TRUE(wait_for_text(&p, "Press a key to continue"));
    ASSERT_TRUE(wait_for_quiet(&p));

    const std::string shown = "invalid option detected ^[]0;owned^G"
                              "invalid option detected ^[[2J"
                              "invalid option detected ^[]2;owned^[\\"
                              "invalid option detected ^[[?25l"
                              "invalid option detected ^[[?1049h"
                              "invalid option detected \\x9b?25l"
                              "invalid option detected \\xc2\\x9b?25l";
    EXPECT_EQ(p.output.substr(0, shown.size()), shown);
    for (char control : {'\x1b', '\x07', '\x9b'})
        EXPECT_EQ(p.output.find(control), std::string::npos)
            << "byte " << static_cast<int>(static_cast<unsigned char>(control)) << " sent raw";
    // The terminal as the user sees it: the first report is still on the
    // top row (no clear), and no mode or title changed.
    EXPECT_EQ(row_text(&p, 0).substr(0, 36), shown.substr(0, 36));
    EXPECT_FALSE(p.title_set) << "title set to " << p.title;
    EXPECT_TRUE(p.cursor_visible);
    EXPECT_FALSE(p.alternate_screen_entered);

    send_key(&p, key::enter);
    ASSERT_TRUE(wait_for_text(&p, "3. Begin Copy"));
    send_key(&p, "4");
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&p, &result));
    EXPECT_FALSE(p.title_set) << "title set to " << p.title;
    expect_terminal_given_back(&p);
}

// --- the file specs form -----------------------------------------------------------

// The first spec typed over "*.zip", a second one with a wildcard, the
// third left empty: the search stops there, so the fourth is never used.
// Tracking stays off, so no log is made.
TEST(e2e_specs_form, an_edited_spec_list_copies_what_it_names) {
    SKIP_WITHOUT_MTOOLS();
    work_directory dir;
    const std::vector<source_file> named = {
        {"A.DAT", 2000}, {"B.DAT", 1000}, {"R1.TXT", 500}, {"RX.TXT", 700}};
    const std::vector<source_file> not_named = {
        {"RLONG.TXT", 300}, {"C.ZIP", 400}, {"D.ZIP", 600}};
    write_sources(dir.path, named);
    for (const auto& file : not_named)
        write_file(dir.path / file.name, std::string(file.size, 'n'));

    terminal_program p;
    start_program(&p, velmora_options(dir, {}));
    ASSERT_TRUE(wait_for_text(&p, "3. Begin Copy"));
    send_key(&p, "2");
    ASSERT_TRUE(wait_for_text(&p, "File 8: "));
    send_keys(&p, {"*", ".", "d", "a", "t", key::enter, "r", "?", ".", "t", "x", "t", key::enter,
                   key::enter, "c", ".", "z", "i", "p"});
    for (int field = 4; field <= 8; ++field)
        send_key(&p, key::enter);
    ASSERT_TRUE(wait_for_text(&p, "[Press ENTER to Accept, any other key to Edit]"));
    send_key(&p, key::enter);
    ASSERT_TRUE(wait_for_text_gone(&p, "File 8: "));
    send_key(&p, "3");
    ASSERT_TRUE(wait_for_screen(&p, drive_spec_screen(), "the Drive Spec prompt"));
    send_key(&p, "a");
    ASSERT_TRUE(wait_for_screen(&p, floppy_request_screen(), "the first Floppy Request"));
    // 4 + 2 + 2 + 1 clusters of 512 bytes, the largest first.
    diskette_display shown{4, 0, 4, "2847", "9___", 4, {"A.DAT", "B.DAT", "RX.TXT", "R1.TXT"}};
    ASSERT_TRUE(copies_one_diskette(&p, shown, "the named files"));
    expect_image_holds(dir.path / "velmora-a/disk01.img", dir.path, named);
    EXPECT_FALSE(fs::exists(dir.path / "velmora.out")) << "tracking is off";
    EXPECT_FALSE(fs::exists(dir.path / "velmora.bb"));
}

}  // namespace
