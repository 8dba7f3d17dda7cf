// A set a person can find, finish and check later, end to end: the
// catalogue velmora.cat names each file's diskette, serial number and
// SHA-256 as the images hold them; --resume goes by path, size and time;
// a renamed directory's catalogue is gone by, one whose files are not
// here or reached through a link is refused; --check reads the set back,
// tells a catalogue read in part and D's clears; and a log or catalogue
// that cannot be written keeps whole lines and ends the run with status 1.
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "e2e/catalogue_support.h"
#include "e2e/faults_support.h"
#include "e2e/harness.h"
#include "support/case_names.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using mtools_support::mtools_installed;
using mtools_support::folded;
using mtools_support::run_tool;
using mtools_support::tool_result;
using namespace catalogue_support;

const char first_image[] = "velmora-a/disk01.img";
const char second_image[] = "velmora-a/disk02.img";
const char column_names[] =
    "run\tdiskette\tdrive\ttarget\tlabel\tserial\tpath\tname\talias\tsize\tmtime\tsha256\tmoved";

// --- the catalogue as the tests read it -------------------------------------------

enum column { run_at, diskette, drive, target, label, serial, path, name, alias, size, mtime,
              sha256, moved };

typedef std::vector<std::string> row;

std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, at))
        parts.push_back(part);
    return parts;
}

// The file lines of velmora.cat, after its two head lines, which must be
// the catalogue's for the directory.
::testing::AssertionResult catalogue_rows(const fs::path& directory, std::vector<row>* rows) {
    std::string text = read_file(directory / "velmora.cat");
    if (text.empty() || text.back() != '\n')
        return ::testing::AssertionFailure() << "velmora.cat does not end with a line end:\n"
                                             << text;
    std::vector<std::string> lines = split(text, '\n');
    std::string first = "#velmora-catalogue 1\t" + fs::canonical(directory).string();
    if (lines.size() < 2 || lines[0] != first || lines[1] != column_names)
        return ::testing::AssertionFailure() << "not the head of a catalogue made in "
                                             << directory << ":\n" << text;
    for (size_t i = 2; i < lines.size(); ++i) {
        row fields = split(lines[i], '\t');
        if (lines[i].back() == '\t')
            fields.push_back("");
        if (fields.size() != 13)
            return ::testing::AssertionFailure() << "line " << i + 1 << " has "
                                                 << fields.size() << " fields: " << lines[i];
        rows->push_back(fields);
    }
    return ::testing::AssertionSuccess();
}

std::vector<row> rows_of(const fault_run& run) {
    std::vector<row> rows;
    EXPECT_TRUE(catalogue_rows(run.dir.path, &rows));
    return rows;
}

// The row of the file listed as `listed`; null when there is none.
const row* row_of(const std::vector<row>& rows, const std::string& listed) {
    for (const auto& r : rows)
        if (r[path] == listed)
            return &r;
    return nullptr;
}

// --- what the tests compare it with -------------------------------------------------

// As mdir tells it: "Volume Serial Number is 1A2B-3C4D".
std::string serial_of(const fs::path& image) {
    tool_result run = run_tool({"mdir", "-i", image.string(), "::"});
    const std::string words = "Volume Serial Number is ";
    size_t at = run.output.find(words);
    EXPECT_NE(at, std::string::npos) << run.output << run.errors;
    return at == std::string::npos ? "" : run.output.substr(at + words.size(), 9);
}

// --- runs ---------------------------------------------------------------------------

// The copy window's top row, which names the diskette that comes next.
::testing::AssertionResult next_diskette_is(fault_run* run, const std::string& line) {
    return wait_for_text_at(&run->p, 4, 11, line);
}

// --- the catalogue of a run ---------------------------------------------------------

// Two files of 1,000,000 bytes never share a 1.44 MB diskette.
TEST(e2e_catalogue, names_each_files_diskette_serial_and_sha256_as_the_images_hold_them) {
    fault_run run;
    run.add_source("one.zip", large);
    run.add_source("two.zip", large);
    run.start();
    ASSERT_TRUE(next_diskette_is(&run, "Diskette 1: velmora-a/disk01.img"));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(next_diskette_is(&run, "Diskette 2: velmora-a/disk02.img"));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));

    std::vector<row> rows = rows_of(run);
    ASSERT_EQ(rows.size(), 2u);
    std::set<std::string> serials, listed;
    for (size_t i = 0; i < rows.size(); ++i) {
        const row& r = rows[i];
        SCOPED_TRACE(r[path]);
        EXPECT_TRUE(std::regex_match(r[run_at], std::regex("\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ")))
            << r[run_at];
        EXPECT_EQ(r[run_at], rows[0][run_at]) << "one run";
        EXPECT_EQ(r[diskette], std::to_string(i + 1));
        EXPECT_EQ(r[drive], "A");
        EXPECT_EQ(r[target], i == 0 ? first_image : second_image);
        EXPECT_EQ(r[label], "");
        EXPECT_EQ(r[serial], serial_of(run.at(r[target])));
        EXPECT_EQ(r[name], r[path]) << "an 8.3 name in small letters keeps them";
        EXPECT_EQ(r[alias], folded(r[name]));
        EXPECT_EQ(r[size], std::to_string(large));
        EXPECT_EQ(r[mtime], mtime_of(run.at(r[path])));
        diskette_files held = image_files(run.at(r[target]));
        ASSERT_EQ(held.size(), 1u);
        ASSERT_EQ(held.count(r[name]), 1u) << "the image holds another file";
        EXPECT_EQ(r[sha256], sha256_of(held[r[name]]));
        EXPECT_EQ(r[moved], "no");
        serials.insert(r[serial]);
        listed.insert(r[path]);
    }
    EXPECT_EQ(serials.size(), 2u) << "each image has a serial number of its own";
    EXPECT_EQ(listed, (std::set<std::string>{"one.zip", "two.zip"}));
    expect_aftermath(&run, {image_files(run.at(first_image)), image_files(run.at(second_image))});
}

// --- --resume -----------------------------------------------------------------------

// Two files of one name and size, from two directories: the one the first
// run copied does not stand for the other.
TEST(e2e_catalogue, resume_tells_two_files_of_one_name_and_size_apart) {
    fault_run run;
    fs::create_directories(run.at("sub1"));
    fs::create_directories(run.at("sub2"));
    write_file(run.at("velmora.def"),
               "DRIVE a\nTRACK on\nFILESPEC sub1/*.zip\nFILESPEC sub2/*.zip\n");
    run.add_source("sub1/A.ZIP", large);
    run.add_source("sub2/A.ZIP", large);
    run.start();
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_logged(&run, 1));
    ASSERT_TRUE(quits(&run));
    std::vector<row> first = rows_of(run);
    ASSERT_EQ(first.size(), 1u);
    std::string copied = first[0][path];
    std::string left = copied == "sub1/A.ZIP" ? "sub2/A.ZIP" : "sub1/A.ZIP";

    fault_run resumed;
    run_again(&resumed, run, {"--skip-menu", "--resume"});
    resumed.start();
    ASSERT_TRUE(next_diskette_is(&resumed, "Diskette 2: velmora-a/disk02.img"));
    send_key(&resumed.p, key::enter);
    ASSERT_TRUE(ends_with(&resumed, 0));
    std::string report = screen_text(&resumed.p);
    EXPECT_TRUE(says(report, "velmora: 1 file copied onto 1 diskette (velmora-a/disk02.img), "
                             "and 1 file by the earlier run."));
    EXPECT_TRUE(says(report, copied + ": on diskette 1 (velmora-a/disk01.img), copied " +
                                 first[0][run_at].substr(0, 10)));

    std::vector<row> rows = rows_of(run);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1][path], left);
    EXPECT_EQ(rows[1][diskette], "2") << "the numbers go on";
    EXPECT_EQ(image_files(run.at(first_image))["A.ZIP"], read_file(run.at(copied)));
    EXPECT_EQ(image_files(run.at(second_image))["A.ZIP"], read_file(run.at(left)));
}

// A file rewritten in place keeps its name and size but not its time: it
// is copied again, and the file beside it is not.
TEST(e2e_catalogue, resume_copies_a_file_rewritten_at_the_same_size_again) {
    fault_run run;
    run.add_source("one.zip", 5000);
    run.add_source("two.zip", 7000);
    ASSERT_TRUE(run_to_the_end(&run, 1, 0));
    write_file(run.at("one.zip"), known_bytes(5000, 99));
    struct timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 60, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, run.at("one.zip").c_str(), later, 0), 0);
    run.sources[0].seed = 99;

    captured_run plan = captured(run, {"--plan", "--resume"});
    EXPECT_EQ(plan.result.status, 0) << plan.err;
    EXPECT_TRUE(says(plan.out, "Diskette 2: 1 file"));
    EXPECT_TRUE(says(plan.out, "  one.zip"));
    EXPECT_TRUE(says(plan.out, "Copied by the earlier run: 1 file\n  two.zip: on diskette 1 "
                               "(velmora-a/disk01.img), copied "));

    fault_run resumed;
    run_again(&resumed, run, {"--skip-menu", "--resume"});
    ASSERT_TRUE(run_to_the_end(&resumed, 1, 0));
    EXPECT_EQ(image_files(run.at(second_image)),
              (diskette_files{{"one.zip", known_bytes(5000, 99)}}));
    std::vector<row> rows = rows_of(run);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2][path], "one.zip");
    EXPECT_EQ(rows[2][sha256], sha256_of(known_bytes(5000, 99)));
    EXPECT_NE(rows[2][sha256], row_of(rows, "one.zip")->at(sha256));
}

// An image of the set that no longer holds what velmora.cat says: the
// files listed on it are copied again, and the plan and the report say
// why, file by file.
struct unheld_case {
    const char* name;
    // Spoils the images after the first run; `serials` by image name.
    void (*spoil)(fault_run* run, const std::map<std::string, std::string>& serials);
    std::vector<std::string> again;  // the files copied again, each with why
    size_t diskettes;                // that the resumed run takes for them
};

std::string serial_digits(std::string serial) {
    serial.erase(serial.find('-'), 1);
    return serial;
}

const unheld_case unheld_cases[] = {
    {"a deleted image",
     [](fault_run* run, const std::map<std::string, std::string>&) {
         fs::remove(run->at(second_image));
     },
     {"two.zip: velmora-a/disk02.img is not there"}, 1},
    // Formatted anew under its old serial number: only its directory
    // tells that the file is gone.
    {"a blanked image",
     [](fault_run* run, const std::map<std::string, std::string>& serials) {
         tool_result done = run_tool({"mformat", "-i", run->at(second_image).string(), "-f",
                                      "1440", "-N", serial_digits(serials.at(second_image)),
                                      "::"});
         ASSERT_TRUE(done.ok()) << done.errors;
     },
     {"two.zip: velmora-a/disk02.img holds no two.zip of 900000 bytes"}, 1},
    {"two images swapped",
     [](fault_run* run, const std::map<std::string, std::string>&) {
         fs::rename(run->at(first_image), run->at("swap.img"));
         fs::rename(run->at(second_image), run->at(first_image));
         fs::rename(run->at("swap.img"), run->at(second_image));
     },
     {"one.zip: velmora-a/disk01.img is not diskette 1 of velmora.cat: its serial number is ",
      "two.zip: velmora-a/disk02.img is not diskette 2 of velmora.cat: its serial number is "},
     2},
};

void PrintTo(const unheld_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_resume_unheld : public ::testing::TestWithParam<unheld_case> {};

TEST_P(e2e_resume_unheld, copies_the_files_again_and_says_why) {
    const unheld_case& c = GetParam();
    if (!mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    fault_run run;
    run.add_source("one.zip", large);
    run.add_source("two.zip", 900000);
    ASSERT_TRUE(run_to_the_end(&run, 2, 0));
    std::vector<row> first = rows_of(run);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(row_of(first, "one.zip")->at(target), first_image);
    ASSERT_EQ(row_of(first, "two.zip")->at(target), second_image);
    std::map<std::string, std::string> serials;
    for (const auto& line : first)
        serials[line[target]] = line[serial];
    c.spoil(&run, serials);

    captured_run plan = captured(run, {"--plan", "--resume"});
    EXPECT_EQ(plan.result.status, 0) << plan.out << plan.err;
    EXPECT_TRUE(says(plan.out, "Listed in velmora.cat, but not on their diskettes:\n"));
    for (const auto& why : c.again)
        EXPECT_TRUE(says(plan.out, "  " + why));
    EXPECT_TRUE(says(plan.out, "Total: " + std::to_string(c.again.size())));

    fault_run resumed;
    run_again(&resumed, run, {"--skip-menu", "--resume"});
    ASSERT_TRUE(run_to_the_end(&resumed, c.diskettes, 0));
    EXPECT_TRUE(report_says(&resumed, "Listed in velmora.cat, but not on their diskettes:"));
    for (const auto& why : c.again)
        EXPECT_TRUE(report_says(&resumed, why));
    std::vector<row> rows = rows_of(run);
    ASSERT_EQ(rows.size(), 2 + c.again.size());
    for (size_t i = 2; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][diskette], std::to_string(i + 1)) << "the numbers go on";
        std::string copied = rows[i][path];
        EXPECT_EQ(image_files(run.at(rows[i][target]))[rows[i][name]], read_file(run.at(copied)))
            << copied;
    }
}

INSTANTIATE_TEST_SUITE_P(images, e2e_resume_unheld, ::testing::ValuesIn(unheld_cases),
                         case_named{});

struct refused_case {
    const char* name;
    std::vector<std::string> arguments;
};

const refused_case refused_cases[] = {
    {"a plan", {"--plan", "--resume"}},
    {"a run", {"--skip-menu", "--resume"}},
    {"a check", {"--check"}},
};

// A directory renamed, or moved to another machine, keeps its catalogue:
// the paths it lists still lead to the files and images, and the one
// line that says where it was made is all that changes.
TEST(e2e_catalogue, a_catalogue_of_a_renamed_directory_is_gone_by_with_a_note) {
    fault_run run;
    run.add_source("one.zip", large);
    run.add_source("two.zip", large);
    ASSERT_TRUE(run_to_the_end(&run, 2, 0));
    std::string made_in = fs::canonical(run.dir.path).string();
    work_directory elsewhere;
    fs::path moved = elsewhere.path / "renamed";
    fs::rename(run.dir.path, moved);
    fault_run there;
    there.options.working_directory = moved;
    captured_run check = captured(there, {"--check"});
    captured_run plan = captured(there, {"--plan", "--resume"});
    captured_run restore = captured(there, {"--restore", "back"});
    fs::rename(moved, run.dir.path);

    EXPECT_EQ(check.result.status, 0) << check.out << check.err;
    EXPECT_EQ(check.out, "velmora: velmora.cat was made in " + made_in +
                             "\nvelmora: the set is sound: 2 files on 2 diskettes, as "
                             "velmora.cat lists them.\n");
    EXPECT_EQ(plan.result.status, 0) << plan.out << plan.err;
    EXPECT_TRUE(says(plan.out + plan.err, "velmora.cat was made in " + made_in));
    EXPECT_TRUE(says(plan.out, "Copied by the earlier run: 2 files"));
    EXPECT_EQ(restore.result.status, 0) << restore.out << restore.err;
    EXPECT_EQ(restore.out, "velmora: velmora.cat was made in " + made_in +
                               "\nvelmora: 2 of 2 files are back in back, each as velmora.cat "
                               "lists it.\n");
    EXPECT_EQ(read_file(run.at("back/two.zip")), read_file(run.at("two.zip")));
}

// A catalogue alone, away from the files and images it lists, says
// nothing of what is here.
TEST(e2e_catalogue, a_catalogue_whose_files_are_not_here_is_refused) {
    fault_run run;
    run.add_source("one.zip", 5000);
    ASSERT_TRUE(run_to_the_end(&run, 1, 0));
    work_directory elsewhere;
    fs::copy(run.at("velmora.cat"), elsewhere.path / "velmora.cat");
    fault_run copy;
    copy.options.working_directory = elsewhere.path;
    for (const auto& c : refused_cases) {
        SCOPED_TRACE(c.name);
        captured_run refused = captured(copy, c.arguments);
        EXPECT_EQ(refused.result.status, 1);
        EXPECT_TRUE(says(refused.err, "velmora.cat was made in " +
                                          fs::canonical(run.dir.path).string() + ", not here"));
        EXPECT_EQ(refused.out, "");
    }
    EXPECT_FALSE(fs::exists(elsewhere.path / "velmora-a")) << "a run went on";
}

// Never read nor written through a link: a run with tracking on tells that
// it cannot write the catalogue, ends with status 1, and what the link
// leads to stays as it was.
TEST(e2e_catalogue, a_catalogue_that_is_a_link_is_neither_read_nor_written) {
    fault_run run;
    run.add_source("one.zip", 5000);
    ASSERT_TRUE(run_to_the_end(&run, 1, 0));
    work_directory elsewhere;
    fs::rename(run.at("velmora.cat"), elsewhere.path / "velmora.cat");
    fs::create_symlink(elsewhere.path / "velmora.cat", run.at("velmora.cat"));
    std::string before = read_file(elsewhere.path / "velmora.cat");
    for (const auto& c : refused_cases) {
        SCOPED_TRACE(c.name);
        captured_run refused = captured(run, c.arguments);
        EXPECT_EQ(refused.result.status, 1);
        EXPECT_TRUE(says(refused.err, "velmora.cat cannot be read: it is a symbolic link"));
    }
    fault_run again;
    run_again(&again, run, {"--skip-menu"});
    again.start();
    send_key(&again.p, key::enter);
    ASSERT_TRUE(ends_with(&again, 1));
    EXPECT_TRUE(says(screen_text(&again.p),
                     "The catalogue velmora.cat could not be written: it is a symbolic link"));
    EXPECT_EQ(read_file(elsewhere.path / "velmora.cat"), before);
    EXPECT_EQ(image_files(run.at(second_image)).size(), 1u) << "the copy went on";
}

struct refused_for_writing_case {
    const char* name;
    void (*plant)(const fs::path& catalogue);
};

const refused_for_writing_case refused_for_writing_cases[] = {
    {"made elsewhere",
     [](const fs::path& at) { write_file(at, "#velmora-catalogue 1\t/elsewhere\n"); }},
    {"no catalogue", [](const fs::path& at) { write_file(at, "notes of my own\n"); }},
    {"a directory", [](const fs::path& at) { fs::create_directory(at); }},
};

void PrintTo(const refused_for_writing_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_catalogue_refused : public ::testing::TestWithParam<refused_for_writing_case> {};

// Told at the first Floppy Request, before D has touched the diskette:
// Q there leaves the image as it was, and velmora.cat too.
TEST_P(e2e_catalogue_refused, is_told_before_d_deletes_anything) {
    SKIP_WITHOUT_MTOOLS();
    fault_run run;
    fs::path image = run.at("disk.img");
    ASSERT_TRUE(mtools_support::format_image(image, 1440));
    write_file(run.at("OLD.TXT"), "old");
    ASSERT_TRUE(mtools_support::put_on_image(image, {run.at("OLD.TXT")}).ok());
    fs::remove(run.at("OLD.TXT"));
    run.set("VELMORA_DRIVE_A", image.string());
    write_file(run.at("velmora.def"), "DRIVE a\nTRACK on\nDELETE on\n");
    run.add_source("one.zip", 5000);
    GetParam().plant(run.at("velmora.cat"));
    stamps before = stamps_below(run.dir.path);
    run.start();
    ASSERT_TRUE(wait_for_notice(&run, "The catalogue velmora.cat cannot be written."));
    ASSERT_TRUE(quits(&run));
    EXPECT_TRUE(same_stamps(before, stamps_below(run.dir.path)));
    EXPECT_TRUE(says(screen_text(&run.p), "The catalogue velmora.cat could not be written: "));
}

INSTANTIATE_TEST_SUITE_P(catalogues, e2e_catalogue_refused,
                         ::testing::ValuesIn(refused_for_writing_cases), case_named{});

// --- --check -------------------------------------------------------------------------

struct check_case {
    const char* name;
    // Changes the set; `on` names the image that holds each file.
    void (*change)(fault_run* run, const std::map<std::string, std::string>& on);
    const char* says;  // with FILE and IMAGE standing for the file changed and its image
};

// The small file shares its diskette with one of the large ones.
const check_case check_cases[] = {
    {"a sound set", [](fault_run*, const std::map<std::string, std::string>&) {},
     "velmora: the set is sound: 3 files on 2 diskettes, as velmora.cat lists them.\n"},
    {"a file changed inside its image",
     [](fault_run* run, const std::map<std::string, std::string>& on) {
         put(run, on.at("small.zip"), "SMALL.ZIP", known_bytes(300000, 77));
     },
     "  small.zip: changed on diskette DISKETTE (IMAGE): its SHA-256 is "},
    {"a file gone from its image",
     [](fault_run* run, const std::map<std::string, std::string>& on) {
         delete_from(run, on.at("small.zip"), "SMALL.ZIP");
     },
     "  small.zip: missing from diskette DISKETTE (IMAGE)\n"},
    {"a file moved to the other image",
     [](fault_run* run, const std::map<std::string, std::string>& on) {
         delete_from(run, on.at("small.zip"), "SMALL.ZIP");
         std::string other = on.at("small.zip") == first_image ? second_image : first_image;
         put(run, other, "SMALL.ZIP", read_file(run->at("small.zip")));
     },
     "  small.zip: on diskette OTHER (OTHER_IMAGE), not on diskette DISKETTE (IMAGE) as "
     "velmora.cat says\n"},
    {"a file the catalogue does not list",
     [](fault_run* run, const std::map<std::string, std::string>& on) {
         put(run, on.at("small.zip"), "EXTRA.ZIP", "extra");
     },
     "  IMAGE holds EXTRA.ZIP, which velmora.cat does not list\n"},
    {"an image filled after the last one the catalogue lists",
     [](fault_run* run, const std::map<std::string, std::string>&) {
         ASSERT_TRUE(mtools_support::format_image(run->at("velmora-a/disk03.img"), 1440));
         put(run, "velmora-a/disk03.img", "EXTRA.ZIP", "extra");
     },
     "  velmora-a/disk03.img comes after the set's last diskette and holds 1 file that "
     "velmora.cat does not list\n"},
    {"an image gone",
     [](fault_run* run, const std::map<std::string, std::string>& on) {
         fs::remove(run->at(on.at("small.zip")));
     },
     "  diskette DISKETTE (IMAGE) is not there: its 2 files are not checked\n"},
};

std::string filled_in(std::string text,
                      const std::vector<std::pair<std::string, std::string>>& words) {
    for (const auto& [word, value] : words)
        for (size_t at; (at = text.find(word)) != std::string::npos;)
            text.replace(at, word.size(), value);
    return text;
}

void PrintTo(const check_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_check : public ::testing::TestWithParam<check_case> {};

// --check needs no terminal for an image set and writes nothing.
TEST_P(e2e_check, reads_the_set_back_and_tells_what_is_not_as_listed) {
    const check_case& c = GetParam();
    fault_run run;
    run.add_source("big1.zip", large);
    run.add_source("big2.zip", large);
    run.add_source("small.zip", 300000);
    ASSERT_TRUE(run_to_the_end(&run, 2, 0));
    std::map<std::string, std::string> on;
    for (const auto& r : rows_of(run))
        on[r[path]] = r[target];
    c.change(&run, on);
    stamps before = stamps_below(run.dir.path);

    captured_run check = captured(run, {"--check"});
    std::string image = on.at("small.zip");
    bool first = image == first_image;
    std::string expected = filled_in(c.says, {{"OTHER_IMAGE", first ? second_image : first_image},
                                              {"OTHER", first ? "2" : "1"},
                                              {"DISKETTE", first ? "1" : "2"},
                                              {"IMAGE", image}});
    bool sound = std::string(c.name) == "a sound set";
    EXPECT_EQ(check.result.status, sound ? 0 : 3) << check.out << check.err;
    if (sound)
        EXPECT_EQ(check.out, expected);
    else
        EXPECT_TRUE(says(check.out, expected));
    EXPECT_TRUE(same_stamps(before, stamps_below(run.dir.path))) << "--check wrote something";
}

INSTANTIATE_TEST_SUITE_P(sets, e2e_check, ::testing::ValuesIn(check_cases),
                         case_named{});

// --- a catalogue that --check reads only in part, or twice over ---------------------

struct partial_case {
    const char* name;
    std::string (*change)(const std::string& catalogue);  // the catalogue as it is left
    const char* says;
    int status;
};

// The two head lines, then one line per file.
std::string cut_in_last_line(const std::string& text) {
    return text.substr(0, text.size() - 20);
}

std::string with_a_junk_line(const std::string& text) {
    return text + std::string(1024 * 1024, 'x') + "\n";
}

std::string last_line_a_thousand_times(const std::string& text) {
    std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    std::string result = text;
    for (int i = 0; i < 1000; ++i)
        result += last;
    return result;
}

const partial_case partial_cases[] = {
    {"a last line cut short", cut_in_last_line,
     "  velmora.cat is cut: its last line is not whole and was not read\n", 3},
    {"a line of a mebibyte of junk", with_a_junk_line,
     "  velmora.cat holds 1 line that cannot be read, the first at line 5\n", 3},
    {"a line repeated a thousand times", last_line_a_thousand_times,
     "  velmora.cat holds 1000 duplicate lines, the first at line 5: each file was checked "
     "once\n",
     3},
};

void PrintTo(const partial_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_check_partial : public ::testing::TestWithParam<partial_case> {};

// A set that is sound as far as the catalogue was read is not called
// sound: what was not read is named, once, and no file is called missing.
TEST_P(e2e_check_partial, names_what_was_not_read_and_ends_with_status_3) {
    const partial_case& c = GetParam();
    fault_run run;
    run.add_source("one.zip", large);
    run.add_source("two.zip", large);
    ASSERT_TRUE(run_to_the_end(&run, 2, 0));
    write_file(run.at("velmora.cat"), c.change(read_file(run.at("velmora.cat"))));
    captured_run check = captured(run, {"--check"});
    EXPECT_EQ(check.result.status, c.status) << check.out << check.err;
    EXPECT_TRUE(says(check.out, c.says));
    EXPECT_FALSE(says(check.out, "missing")) << check.out;
    EXPECT_FALSE(says(check.out, "the set is sound"));
    EXPECT_LT(check.out.size(), 1000u) << "one line for what was not read";
}

INSTANTIATE_TEST_SUITE_P(catalogues, e2e_check_partial, ::testing::ValuesIn(partial_cases),
                         case_named{});

// A rerun with "Delete files on diskette" empties the images of the set
// before it fills them again, once a later run copied their files anew
// (D keeps a diskette whose files velmora.cat holds in force): the first
// set's files there are superseded, and the set is sound.
TEST(e2e_catalogue, check_after_a_rerun_that_deleted_the_diskettes_finds_the_set_sound) {
    fault_run run;
    run.add_source("one.zip", large);
    run.add_source("two.zip", large);
    ASSERT_TRUE(run_to_the_end(&run, 2, 0));
    wait_for_the_next_second();
    fault_run copied_anew;
    run_again(&copied_anew, run, {"--skip-menu"});
    ASSERT_TRUE(run_to_the_end(&copied_anew, 2, 0));
    ASSERT_TRUE(fs::exists(run.at("velmora-a/disk04.img")));
    wait_for_the_next_second();
    fault_run cleared;
    run_again(&cleared, run, {"--skip-menu"});
    write_file(run.at("velmora.def"), "DRIVE a\nTRACK on\nDELETE on\n");
    // Each diskette: the warning, then the count of what it holds.
    ASSERT_TRUE(run_to_the_end(&cleared, 4, 0));
    EXPECT_TRUE(says(read_file(run.at("velmora.cat")), "\n#cleared\t"))
        << "the catalogue records the clear";
    EXPECT_FALSE(fs::exists(run.at("velmora-a/disk05.img")));

    captured_run check = captured(run, {"--check"});
    EXPECT_EQ(check.result.status, 0) << check.out << check.err;
    EXPECT_TRUE(says(check.out, "velmora: superseded: 2 files on 2 diskettes of the set begun "));
    EXPECT_TRUE(says(check.out, "(Delete files on diskette)\n"
                                "velmora: the set is sound: 4 files on 4 diskettes, as "
                                "velmora.cat lists them.\n"));
}

// --- a log that cannot be written ----------------------------------------------------

struct size_limit_case {
    const char* name;
    const char* full;  // the work file the limit leaves no room in
    const char* told;  // the report's words
};

const size_limit_case size_limit_cases[] = {
    {"the log", "velmora.out", "The log velmora.out could not be written: File too large"},
    {"the catalogue", "velmora.cat",
     "The catalogue velmora.cat could not be written: File too large"},
};

void PrintTo(const size_limit_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_full_log : public ::testing::TestWithParam<size_limit_case> {};

// A file size limit cuts the writes short as a full disk would: the file
// keeps its whole lines, exactly as it was, the copies go on, and the
// status says that what --resume reads is incomplete.
TEST_P(e2e_full_log, keeps_whole_lines_and_ends_with_status_1) {
    const size_limit_case& c = GetParam();
    fault_run run;
    fs::create_directories(run.at("floppy"));
    run.set("VELMORA_DRIVE_A", run.at("floppy").string());
    for (const char* name : {"a.zip", "b.zip", "c.zip"})
        run.add_source(name, 100);
    const size_t limit = 4096;
    std::string filler;
    if (std::string(c.full) == "velmora.cat")
        filler = "#velmora-catalogue 1\t" + fs::canonical(run.dir.path).string() + "\n" +
                 column_names + "\n";
    while (filler.size() < limit - 20)
        filler += "OLD.ZIP - 1\r\n";
    write_file(run.at(c.full), filler);
    run.options.file_size_limit = limit;
    ASSERT_TRUE(run_to_the_end(&run, 1, 1));
    EXPECT_TRUE(says(screen_text(&run.p), c.told));
    EXPECT_EQ(read_file(run.at(c.full)), filler) << "a line was cut into it";
    EXPECT_EQ(directory_files(run.at("floppy")).size(), 3u) << "the copies went on";
    std::string other = std::string(c.full) == "velmora.out" ? "velmora.cat" : "velmora.out";
    EXPECT_TRUE(says(read_file(run.at(other)), "c.zip")) << "the other file lists the copies";
}

INSTANTIATE_TEST_SUITE_P(files, e2e_full_log, ::testing::ValuesIn(size_limit_cases),
                         case_named{});

}  // namespace

namespace {

// A directory drive's diskettes come and go under one path: --check asks
// for each on the terminal and knows it by the files on it.
TEST(e2e_catalogue, check_asks_for_a_directory_drives_diskette_and_knows_it_by_its_files) {
    fault_run run;
    fs::create_directories(run.at("floppy"));
    run.set("VELMORA_DRIVE_A", run.at("floppy").string());
    run.add_source("one.zip", 3000);
    run.add_source("two.zip", 4000);
    ASSERT_TRUE(run_to_the_end(&run, 1, 0));
    fs::rename(run.at("floppy"), run.at("taken-out"));
    fs::create_directories(run.at("floppy"));
    write_file(run.at("floppy/OTHER.TXT"), "another diskette");

    fault_run check;
    run_again(&check, run, {"--check"});
    check.start();
    std::string asked = "Insert diskette 1 (" + run.at("floppy").string() + ") into drive A:";
    ASSERT_TRUE(wait_for_text(&check.p, asked));
    send_key(&check.p, "\r");
    ASSERT_TRUE(wait_for_text(&check.p, "That diskette is not one of the set still to check"));
    fs::remove_all(run.at("floppy"));
    fs::rename(run.at("taken-out"), run.at("floppy"));
    send_key(&check.p, "\r");
    ASSERT_TRUE(ends_with(&check, 0));
    EXPECT_TRUE(says(screen_text(&check.p),
                     "velmora: the set is sound: 2 files on 1 diskette, as velmora.cat lists them."));
}

}  // namespace
