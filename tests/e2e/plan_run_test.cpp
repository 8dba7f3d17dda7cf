// A run a person can plan, follow and pick up again, end to end: the plan
// places the files where a run on fresh images then places them, files
// that fit no image of the set are left out from the start, a rerun leaves
// the images of the run before alone, --resume copies only what is left,
// and the Drive Spec prompt takes a drive and nothing else.
#include <map>
#include <set>
#include <sstream>

#include "e2e/faults_support.h"
#include "e2e/harness.h"
#include "support/case_names.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;

constexpr int run_timeout_ms = 60000;

// Diskette number to the names on it, in capitals as a diskette has them.
typedef std::map<int, std::set<std::string>> placement;

// A plan ends as the run it plans: 3 where it leaves matching files out.
captured_run plan_of(const fault_run& run, const std::vector<std::string>& arguments,
                     int status = 0) {
    program_options options = run.options;
    options.arguments = arguments;
    captured_run plan;
    EXPECT_TRUE(run_captured(options, &plan));
    EXPECT_TRUE(plan.result.exited && plan.result.status == status)
        << plan.result.status << "\n" << plan.out << plan.err;
    return plan;
}

// The "Diskette N:" groups of a plan and the names under each.
placement planned(const std::string& text) {
    placement places;
    std::istringstream lines(text);
    std::string line;
    int diskette = 0;
    while (std::getline(lines, line)) {
        if (line.rfind("Diskette ", 0) == 0)
            diskette = std::stoi(line.substr(9));
        else if (line.rfind("Total:", 0) == 0)
            diskette = 0;
        else if (diskette > 0 && line.rfind("  ", 0) == 0)
            places[diskette].insert(line.substr(2, line.find(' ', 2) - 2));
    }
    return places;
}

std::string image_name(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "velmora-a/disk%02d.img", n);
    return name;
}

// What the images of the set hold, diskette n being image first + n - 1.
placement on_images(const fault_run& run, int first = 1) {
    placement places;
    for (int n = first; fs::exists(run.at(image_name(n))); ++n)
        for (const auto& [name, bytes] : image_files(run.at(image_name(n))))
            places[n - first + 1].insert(name);
    return places;
}

std::vector<diskette_files> every_image(const fault_run& run) {
    std::vector<diskette_files> images;
    for (int n = 1; fs::exists(run.at(image_name(n))); ++n)
        images.push_back(image_files(run.at(image_name(n))));
    return images;
}

// Diskette n (from 1) to the names on it, of images read already.
placement placement_of(const std::vector<diskette_files>& images) {
    placement places;
    for (size_t n = 0; n < images.size(); ++n)
        for (const auto& [name, bytes] : images[n])
            places[static_cast<int>(n + 1)].insert(name);
    return places;
}

struct sized {
    std::string name;
    size_t size;
};

struct plan_case {
    const char* name;
    const char* format;  // VELMORA_FORMAT
    std::vector<sized> files;
    int status;          // of the real run
};

std::vector<sized> small_files(int count) {
    std::vector<sized> files;
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "S%03d.ZIP", i);
        files.push_back({name, static_cast<size_t>(100 + i)});
    }
    return files;
}

const plan_case plan_cases[] = {
    {"files of many sizes", "1440",
     {{"a.zip", 900000}, {"b.zip", 700000}, {"c.zip", 500000}, {"d.zip", 450000},
      {"e.zip", 300000}, {"f.zip", 120000}, {"g.zip", 60000}, {"h.zip", 1000}},
     0},
    {"a file larger than a 720 KB image", "720",
     {{"big.zip", 800000}, {"a.zip", 400000}, {"b.zip", 300000}, {"c.zip", 200000}},
     3},
    {"230 small files", "1440", small_files(230), 0},
    // Left out of plan and run alike, before any diskette: they take no
    // diskette's room in either.
    {"names of DOS devices", "720",
     {{"CON.ZIP", 500000}, {"a.zip", 400000}, {"NUL.ZIP", 300000}, {"b.zip", 300000}},
     3},
};

void PrintTo(const plan_case& c, std::ostream* out) {
    *out << c.name;
}

// One case per test, so that ctest runs the cases side by side: each
// formats and fills a set of images, seconds apiece.
class e2e_plan_case : public ::testing::TestWithParam<plan_case> {};

TEST_P(e2e_plan_case, a_plan_places_the_files_where_the_run_then_places_them) {
    const plan_case& c = GetParam();
    fault_run run;
    run.set("VELMORA_FORMAT", c.format);
    for (const auto& file : c.files)
        run.add_source(file.name, file.size);
    captured_run plan = plan_of(run, {"--plan"}, c.status);
    placement expected = planned(plan.out);
    ASSERT_FALSE(expected.empty()) << plan.out;
    EXPECT_FALSE(fs::exists(run.at("velmora-a"))) << "the plan touched the drive";
    ASSERT_TRUE(run_to_the_end(&run, expected.size(), c.status));
    // Read once: 230 files are as many mtype calls.
    std::vector<diskette_files> images = every_image(run);
    EXPECT_EQ(placement_of(images), expected) << plan.out;
    expect_aftermath(&run, images);
}

INSTANTIATE_TEST_SUITE_P(plans, e2e_plan_case, ::testing::ValuesIn(plan_cases),
                         case_named());

// Two files that no 720 KB image holds are told at the first request and
// not waited for: the run ends by itself after the last diskette that
// took something, with no blank image after it.
TEST(e2e_plan, files_larger_than_every_image_are_left_out_from_the_start) {
    fault_run run;
    run.set("VELMORA_FORMAT", "720");
    run.add_source("huge1.zip", 900000);
    run.add_source("huge2.zip", 1000000);
    run.add_source("small.zip", 5000);
    run.start();
    ASSERT_TRUE(wait_for_notice(&run, "2 files will not be copied:"));
    EXPECT_TRUE(wait_for_text_at(&run.p, notice_row + 3, text_col, "2 too large"));
    send_key(&run.p, key::enter);
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&run.p, &result, run_timeout_ms));
    EXPECT_EQ(result.status, 3);
    EXPECT_EQ(joined(entries_of(run.at("velmora-a"))), "disk01.img");
    std::string screen = screen_text(&run.p);
    EXPECT_NE(screen.find("huge1.zip: larger than an empty 720 KB diskette"), std::string::npos)
        << screen_dump(&run.p);
}

std::map<std::string, uint64_t> image_sums(const fault_run& run) {
    std::map<std::string, uint64_t> sums;
    for (int n = 1; fs::exists(run.at(image_name(n))); ++n)
        sums[image_name(n)] = checksum(read_file(run.at(image_name(n))));
    return sums;
}

// Two 1,000,000-byte files never share a 1.44 MB diskette: four files,
// four diskettes.
void four_diskettes(fault_run* run) {
    for (const char* name : {"one.zip", "two.zip", "three.zip", "four.zip"})
        run->add_source(name, 1000000);
}

TEST(e2e_plan, a_rerun_leaves_the_images_of_the_run_before_alone) {
    fault_run run;
    four_diskettes(&run);
    ASSERT_TRUE(run_to_the_end(&run, 4, 0));
    std::map<std::string, uint64_t> first = image_sums(run);
    ASSERT_EQ(first.size(), 4u);

    fault_run again;
    again.options.working_directory = run.dir.path;
    again.start();
    ASSERT_TRUE(wait_for_notice(&again, "velmora-a holds disk01 to disk04;"));
    EXPECT_TRUE(wait_for_text_at(&again.p, notice_row + 3, text_col, "this run starts at disk05."));
    for (int i = 0; i < 4; ++i)
        send_key(&again.p, key::enter);
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&again.p, &result, run_timeout_ms));
    EXPECT_EQ(result.status, 0);
    std::map<std::string, uint64_t> after = image_sums(run);
    for (const auto& [image, sum] : first)
        EXPECT_EQ(after[image], sum) << image << " was changed by the rerun";
    EXPECT_EQ(after.size(), 8u);
}

// Quit after two diskettes; --resume then copies only the two left, onto
// the images after the first run's, and logs only them.
TEST(e2e_plan, resume_copies_only_what_the_quit_run_left) {
    fault_run run;
    four_diskettes(&run);
    run.start();
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_logged(&run, 1));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_logged(&run, 2));
    ASSERT_TRUE(quits(&run));
    std::string first_log = run.log_text();

    captured_run plan = plan_of(run, {"--plan", "--resume"});
    EXPECT_EQ(planned(plan.out).size(), 2u) << plan.out;
    EXPECT_NE(plan.out.find("Copied by the earlier run: 2 files"), std::string::npos) << plan.out;

    fault_run resumed;
    resumed.options.working_directory = run.dir.path;
    resumed.options.arguments = {"--skip-menu", "--resume"};
    resumed.start();
    ASSERT_TRUE(wait_for_notice(&resumed, "velmora-a holds disk01 to disk02;"));
    EXPECT_TRUE(wait_for_text_at(&resumed.p, notice_row + 3, text_col, "this run starts at disk03."));
    send_key(&resumed.p, key::enter);
    send_key(&resumed.p, key::enter);
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&resumed.p, &result, run_timeout_ms));
    EXPECT_EQ(result.status, 0) << screen_dump(&resumed.p);
    placement images = on_images(run);
    ASSERT_EQ(images.size(), 4u);
    std::set<std::string> all;
    for (const auto& [n, names] : images) {
        EXPECT_EQ(names.size(), 1u) << "diskette " << n;
        all.insert(names.begin(), names.end());
    }
    EXPECT_EQ(all.size(), 4u) << "every file on one diskette, none twice";
    std::vector<log_entry> entries;
    ASSERT_TRUE(parse_log(run.log_text(), &entries));
    EXPECT_EQ(entries.size(), 4u);
    EXPECT_EQ(run.log_text().substr(0, first_log.size()), first_log);
    expect_aftermath(&run, every_image(run));
}

TEST(e2e_plan, resume_without_a_log_says_what_it_needs) {
    fault_run run;
    run.add_source("one.zip", 1000);
    captured_run plan;
    program_options options = run.options;
    options.arguments = {"--resume"};
    ASSERT_TRUE(run_captured(options, &plan));
    EXPECT_EQ(plan.result.status, 1);
    EXPECT_NE(plan.err.find("--resume needs velmora.cat or velmora.out"), std::string::npos)
        << plan.err;
    EXPECT_FALSE(fs::exists(run.at("velmora-a")));
}

// Enter and F1 are no drives: they beep and are ignored, F1 with both of
// its bytes; "b" then is the drive.
TEST(e2e_plan, the_drive_spec_prompt_takes_only_a_drive) {
    fault_run run;
    write_file(run.at("velmora.def"), "TRACK on\n");
    run.add_source("one.zip", 1000);
    run.start();
    ASSERT_TRUE(wait_for_text(&run.p, "Enter output drive:"));
    send_key(&run.p, key::enter);
    send_key(&run.p, key::f1);
    ASSERT_TRUE(wait_for_quiet(&run.p));
    EXPECT_TRUE(wait_for_text(&run.p, "Enter output drive:"));
    EXPECT_FALSE(fs::exists(run.at("velmora-b")));
    send_key(&run.p, "b");
    ASSERT_TRUE(wait_for_request(&run));
    EXPECT_FALSE(fs::exists(run.at("velmora-b"))) << "a pass began before its key";
    send_key(&run.p, key::enter);
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&run.p, &result, run_timeout_ms));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(image_files(run.at("velmora-b/disk01.img")).count("one.zip"), 1u);
    EXPECT_FALSE(fs::exists(run.at("velmora-a")));
}

// --- the edges of a plan --------------------------------------------------------

captured_run plan_with_status(const fault_run& run, const std::vector<std::string>& arguments,
                              int status) {
    program_options options = run.options;
    options.arguments = arguments;
    captured_run plan;
    EXPECT_TRUE(run_captured(options, &plan));
    EXPECT_TRUE(plan.result.exited);
    EXPECT_EQ(plan.result.status, status) << plan.out << plan.err;
    return plan;
}

struct plan_edge_case {
    const char* name;
    std::function<void(fault_run*)> make;  // the files, the drive, the specs
    int status;
    std::vector<std::string> says;  // texts the plan must hold
    const char* never;              // a text it must not hold
};

void refusing_drive(fault_run* run, const std::string& setting) {
    run->add_source("a.zip", 50000);
    run->set("VELMORA_DRIVE_A", setting);
}

// The parent of the work directory holds PARENT.ZIP; the run is made in
// its subdirectory here/, whose specs reach up to it.
void spec_reaching_outside(fault_run* run) {
    fs::create_directory(run->at("here"));
    run->add_source("PARENT.ZIP", 1000);
    run->add_source("here/HERE.ZIP", 2000);
    write_file(run->at("here/velmora.def"), "DRIVE a TRACK on FILESPEC ../*.zip FILESPEC *.zip\n");
    run->options.working_directory = run->at("here");
}

const char outside_note[] =
    "The spec ../*.zip reaches outside the current directory and finds nothing: files are "
    "copied from here and below only";

const plan_edge_case plan_edge_cases[] = {
    // The run refuses an image whose clusters cluster_bytes cannot hold;
    // the plan must not wrap them into a diskette where nothing fits.
    {"an image of 32 KiB clusters",
     [](fault_run* run) {
         ASSERT_TRUE(mtools_support::run_tool({"mformat", "-i", run->at("big.img").string(),
                                               "-C", "-T", "131072", "-c", "64", "-h", "16",
                                               "-s", "32", "::"})
                         .ok());
         run->add_source("a.zip", 50000);
         run->add_source("b.zip", 100000);
         run->set("VELMORA_DRIVE_A", "big.img");
     },
     1,
     {"velmora: no plan: a run would refuse drive A: (big.img): its clusters of 32768 bytes "
      "are outside 512 to 32767 bytes.\n"},
     "Diskette 1"},
    {"the current directory as the drive", [](fault_run* run) { refusing_drive(run, "."); }, 1,
     {"velmora: no plan: a run would refuse drive A: (.): the drive is the current directory "
      "itself.\n"},
     "Diskette 1"},
    {"a FIFO as the drive",
     [](fault_run* run) {
         ASSERT_EQ(mkfifo(run->at("fifo").c_str(), 0600), 0);
         refusing_drive(run, "fifo");
     },
     1, {"velmora: no plan: a run would refuse drive A: (fifo): VELMORA_DRIVE_A names fifo"},
     "Diskette 1"},
    {"a character device as the drive", [](fault_run* run) { refusing_drive(run, "/dev/full"); },
     1, {"velmora: no plan: a run would refuse drive A: (/dev/full): VELMORA_DRIVE_A names"},
     "Diskette 1"},
    {"a spec reaching outside the current directory", spec_reaching_outside, 0,
     {"  HERE.ZIP", outside_note}, "PARENT"},
    // 255 listed, 545 past them: 500 named, and the rest counted; --resume
    // takes them 255 a run.
    {"more than 755 matching files",
     [](fault_run* run) {
         for (int n = 0; n < 800; ++n) {
             char name[16];
             std::snprintf(name, sizeof name, "F%03d.ZIP", n);
             write_file(run->at(name), "x");
         }
     },
     3,
     {"  F754.ZIP: past the 255th file\n",
      "\n545 files past the 255th wait for later runs: 3 more of velmora --resume after this "
      "one.\n",
      "\n45 files more matching the specs, not named here, were left out as well\n"},
     "F755.ZIP"},
};

TEST(e2e_plan, the_plan_says_what_the_run_does_at_its_edges) {
    for (const auto& c : plan_edge_cases) {
        SCOPED_TRACE(c.name);
        if (!mtools_support::mtools_installed())
            GTEST_SKIP() << "mtools is not installed";
        fault_run run;
        c.make(&run);
        if (::testing::Test::HasFatalFailure())
            return;
        std::vector<std::string> before = entries_of(run.dir.path);
        captured_run plan = plan_with_status(run, {"--plan"}, c.status);
        for (const auto& text : c.says)
            EXPECT_NE(plan.out.find(text), std::string::npos) << text << "\n" << plan.out;
        if (c.never) {
            EXPECT_EQ(plan.out.find(c.never), std::string::npos) << plan.out;
        }
        EXPECT_EQ(joined(entries_of(run.dir.path)), joined(before)) << "the plan wrote something";
    }
}

// The run takes nothing from outside the current directory either, and
// its report says why the spec found nothing.
TEST(e2e_plan, a_spec_reaching_outside_finds_nothing_in_the_run) {
    fault_run run;
    spec_reaching_outside(&run);
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    std::string screen = screen_text(&run.p);
    EXPECT_NE(screen.find("velmora: 1 file copied onto 1 diskette"), std::string::npos)
        << screen_dump(&run.p);
    EXPECT_NE(screen.find(outside_note), std::string::npos) << screen_dump(&run.p);
    EXPECT_EQ(screen.find("PARENT"), std::string::npos) << screen_dump(&run.p);
    diskette_files copied = image_files(run.at("here/velmora-a/disk01.img"));
    EXPECT_EQ(copied.size(), 1u);
    EXPECT_EQ(copied.count("HERE.ZIP"), 1u);
    EXPECT_EQ(read_file(run.at("here/velmora.out")).find("PARENT"), std::string::npos);
    EXPECT_TRUE(sources_unchanged(run.dir.path, run.sources));
}

// Every one of 255 files logged by the run before: nothing is left, and
// the plan walks past the last position without reading beyond the
// tables (the sanitizer build's velmora checks that).
TEST(e2e_plan, a_plan_after_every_file_was_copied_earlier) {
    fault_run run;
    std::string log = "\r\n************************\r\n";
    for (int n = 0; n < 255; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "F%03d.ZIP", n);
        write_file(run.at(name), std::string(static_cast<size_t>(n + 1), 'x'));
        log += std::string(name) + " - " + std::to_string(n + 1) + "\r\n";
    }
    write_file(run.at("velmora.out"), log);
    captured_run plan = plan_with_status(run, {"--plan", "--resume"}, 0);
    EXPECT_EQ(plan.err, "");
    EXPECT_NE(plan.out.find("Total: 0 files, 0 bytes, 0 diskettes"), std::string::npos) << plan.out;
    EXPECT_NE(plan.out.find("Copied by the earlier run: 255 files\n"), std::string::npos)
        << plan.out;
    EXPECT_EQ(plan.out.find("Diskette 1"), std::string::npos) << plan.out;
}

// Eight files that the choice diskette after diskette spreads over four
// 1.44 MB images and that three hold: with --group the first request says
// so, and the run puts them where the grouped plan puts them, on three.
// With "Label diskettes" every diskette has one root entry fewer, and the
// groups are made for that diskette, so that each is handed out.
TEST(e2e_plan, grouped_the_eight_files_take_three_images) {
    for (bool labelled : {false, true}) {
        SCOPED_TRACE(labelled ? "labelled" : "not labelled");
        fault_run run;
        if (labelled)
            write_file(run.at("velmora.def"), "DRIVE a\nTRACK on\nLABEL on\n");
        for (int clusters : {579, 806, 851, 948, 1116, 1138, 1145, 1399})
            run.add_source("f" + std::to_string(clusters) + ".zip",
                           static_cast<size_t>(clusters) * 512);
        captured_run plan = plan_of(run, {"--plan", "--group"});
        placement expected = planned(plan.out);
        ASSERT_EQ(expected.size(), 3u) << plan.out;
        run.options.arguments = {"--skip-menu", "--group"};
        run.start();
        ASSERT_TRUE(wait_for_notice(&run, "Grouped: 3 diskettes (the fewest possible)."));
        for (int i = 0; i < 3; ++i)
            send_key(&run.p, key::enter);
        ASSERT_TRUE(ends_with(&run, 0)) << screen_dump(&run.p);
        EXPECT_EQ(on_images(run), expected) << plan.out;
        EXPECT_FALSE(fs::exists(run.at(image_name(4))));
        expect_aftermath(&run, every_image(run));
    }
}

// A 1.44 MB image with `free` of its 2847 clusters free: the rest is one
// file.
void partly_full(const fs::path& image, const fs::path& scratch, int free) {
    ASSERT_TRUE(mtools_support::format_image(image, 1440));
    fs::path filler = scratch / "FILLER.DAT";
    write_file(filler, std::string(static_cast<size_t>(2847 - free) * 512, 'f'));
    ASSERT_TRUE(mtools_support::put_on_image(image, {filler}).ok());
    fs::remove(filler);
}

struct used_case {
    const char* name;
    std::vector<std::string> arguments;
    std::set<std::string> first;  // what the diskette of 2000 free clusters gets
};

// Diskettes in use, one with 2000 clusters free, then one with 1000. The
// choice passes over the file of 1900 clusters, which leaves no room for
// the smallest file, and puts the three small ones on the first; the
// second then takes nothing. Grouped, the first takes the large file and
// the second the three small ones.
TEST(e2e_plan, a_grouped_run_places_a_large_file_on_a_used_diskette) {
    const used_case cases[] = {
        {"grouped", {"--skip-menu", "--group"}, {"big.zip"}},
        {"not grouped", {"--skip-menu"}, {"s1.zip", "s2.zip", "s3.zip"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fault_run run;
        run.add_source("big.zip", 1900 * 512);
        run.add_source("s1.zip", 300 * 512);
        run.add_source("s2.zip", 300 * 512);
        run.add_source("s3.zip", 250 * 512);
        fs::create_directories(run.at("used"));
        partly_full(run.at("used/first.img"), run.at("used"), 2000);
        partly_full(run.at("used/second.img"), run.at("used"), 1000);
        fs::copy_file(run.at("used/first.img"), run.at("disk.img"));
        run.set("VELMORA_DRIVE_A", "disk.img");
        run.options.arguments = c.arguments;
        run.start();
        ASSERT_TRUE(wait_for_request(&run));
        send_key(&run.p, key::enter);
        ASSERT_TRUE(wait_for_logged(&run, c.first.size()));
        ASSERT_TRUE(wait_for_request(&run));
        diskette_files first = image_files(run.at("disk.img"));
        first.erase("FILLER.DAT");
        std::set<std::string> names;
        for (const auto& [name, bytes] : first)
            names.insert(name);
        EXPECT_EQ(names, c.first);
        if (c.first.size() != 1) {
            ASSERT_TRUE(quits(&run));
            continue;
        }
        // The next diskette goes into the drive.
        fs::copy_file(run.at("used/second.img"), run.at("disk.img"),
                      fs::copy_options::overwrite_existing);
        send_key(&run.p, key::enter);
        ASSERT_TRUE(ends_with(&run, 0));
        diskette_files second = image_files(run.at("disk.img"));
        second.erase("FILLER.DAT");
        expect_aftermath(&run, {first, second});
    }
}

}  // namespace
