// Whole copy runs as the user drives and leaves them: the program in a
// terminal, its diskettes images that mformat makes (or a mounted
// directory), and afterwards the images read back with mtools, the
// tracking log and the scratch file, each run in a directory of its own.
//
// The counts and names of a diskette stand on the screen only while its
// files are copied; they are found in a replay of the program's output,
// which holds every frame whatever the timing, so no test waits for a
// moment by sleeping.
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "e2e/copy_support.h"

namespace {

using namespace copy_support;

// From the main menu to the first Floppy Request: the options switched on
// by their letters, the copy begun, drive A given at the Drive Spec prompt;
// the request shows the notice given, or none.
::testing::AssertionResult begin_copy(terminal_program* p, const std::vector<std::string>& options,
                                      const std::string& notice1 = "",
                                      const std::string& notice2 = "") {
    ::testing::AssertionResult ok = wait_for_text(p, "3. Begin Copy");
    if (!ok)
        return ok;
    if (!options.empty()) {
        send_key(p, "1");
        if (!(ok = wait_for_text(p, "VELMORA Options Menu")))
            return ok;
        send_keys(p, options);
        send_key(p, "x");
        if (!(ok = wait_for_text_gone(p, "VELMORA Options Menu")))
            return ok;
    }
    send_key(p, "3");
    if (!(ok = wait_for_screen(p, drive_spec_screen(), "the Drive Spec prompt")))
        return ok;
    send_key(p, "a");
    return wait_for_screen(p, floppy_request_screen(notice1, notice2), "the first Floppy Request");
}

struct image_set {
    const char* setting;  // VELMORA_DRIVE_A; null: the default set
    const char* format;   // VELMORA_FORMAT; null: unset (1.44 MB)
    const char* pattern;  // the k-th image, as a printf format
    int cluster_bytes;
    int disk_clusters;
};

const image_set set_1440 = {"floppies/disk%d.img", nullptr, "floppies/disk%d.img", 512, 2847};
const image_set set_720 = {nullptr, "720", "velmora-a/disk%02d.img", 1024, 713};

std::vector<std::pair<std::string, std::optional<std::string>>> drive_settings(
    const image_set& set) {
    std::vector<std::pair<std::string, std::optional<std::string>>> settings;
    if (set.setting)
        settings.push_back({"VELMORA_DRIVE_A", std::string(set.setting)});
    if (set.format)
        settings.push_back({"VELMORA_FORMAT", std::string(set.format)});
    return settings;
}

fs::path image_path(const work_directory& dir, const image_set& set, int k) {
    char name[64];
    std::snprintf(name, sizeof name, set.pattern, k);
    return dir.path / name;
}

int clusters_of(size_t size, int cluster_bytes) {
    return static_cast<int>((size + cluster_bytes - 1) / cluster_bytes);
}

// What one diskette of a run holds: indices into the case's files, in the
// order of choice.
typedef std::vector<int> diskette_choice;

// The counts and names the copy window shows for each diskette of a run in
// which every copy succeeds.
std::vector<diskette_display> displays_of(const std::vector<source_file>& files,
                                          const std::vector<diskette_choice>& diskettes,
                                          const image_set& set) {
    std::vector<diskette_display> displays;
    int total = 0;
    for (const auto& diskette : diskettes)
        total += static_cast<int>(diskette.size());
    int copied = 0;
    for (const auto& diskette : diskettes) {
        diskette_display shown{total, copied, total - copied, count_text(set.disk_clusters), "",
                               static_cast<int>(diskette.size()), {}};
        int clusters = 0;
        for (int i : diskette) {
            shown.names.push_back(files[i].name);
            clusters += clusters_of(files[i].size, set.cluster_bytes);
        }
        shown.clusters_in_copy = count_text(clusters);
        displays.push_back(shown);
        copied += static_cast<int>(diskette.size());
    }
    return displays;
}

std::vector<source_file> chosen(const std::vector<source_file>& files,
                                const diskette_choice& diskette) {
    std::vector<source_file> list;
    for (int i : diskette)
        list.push_back(files[i]);
    return list;
}

void expect_sources_intact(const work_directory& dir, const std::vector<source_file>& files) {
    EXPECT_TRUE(sources_unchanged(dir.path, numbered(files)));
}

// Whether the program holds a file of the directory open.
bool holds_open(pid_t pid, const fs::path& file) {
    std::error_code error;
    fs::path wanted = fs::canonical(file, error);
    fs::path descriptors = "/proc/" + std::to_string(pid) + "/fd";
    for (const auto& entry : fs::directory_iterator(descriptors, error)) {
        std::error_code ignored;
        if (fs::read_symlink(entry.path(), ignored) == wanted)
            return true;
    }
    return false;
}

// --- a whole run ------------------------------------------------------------------

struct full_run_case {
    const char* name;
    image_set set;
    std::vector<source_file> files;  // those the spec "*.zip" matches
    std::vector<diskette_choice> diskettes;
    std::vector<std::string> continue_keys;  // one per Floppy Request
};

// 1.44 MB: 2847 free clusters of 512 bytes. By ascending size the files are
// SMALL (1 cluster), MID1 (847), MID2 (1347), BIG2 (1500), BIG1 (2000).
// Diskette 1: BIG1 is the largest that fits and leaves room beside it for
// SMALL; under it only MID1 fits the 847 clusters left, and fills them.
// Diskette 2: SMALL, MID2 and BIG2 need 2848, one too many; BIG2 and MID2
// fill 2847 exactly. Diskette 3: SMALL.
//
// 720 KB: 713 free clusters of 1024 bytes. By ascending size F0 (empty,
// 0 clusters), E1 (1), D213 (213), b313 (313), A400 (400), C500 (500).
// Diskette 1: C500 and D213 fill 713 exactly. Diskette 2: the four left
// need 714; A400 and b313 fill 713. Diskette 3: E1 and the empty F0, which
// the filled diskettes before left out.
const full_run_case full_run_cases[] = {
    {"diskettes_of_1440_kb",
     set_1440,
     {{"BIG1.ZIP", 2000 * 512},
      {"MID1.ZIP", 847 * 512 - 100},
      {"BIG2.ZIP", 1500 * 512 - 200},
      {"MID2.ZIP", 1347 * 512},
      {"SMALL.ZIP", 100}},
     {{0, 1}, {2, 3}, {4}},
     {" ", key::enter, "n"}},
    {"diskettes_of_720_kb",
     set_720,
     {{"A400.ZIP", 400 * 1024},
      {"b313.zip", 313 * 1024 - 500},
      {"C500.ZIP", 500 * 1024},
      {"D213.ZIP", 213 * 1024 - 500},
      {"E1.ZIP", 50},
      {"F0.ZIP", 0}},
     {{2, 3}, {0, 1}, {4, 5}},
     {key::enter, "z", " "}},
};

void PrintTo(const full_run_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_full_run : public copy_case_test<full_run_case> {};

TEST_P(e2e_full_run, places_every_file_and_logs_it) {
    const full_run_case& c = GetParam();
    write_sources(dir.path, c.files);
    write_file(dir.path / "NOTES.TXT", "not a match of *.zip");
    std::vector<diskette_display> displays = displays_of(c.files, c.diskettes, c.set);

    terminal_program p;
    start_program(&p, velmora_options(dir, drive_settings(c.set)));
    ASSERT_TRUE(begin_copy(&p, {"t", "v"}));
    screen_replay replay;
    for (size_t k = 0; k < c.diskettes.size(); ++k) {
        SCOPED_TRACE("diskette " + std::to_string(k + 1));
        if (k > 0) {
            ASSERT_TRUE(wait_for_screen(&p, floppy_request_screen(), "the next Floppy Request",
                                        copy_timeout_ms));
        }
        send_key(&p, c.continue_keys[k]);
        ASSERT_TRUE(wait_for_drawn(&p, &replay, display_screen(displays[k]),
                                   "the diskette's counts and names", copy_timeout_ms));
    }
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&p, &result, copy_timeout_ms));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    expect_terminal_given_back(&p);

    std::string log;
    for (size_t k = 0; k < c.diskettes.size(); ++k) {
        expect_image_holds(image_path(dir, c.set, static_cast<int>(k + 1)), dir.path,
                           chosen(c.files, c.diskettes[k]));
        log += log_group(chosen(c.files, c.diskettes[k]));
    }
    EXPECT_FALSE(fs::exists(image_path(dir, c.set, static_cast<int>(c.diskettes.size() + 1))))
        << "no diskette is asked for after the last";
    EXPECT_EQ(read_file(dir.path / "velmora.out"), log);
    EXPECT_FALSE(fs::exists(dir.path / "velmora.bb"));
    expect_sources_intact(dir, c.files);
}

INSTANTIATE_TEST_SUITE_P(images, e2e_full_run, ::testing::ValuesIn(full_run_cases),
                         case_name<full_run_case>);

// --- quitting ------------------------------------------------------------------

struct quit_case {
    const char* name;
    std::string key;
};

const quit_case quit_cases[] = {
    {"q", "q"}, {"Q", "Q"}, {"Esc", key::esc}, {"Ctrl_C", key::ctrl('c')}};

void PrintTo(const quit_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_quit : public copy_case_test<quit_case> {};

// The first diskette is copied whole; at the request for the second the
// log is already complete and closed, and a quit key ends the run there.
TEST_P(e2e_quit, at_the_second_floppy_request_leaves_the_scratch_file) {
    const full_run_case& run = full_run_cases[0];
    write_sources(dir.path, run.files);
    terminal_program p;
    start_program(&p, velmora_options(dir, drive_settings(run.set)));
    ASSERT_TRUE(begin_copy(&p, {"t"}));
    send_key(&p, " ");
    screen_replay replay;
    std::vector<diskette_display> displays = displays_of(run.files, run.diskettes, run.set);
    ASSERT_TRUE(wait_for_drawn(&p, &replay, display_screen(displays[0]), "the first diskette",
                               copy_timeout_ms));
    ASSERT_TRUE(wait_for_screen(&p, floppy_request_screen(), "the second Floppy Request",
                                copy_timeout_ms));
    std::string first_group = log_group(chosen(run.files, run.diskettes[0]));
    EXPECT_FALSE(holds_open(p.pid, dir.path / "velmora.out"))
        << "the log is open between diskettes";
    EXPECT_EQ(read_file(dir.path / "velmora.out"), first_group);

    send_key(&p, GetParam().key);
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&p, &result));
    EXPECT_TRUE(result.exited) << "ended by signal " << result.signal;
    EXPECT_EQ(result.status, 0);
    expect_terminal_given_back(&p);
    EXPECT_EQ(read_file(dir.path / "velmora.out"), first_group);
    EXPECT_EQ(read_file(dir.path / "velmora.bb"), "        1 file(s) copied\r\n");
    expect_image_holds(image_path(dir, run.set, 1), dir.path, chosen(run.files, run.diskettes[0]));
    EXPECT_FALSE(fs::exists(image_path(dir, run.set, 2))) << "no second diskette was begun";
}

INSTANTIATE_TEST_SUITE_P(keys, e2e_quit, ::testing::ValuesIn(quit_cases), case_name<quit_case>);

// --- edges of the file list -------------------------------------------------------

// The one Floppy Request says at once that nothing matches; the pass it
// asks for measures the blank image it would make, and makes none.
TEST(e2e_copy_run, with_no_matching_file_one_diskette_is_asked_for_and_the_run_ends) {
    SKIP_WITHOUT_MTOOLS();
    work_directory dir;
    write_file(dir.path / "NOTES.TXT", "not a match of *.zip");
    terminal_program p;
    start_program(&p, velmora_options(dir, {}));
    ASSERT_TRUE(begin_copy(&p, {"t"}, "No file matches the specs.",
                           "Nothing will be copied; any key ends the run."));
    diskette_display nothing{0, 0, 0, "2847", "0___", 0, {}};
    ASSERT_TRUE(copies_one_diskette(&p, nothing, "the counts of nothing"));
    expect_terminal_given_back(&p);
    EXPECT_NE(screen_text(&p).find("velmora: no file matched the specs."), std::string::npos)
        << screen_dump(&p);
    EXPECT_EQ(read_file(dir.path / "velmora.out"), log_group({}));
    EXPECT_FALSE(fs::exists(dir.path / "velmora.bb"));
    EXPECT_FALSE(fs::exists(dir.path / "velmora-a")) << "an image was made to be left blank";
}

// Forty-five files that all fit one diskette, a mounted directory: the
// window has forty name slots, filled with the largest first, but every
// file is copied and logged.
TEST(e2e_copy_run, more_than_forty_files_on_one_diskette_of_a_directory_drive) {
    work_directory dir;
    fs::create_directory(dir.path / "floppy");
    std::vector<source_file> files;
    for (int n = 1; n <= 45; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "F%02d.ZIP", n);
        files.push_back({name, static_cast<size_t>(n * 10)});
    }
    write_sources(dir.path, files);
    std::vector<source_file> largest_first(files.rbegin(), files.rend());
    diskette_display shown{45, 0, 45, "", "", 45, {}};
    for (const auto& file : largest_first)
        shown.names.push_back(file.name);

    terminal_program p;
    start_program(&p, velmora_options(dir, {{"VELMORA_DRIVE_A", std::string("floppy")}}));
    ASSERT_TRUE(begin_copy(&p, {"t", "v"}));
    ASSERT_TRUE(copies_one_diskette(&p, shown, "forty of the names"));
    std::set<std::string> on_floppy;
    for (const auto& entry : fs::directory_iterator(dir.path / "floppy"))
        on_floppy.insert(entry.path().filename().string());
    EXPECT_EQ(on_floppy, names_of(files));
    for (const auto& file : files)
        EXPECT_TRUE(read_file(dir.path / "floppy" / file.name) == read_file(dir.path / file.name))
            << file.name;
    EXPECT_EQ(read_file(dir.path / "velmora.out"), log_group(largest_first));
    EXPECT_FALSE(fs::exists(dir.path / "velmora.bb"));
}

// --- copies that fail ------------------------------------------------------------

// Three files that all fit one 1.44 MB diskette: 2, 4 and 6 clusters.
const std::vector<source_file> three_files = {
    {"F1.ZIP", 1000}, {"F2.ZIP", 2000}, {"F3.ZIP", 3000}};
const std::vector<std::string> three_largest_first = {"F3.ZIP", "F2.ZIP", "F1.ZIP"};

typedef std::function<void(const work_directory&)> step;

struct failure_case {
    const char* name;
    step prepare;          // before the program starts
    step at_first_request; // while the first Floppy Request waits
    step at_second_request;
    bool unprivileged;
    int used_clusters;  // on the first diskette before the copy
    std::vector<source_file> copied_first;   // onto the first diskette
    std::vector<source_file> copied_second;  // the rest, the largest first
    const char* notice1;  // the notice at the second Floppy Request
    const char* notice2;  // the start of its second line, the failed file
    const char* reason;   // a pattern the rest of that line must match
};

void nothing(const work_directory&) {}

fs::path first_image(const work_directory& dir) {
    return dir.path / "velmora-a/disk01.img";
}

// Root writes through a read-only mode, so the program runs as an ordinary
// user, who must be able to write the directory and the image set's.
void write_protected_first_image(const work_directory& dir) {
    ASSERT_TRUE(format_image(first_image(dir), 1440));
    fs::permissions(first_image(dir), fs::perms::owner_read | fs::perms::group_read |
                                          fs::perms::others_read);
    for (const fs::path& directory : {dir.path, dir.path / "velmora-a"})
        fs::permissions(directory, fs::perms::all);
}

const failure_case failure_cases[] = {
    {"write_protected_image", write_protected_first_image, nothing, nothing, true, 0, {},
     {{"F3.ZIP", 3000}, {"F2.ZIP", 2000}, {"F1.ZIP", 1000}},
     "Write protect error writing drive A - F3.ZIP", "3 files wait for the next diskette.",
     "F3.ZIP: .*[Ww]rite.?protect"},
};

void PrintTo(const failure_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_failed_copy : public copy_case_test<failure_case> {};

// A file whose copy fails is not marked copied: it gets no log line, the
// user is told at the next Floppy Request, and the next diskette gets it.
TEST_P(e2e_failed_copy, keeps_the_file_for_the_next_diskette) {
    const failure_case& c = GetParam();
    write_sources(dir.path, three_files);
    c.prepare(dir);
    if (HasFatalFailure())
        return;
    std::string first_before = fs::exists(first_image(dir)) ? read_file(first_image(dir)) : "";
    std::set<std::string> first_names_before;
    if (fs::exists(first_image(dir)))
        first_names_before = image_names(first_image(dir));

    program_options options = velmora_options(dir, {});
    options.as_unprivileged_user = c.unprivileged;
    terminal_program p;
    start_program(&p, options);
    ASSERT_TRUE(begin_copy(&p, {"t"}));
    c.at_first_request(dir);
    send_key(&p, " ");
    screen_replay replay;
    diskette_display first{3, 0, 3, "2847", count_text(c.used_clusters + 12), 3,
                           three_largest_first};
    ASSERT_TRUE(wait_for_drawn(&p, &replay, display_screen(first), "the first diskette",
                               copy_timeout_ms));
    ASSERT_TRUE(wait_for_screen(&p, floppy_request_screen(c.notice1, c.notice2),
                                "the second Floppy Request with the notice", copy_timeout_ms));
    c.at_second_request(dir);
    send_key(&p, " ");

    // The files left are offered again, and counted as not copied.
    int copied = static_cast<int>(c.copied_first.size());
    diskette_display second{3, copied, 3 - copied, "2847", "", 3 - copied, {}};
    int clusters = 0;
    for (const auto& file : c.copied_second) {
        second.names.push_back(file.name);
        clusters += clusters_of(file.size, 512);
    }
    second.clusters_in_copy = count_text(clusters);
    ASSERT_TRUE(wait_for_drawn(&p, &replay, display_screen(second), "the second diskette",
                               copy_timeout_ms));
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&p, &result, copy_timeout_ms));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    // The whole reason is told once the terminal is given back.
    std::string after = screen_text(&p);
    EXPECT_TRUE(std::regex_search(after, std::regex(c.reason))) << screen_dump(&p);

    if (c.copied_first.empty()) {
        EXPECT_TRUE(read_file(first_image(dir)) == first_before) << "the first image was changed";
        EXPECT_EQ(image_names(first_image(dir)), first_names_before);
    } else {
        expect_image_holds(first_image(dir), dir.path, c.copied_first);
    }
    expect_image_holds(dir.path / "velmora-a/disk02.img", dir.path, c.copied_second);
    EXPECT_EQ(read_file(dir.path / "velmora.out"),
              log_group(c.copied_first) + log_group(c.copied_second));
    EXPECT_FALSE(fs::exists(dir.path / "velmora.bb"));
    expect_sources_intact(dir, three_files);
}

INSTANTIATE_TEST_SUITE_P(failures, e2e_failed_copy, ::testing::ValuesIn(failure_cases),
                         case_name<failure_case>);

// --- the root directory -------------------------------------------------------

// The first diskette's files, the largest first: its 224 root entries, not
// its 2847 clusters, are what runs out.
std::vector<source_file> largest(const std::vector<source_file>& ascending, size_t from,
                                 size_t count) {
    std::vector<source_file> files;
    for (size_t k = 0; k < count; ++k)
        files.push_back(ascending[ascending.size() - 1 - from - k]);
    return files;
}

// A run straight to the copy: the defaults file names the drive and the
// spec, tracking on.
program_options straight_to_copy(const work_directory& dir, const std::string& spec) {
    write_file(dir.path / "velmora.def", "DRIVE a\nTRACK on\nFILESPEC " + spec + "\n");
    program_options options = velmora_options(dir, {});
    options.arguments = {"--skip-menu"};
    return options;
}

diskette_display shown_as_copied(const std::vector<source_file>& chosen_files, int total,
                                 int copied) {
    diskette_display shown{total, copied, total - copied, "2847", "",
                           static_cast<int>(chosen_files.size()), {}};
    int clusters = 0;
    for (const auto& file : chosen_files) {
        shown.names.push_back(file.name);
        clusters += clusters_of(file.size, 512);
    }
    shown.clusters_in_copy = count_text(clusters);
    return shown;
}

// 230 files of one cluster each fill 230 of a 1.44 MB diskette's 2847
// clusters, but its root directory has 224 entries: the first diskette
// takes the 224 largest and the second the 6 smallest, and no copy fails.
// Sizes differ by a byte so that the order of choice is known.
TEST(e2e_copy_run, a_root_directory_of_224_entries_takes_224_files_and_the_rest_wait) {
    SKIP_WITHOUT_MTOOLS();
    work_directory dir;
    std::vector<source_file> files;  // ascending sizes
    for (int n = 1; n <= 230; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.DAT", n);
        files.push_back({name, static_cast<size_t>(99 + n)});
    }
    write_sources(dir.path, files);
    std::vector<source_file> first = largest(files, 0, 224);
    std::vector<source_file> second = largest(files, 224, 6);

    terminal_program p;
    start_program(&p, straight_to_copy(dir, "*.dat"));
    ASSERT_TRUE(wait_for_screen(&p, floppy_request_screen(), "the first Floppy Request"));
    send_key(&p, " ");
    screen_replay replay;
    ASSERT_TRUE(wait_for_drawn(&p, &replay, display_screen(shown_as_copied(first, 230, 0)),
                               "224 files for the first diskette", copy_timeout_ms));
    ASSERT_TRUE(wait_for_screen(&p, floppy_request_screen(),
                                "the second Floppy Request, with no notice", copy_timeout_ms));
    send_key(&p, " ");
    ASSERT_TRUE(wait_for_drawn(&p, &replay, display_screen(shown_as_copied(second, 230, 224)),
                               "the 6 smallest for the second", copy_timeout_ms));
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&p, &result, copy_timeout_ms));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    std::string after = screen_text(&p);
    EXPECT_NE(after.find("velmora: 230 files copied onto 2 diskettes"), std::string::npos)
        << screen_dump(&p);

    expect_image_holds(dir.path / "velmora-a/disk01.img", dir.path, first);
    expect_image_holds(dir.path / "velmora-a/disk02.img", dir.path, second);
    EXPECT_FALSE(fs::exists(dir.path / "velmora-a/disk03.img"));
    EXPECT_EQ(read_file(dir.path / "velmora.out"), log_group(first) + log_group(second));
    expect_sources_intact(dir, files);
}

// 224 one-byte files take every root entry of the first image: an image
// that holds files already is passed over, said so at the first Floppy
// Request, and left as it is; the next image takes all three.
TEST(e2e_copy_run, an_image_that_holds_files_is_passed_over_and_the_next_takes_them) {
    SKIP_WITHOUT_MTOOLS();
    work_directory dir;
    write_sources(dir.path, three_files);
    fs::path image = first_image(dir);
    ASSERT_TRUE(format_image(image, 1440));
    fs::create_directory(dir.path / "filler");
    std::vector<fs::path> fillers;
    for (int n = 0; n < 224; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "FILL%03d.DAT", n);
        write_file(dir.path / "filler" / name, "x");
        fillers.push_back(dir.path / "filler" / name);
    }
    put_on_image(image, fillers);
    std::set<std::string> fillers_on_image = image_names(image);
    ASSERT_EQ(fillers_on_image.size(), 224u);
    std::string image_before = read_file(image);

    terminal_program p;
    start_program(&p, straight_to_copy(dir, "*.zip"));
    ASSERT_TRUE(wait_for_screen(&p, floppy_request_screen("velmora-a holds disk01;",
                                                          "this run starts at disk02."),
                                "the first Floppy Request"));
    send_key(&p, " ");
    screen_replay replay;
    std::vector<source_file> all = {{"F3.ZIP", 3000}, {"F2.ZIP", 2000}, {"F1.ZIP", 1000}};
    ASSERT_TRUE(wait_for_drawn(&p, &replay, display_screen(shown_as_copied(all, 3, 0)),
                               "all three on the second image", copy_timeout_ms));
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&p, &result, copy_timeout_ms));
    EXPECT_EQ(result.status, 0);

    EXPECT_TRUE(read_file(image) == image_before) << "the full image was changed";
    expect_image_holds(dir.path / "velmora-a/disk02.img", dir.path, all);
    EXPECT_EQ(read_file(dir.path / "velmora.out"), log_group(all));
    expect_sources_intact(dir, three_files);
}

// --- names a shell would act on ---------------------------------------------------

// Valid 8.3 names, each with characters that a shell would expand, run,
// quote or comment out. Where a shell would run a command, that command
// is there to be run, on PATH, and would leave a mark.
TEST(e2e_copy_run, names_with_shell_characters_are_copied_literally_and_nothing_runs) {
    SKIP_WITHOUT_MTOOLS();
    const char* const names[] = {"$HOME.ZIP", "A&RUN.ZIP", "'Q'.ZIP",  "`RUN`.ZIP", "(X).ZIP",
                                 "!1.ZIP",    "~X.ZIP",    "#X.ZIP",   "%P%.ZIP",   "{A}.ZIP",
                                 "^X.ZIP",    "@X.ZIP",    "$(RUN).ZIP"};
    work_directory dir;
    std::vector<source_file> files;
    size_t size = 100;
    for (const char* name : names)
        files.push_back({name, size += 100});
    write_sources(dir.path, files);
    fs::path marker = dir.path / "EXECUTED";
    fs::create_directory(dir.path / "bin");
    for (const char* command : {"RUN", "RUN.ZIP", "X.ZIP", "Q.ZIP"}) {
        fs::path script = dir.path / "bin" / command;
        write_file(script, "#!/bin/sh\necho \"$0\" >> '" + marker.string() + "'\n");
        fs::permissions(script, fs::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    std::string search_path = (dir.path / "bin").string() + ":" + (path ? path : "/usr/bin:/bin");

    // 'Q'.ZIP is a long name (mtools keeps an apostrophe only in long
    // entries), copied after the 8.3 names.
    std::vector<source_file> largest_first(files.rbegin(), files.rend());
    std::stable_partition(largest_first.begin(), largest_first.end(),
                          [](const source_file& file) { return file.name.find('\'') == std::string::npos; });
    diskette_display shown = shown_as_copied(largest_first, 13, 0);

    terminal_program p;
    start_program(&p, velmora_options(dir, {{"PATH", search_path}}));
    ASSERT_TRUE(begin_copy(&p, {"t", "v"}));
    ASSERT_TRUE(copies_one_diskette(&p, shown, "the names as they are"));
    expect_image_holds(first_image(dir), dir.path, files);
    EXPECT_EQ(read_file(dir.path / "velmora.out"), log_group(largest_first));
    EXPECT_FALSE(fs::exists(marker)) << read_file(marker);
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path))
        left.insert(entry.path().filename().string());
    std::set<std::string> expected = names_of(files);
    expected.insert({"bin", "velmora-a", "velmora.out", "velmora.cat"});
    EXPECT_EQ(left, expected) << "nothing but the log, the catalogue and the images is added";
    expect_sources_intact(dir, files);
}

}  // namespace
