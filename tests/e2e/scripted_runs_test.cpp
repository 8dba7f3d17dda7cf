// What a script gets from VELMORA, end to end: a run with no terminal at
// all (--batch) that fills an image set and reports on standard output,
// and refuses, before it touches anything, what would need a person; and
// the plan as tab-separated lines (--plan --tsv) that the catalogue of
// the run then bears out, line for line.
#include <sys/stat.h>

#include <map>
#include <regex>
#include <sstream>

#include "e2e/faults_support.h"
#include "e2e/harness.h"
#include "support/case_names.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using mtools_support::run_tool;
using mtools_support::tool_result;

constexpr int run_timeout_ms = 60000;

// --- tab-separated lines, as the plan and the catalogue write them ------------------

typedef std::map<std::string, std::string> record;  // column name to its field, unescaped

// A field back to its text: \t, \n, \\ and \xNN as the writers escape them.
std::string unescaped(const std::string& field) {
    std::string text;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\' || i + 1 >= field.size()) {
            text += field[i];
            continue;
        }
        char next = field[++i];
        if (next == 't')
            text += '\t';
        else if (next == 'n')
            text += '\n';
        else if (next == 'x' && i + 2 < field.size()) {
            text += static_cast<char>(std::stoi(field.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            text += next;
    }
    return text;
}

std::vector<std::string> fields_of(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    return fields;
}

// The lines after `skip` head lines, the next one naming the columns;
// every line must have as many fields as it names.
::testing::AssertionResult read_records(const std::string& text, size_t skip,
                                        std::vector<std::string>* columns,
                                        std::vector<record>* records) {
    std::istringstream in(text);
    std::string line;
    for (size_t i = 0; i < skip; ++i)
        std::getline(in, line);
    if (!std::getline(in, line))
        return ::testing::AssertionFailure() << "no head line in:\n" << text;
    *columns = fields_of(line);
    while (std::getline(in, line)) {
        std::vector<std::string> fields = fields_of(line);
        if (fields.size() != columns->size())
            return ::testing::AssertionFailure() << fields.size() << " fields, not "
                                                 << columns->size() << ": " << line;
        record r;
        for (size_t i = 0; i < fields.size(); ++i)
            r[(*columns)[i]] = unescaped(fields[i]);
        records->push_back(r);
    }
    return ::testing::AssertionSuccess();
}

// The clusters fsck.fat finds in use on an image: "2 files, 2364/2847 clusters".
long clusters_in_use(const fs::path& image) {
    tool_result fsck = run_tool({"fsck.fat", "-n", image.string()});
    std::smatch found;
    std::regex figures("(\\d+) files?, (\\d+)/(\\d+) clusters");
    EXPECT_TRUE(std::regex_search(fsck.output, found, figures)) << fsck.output << fsck.errors;
    return found.empty() ? -1 : std::stol(found[2]);
}

// --- a run without a terminal -------------------------------------------------------

captured_run batch_run(const fault_run& run, const std::vector<std::string>& arguments) {
    program_options options = run.options;
    options.arguments = arguments;
    captured_run result;
    EXPECT_TRUE(run_captured(options, &result, run_timeout_ms));
    EXPECT_TRUE(result.result.exited) << "signal " << result.result.signal;
    return result;
}

std::vector<diskette_files> images_of(const fault_run& run) {
    std::vector<diskette_files> images;
    for (int n = 1;; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "velmora-a/disk%02d.img", n);
        if (!fs::exists(run.at(name)))
            return images;
        images.push_back(image_files(run.at(name)));
    }
}

// Standard input from /dev/null and no terminal anywhere: every file goes
// on, whole and logged, the images as sound as fsck.fat finds them, the
// report on standard output and nothing on standard error, which is no
// terminal to draw progress on.
TEST(e2e_scripted, batch_fills_an_image_set_with_no_terminal_and_reports) {
    if (!mtools_support::mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    fault_run run;
    run.add_source("one.zip", large);
    run.add_source("two.zip", large);
    run.add_source("doom-shareware-1.9.zip", medium);
    run.add_source("small.zip", 3000);
    captured_run result = batch_run(run, {"--batch", "--verify", "--label"});
    EXPECT_EQ(result.result.status, 0) << result.out << result.err;
    EXPECT_EQ(result.out,
              "velmora: 4 files copied onto 2 diskettes (velmora-a/disk01.img to "
              "velmora-a/disk02.img).\n");
    EXPECT_EQ(result.err, "");
    std::vector<diskette_files> images = images_of(run);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_TRUE(sources_unchanged(run.dir.path, run.sources));
    std::string log = run.log_text();
    EXPECT_TRUE(copies_are_whole_and_logged(run.sources, images, &log));
    for (const char* image : {"velmora-a/disk01.img", "velmora-a/disk02.img"}) {
        tool_result fsck = run_tool({"fsck.fat", "-n", run.at(image).string()});
        EXPECT_TRUE(fsck.ok() || fsck.status == 127) << image << "\n" << fsck.output << fsck.errors;
        tool_result listing = run_tool({"mdir", "-i", run.at(image).string(), "::"});
        EXPECT_NE(listing.output.find("Volume in drive : is "), std::string::npos)
            << "labelled by --label\n" << listing.output;
    }
    EXPECT_FALSE(fs::exists(run.at("velmora.bb"))) << "erased at the normal end";
}

// One image is one diskette: the run fills it and ends there, naming the
// files it could not copy, with status 3.
TEST(e2e_scripted, batch_onto_one_image_fills_it_and_names_what_is_left) {
    if (!mtools_support::mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    fault_run run;
    ASSERT_TRUE(
        run_tool({"mformat", "-C", "-i", run.at("disk.img").string(), "-f", "1440", "::"}).ok());
    run.set("VELMORA_DRIVE_A", "disk.img");
    run.add_source("one.zip", large);
    run.add_source("two.zip", large);
    captured_run result = batch_run(run, {"-b"});
    EXPECT_EQ(result.result.status, 3) << result.out << result.err;
    diskette_files held = image_files(run.at("disk.img"));
    ASSERT_EQ(held.size(), 1u);
    std::string other = held.count("ONE.ZIP") ? "two.zip" : "one.zip";
    EXPECT_NE(result.out.find("velmora: 1 of 2 files copied onto 1 diskette"), std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("  " + other + ": not copied yet when the run ended"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find("The run ended after disk.img, the one image it fills"),
              std::string::npos)
        << result.out;
    EXPECT_TRUE(sources_unchanged(run.dir.path, run.sources));
}

// On a terminal's standard error a line says where the run is, each
// written over the one before and taken away before the report, with the
// count of diskettes from the start: the groups' with G, else the plan's.
struct progress_case {
    const char* name;
    const char* arguments;
};

void PrintTo(const progress_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_batch_progress : public ::testing::TestWithParam<progress_case> {};

INSTANTIATE_TEST_SUITE_P(choices, e2e_batch_progress,
                         ::testing::Values(progress_case{"grouped", "--group"},
                                           progress_case{"diskette after diskette", "--verify"}),
                         case_named());

TEST_P(e2e_batch_progress, batch_tells_its_progress_on_a_terminals_standard_error) {
    if (!mtools_support::mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    fault_run run;
    run.add_source("one.zip", large);
    run.add_source("two.zip", large);
    run.options.arguments = {"--batch", GetParam().arguments};
    run.start();
    ASSERT_TRUE(ends_with(&run, 0));
    for (const char* line :
         {"\rvelmora: diskette 1 of 2 (velmora-a/disk01.img), file 1 of 1, 1000000 bytes: ",
          "\rvelmora: diskette 2 of 2 (velmora-a/disk02.img), file 1 of 1, 1000000 bytes: "})
        EXPECT_NE(run.p.output.find(line), std::string::npos) << run.p.output;
    std::string screen = screen_text(&run.p);
    EXPECT_EQ(screen.find("velmora: diskette"), std::string::npos) << screen_dump(&run.p);
    EXPECT_NE(screen.find("velmora: 2 files copied onto 2 diskettes"), std::string::npos)
        << screen_dump(&run.p);
    EXPECT_FALSE(run.p.alternate_screen_entered) << "no screen taken";
}

// A signal ends the run as on the screen: the copy under way is removed,
// the files not copied are named in the report, and the status is 128 + N.
TEST(e2e_scripted, a_signal_ends_a_batch_run_with_the_copy_under_way_removed) {
    if (!mtools_support::mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    fault_run run;
    run.add_source("small.zip", 1000);
    run.add_source("large.zip", large);
    faults::read_hold hold;
    std::string why;
    if (!hold.start(run.at("large.zip"), &why))
        GTEST_SKIP() << "holding a copy in the middle needs fanotify: " << why;
    run.options.arguments = {"--batch"};
    run.start();
    // The first chunk goes through, the second waits: the copy has begun.
    ASSERT_TRUE(hold.next_read(false));
    ASSERT_TRUE(hold.next_read(true));
    send_signal(&run.p, SIGTERM);
    hold.release();
    ASSERT_TRUE(ends_with(&run, 128 + SIGTERM));
    // An image of the set, made for this copy: mcopy, stopped, ends as it
    // ends when it skips a name taken, and the copy must not pass for one.
    fs::path image = run.at("velmora-a/disk01.img");
    diskette_files after = image_files(image);
    EXPECT_EQ(after.count("LARGE.ZIP"), 0u) << "the copy under way is kept";
    if (mtools_support::on_search_path("fsck.fat") != "fsck.fat") {
        tool_result fsck = run_tool({"fsck.fat", "-n", image.string()});
        EXPECT_TRUE(fsck.ok()) << fsck.output << fsck.errors;
    }
    EXPECT_EQ(screen_text(&run.p).find("Duplicate file name"), std::string::npos)
        << screen_dump(&run.p);
    std::string log = run.log_text();
    EXPECT_TRUE(copies_are_whole_and_logged(run.sources, {after}, &log));
    EXPECT_NE(screen_text(&run.p).find("large.zip: not copied yet when the run ended"),
              std::string::npos)
        << screen_dump(&run.p);
}

struct refusal_case {
    const char* name;
    std::function<void(fault_run*)> make;
    std::vector<std::string> arguments;
    const char* says;  // standard error, whole
};

const refusal_case refusal_cases[] = {
    {"a directory drive",
     [](fault_run* run) {
         fs::create_directory(run->at("floppy"));
         run->set("VELMORA_DRIVE_A", run->at("floppy").string());
     },
     {"--batch"},
     "velmora: --batch: drive A: (@/floppy) is a directory, whose diskettes a person changes; "
     "without a screen only an image set or one image is filled.\n"},
    {"a FIFO as the drive",
     [](fault_run* run) {
         ASSERT_EQ(mkfifo(run->at("fifo").c_str(), 0600), 0);
         run->set("VELMORA_DRIVE_A", "fifo");
     },
     {"--batch"},
     "velmora: --batch: a run would refuse drive A: (fifo): VELMORA_DRIVE_A names fifo, which "
     "is neither a directory, an image file nor a block device.\n"},
    {"no drive named", [](fault_run* run) { write_file(run->at("velmora.def"), "TRACK on\n"); },
     {"--batch"},
     "velmora: --batch: no output drive is given: DRIVE a or DRIVE b in velmora.def names "
     "it.\n"},
    // The screen warns twice before D deletes; a yes given in velmora.def
    // long ago is no yes to that.
    {"D from velmora.def",
     [](fault_run* run) { write_file(run->at("velmora.def"), "DRIVE a DELETE on\n"); },
     {"--batch"},
     "velmora: --batch: D (delete files on diskette) is on in velmora.def; without a screen to "
     "warn on, a diskette's files are deleted only with --delete on the command line.\n"},
    {"E from velmora.def",
     [](fault_run* run) { write_file(run->at("velmora.def"), "DRIVE a ERASE on\n"); },
     {"--batch", "--delete"},
     "velmora: --batch: E (erase files after copy) is on in velmora.def; without a screen to "
     "warn on, sources are erased only with --erase on the command line.\n"},
    {"a catalogue that is no catalogue",
     [](fault_run* run) { write_file(run->at("velmora.cat"), "my notes\n"); },
     {"--batch"}, "velmora: --batch: the catalogue velmora.cat could not be written: "},
};

void PrintTo(const refusal_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_batch_refusal : public ::testing::TestWithParam<refusal_case> {};

// Refused with the reason and status 1 before anything is written: no
// image, no log, no file of the directory changed.
TEST_P(e2e_batch_refusal, refuses_what_would_need_a_person_and_touches_nothing) {
    const refusal_case& c = GetParam();
    fault_run run;
    run.add_source("one.zip", medium);
    c.make(&run);
    stamps before = stamps_below(run.dir.path);
    captured_run result = batch_run(run, c.arguments);
    EXPECT_EQ(result.result.status, 1) << result.out << result.err;
    std::string says = c.says;
    size_t at = says.find('@');
    if (at != std::string::npos)
        says.replace(at, 1, run.dir.path.string());
    if (says.back() == '\n')
        EXPECT_EQ(result.err, says);
    else
        EXPECT_EQ(result.err.rfind(says, 0), 0u) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(same_stamps(before, stamps_below(run.dir.path)));
}

INSTANTIATE_TEST_SUITE_P(refusals, e2e_batch_refusal, ::testing::ValuesIn(refusal_cases),
                         case_named());

// With --delete given, the image set's filled images are taken again and
// emptied without a key; the run is as sound as with one.
TEST(e2e_scripted, batch_with_delete_given_empties_the_images_it_takes) {
    if (!mtools_support::mtools_installed())
        GTEST_SKIP() << "mtools is not installed";
    fault_run run;
    fs::create_directory(run.at("velmora-a"));
    fs::path old_image = run.at("velmora-a/disk01.img");
    ASSERT_TRUE(run_tool({"mformat", "-C", "-i", old_image.string(), "-f", "1440", "::"}).ok());
    write_file(run.at("old.txt"), "old");
    ASSERT_TRUE(
        run_tool({"mcopy", "-i", old_image.string(), run.at("old.txt").string(), "::OLD.TXT"}).ok());
    fs::remove(run.at("old.txt"));
    run.add_source("one.zip", medium);
    captured_run result = batch_run(run, {"--batch", "-d"});
    EXPECT_EQ(result.result.status, 0) << result.out << result.err;
    diskette_files held = image_files(old_image);
    EXPECT_EQ(held.size(), 1u);
    EXPECT_EQ(held.count("one.zip"), 1u) << "OLD.TXT was deleted first";
    EXPECT_FALSE(fs::exists(run.at("velmora-a/disk02.img")));
}

// --- velmora.def's messages where no screen follows -------------------------------

// The plan's first line is the plan's, also when velmora.def holds words
// it cannot take: those go to standard error, a line each with why.
TEST(e2e_scripted, velmora_defs_messages_go_to_standard_error_with_their_reasons) {
    fault_run run;
    write_file(run.at("velmora.def"), "DRIVE a FILESPEC doom-shareware*.zip VOLUME My Games\n");
    run.add_source("one.zip", medium);
    for (const char* option : {"--plan", "--batch"}) {
        SCOPED_TRACE(option);
        captured_run result = batch_run(run, {option});
        EXPECT_EQ(result.result.status, 0) << result.err;
        EXPECT_EQ(result.out.rfind("velmora: ", 0), 0u) << result.out;
        EXPECT_EQ(result.out.find("invalid"), std::string::npos) << result.out;
        EXPECT_EQ(result.err,
                  "velmora: velmora.def: FILESPEC doom-shareware*.zip: longer than 12 characters\n"
                  "velmora: velmora.def: VOLUME takes one word: Games is not a keyword\n");
    }
}

// --- the plan a person reads ----------------------------------------------------

// A CJK letter and an emoji take two columns of a terminal each: the sizes
// stand in one column as the terminal shows them.
TEST(e2e_scripted, the_plans_sizes_line_up_by_the_columns_a_terminal_gives_a_name) {
    fault_run run;
    run.add_source("KEEN4.ZIP", 3000);
    run.add_source("\u65E5\u672C\u8A9E\u30B2\u30FC\u30E0.zip", 5000);
    run.add_source("\U0001F3AE.zip", 100);
    captured_run plan = batch_run(run, {"--plan"});
    EXPECT_NE(plan.out.find("\n  KEEN4.ZIP              3000\n"
                            "  \u65E5\u672C\u8A9E\u30B2\u30FC\u30E0.zip       5000\n"
                            "  \U0001F3AE.zip                  100\n"),
              std::string::npos)
        << plan.out;
}

// --- the plan as a program reads it -------------------------------------------------

// Two files that never share a 1.44 MB diskette, long names beside them,
// labels on, and a file no diskette holds: every row of the plan is the
// catalogue's row of that file after the run, and the clusters the rows
// give each diskette are those its image uses.
TEST(e2e_scripted, the_tab_separated_plan_is_what_the_catalogue_of_the_run_then_lists) {
    if (!mtools_support::mtools_installed() ||
        mtools_support::on_search_path("fsck.fat") == "fsck.fat")
        GTEST_SKIP() << "mtools or dosfstools is not installed";
    fault_run run;
    write_file(run.at("velmora.def"), "DRIVE a TRACK on VOLUME games\n");
    run.add_source("ONE.ZIP", large);
    run.add_source("two.zip", large);
    run.add_source("doom-shareware-1.9.zip", medium);
    run.add_source("doom-shareware-2.0.zip", 3000);
    run.add_source("Commander Keen 1.zip", 5000);
    write_file(run.at("bad:name.zip"), "x");

    program_options options = run.options;
    options.arguments = {"--plan", "--tsv", "--label"};
    captured_run plan;
    ASSERT_TRUE(run_captured(options, &plan, run_timeout_ms));
    EXPECT_EQ(plan.result.status, 3) << "a file is left out\n" << plan.err;
    EXPECT_NE(plan.err.find("bad:name.zip"), std::string::npos) << plan.err;
    std::vector<std::string> columns;
    std::vector<record> planned;
    ASSERT_TRUE(read_records(plan.out, 0, &columns, &planned));
    EXPECT_EQ(columns, (std::vector<std::string>{"diskette", "label", "path", "name", "alias",
                                                 "size", "clusters", "entries"}));
    ASSERT_EQ(planned.size(), 5u) << plan.out;

    run.options.arguments = {"--skip-menu", "--label"};
    ASSERT_TRUE(run_to_the_end(&run, 2, 3));
    std::vector<std::string> catalogue_columns;
    std::vector<record> listed;
    ASSERT_TRUE(read_records(read_file(run.at("velmora.cat")), 1, &catalogue_columns, &listed));
    ASSERT_EQ(listed.size(), planned.size()) << read_file(run.at("velmora.cat"));

    std::map<std::string, long> clusters_of_diskette;
    for (const auto& row : planned) {
        SCOPED_TRACE(row.at("path"));
        const record* found = nullptr;
        for (const auto& line : listed)
            if (line.at("path") == row.at("path"))
                found = &line;
        ASSERT_NE(found, nullptr) << "the catalogue does not list it";
        for (const char* column : {"diskette", "label", "name", "alias", "size"})
            EXPECT_EQ(row.at(column), found->at(column)) << column;
        clusters_of_diskette[found->at("target")] += std::stol(row.at("clusters"));
    }
    // One root entry for an 8.3 name, one more per 13 characters of a long one.
    for (const auto& row : planned) {
        if (row.at("path") == "ONE.ZIP" || row.at("path") == "doom-shareware-1.9.zip") {
            EXPECT_EQ(row.at("entries"), row.at("path") == "ONE.ZIP" ? "1" : "3");
        }
    }
    ASSERT_EQ(clusters_of_diskette.size(), 2u);
    for (const auto& [image, clusters] : clusters_of_diskette)
        EXPECT_EQ(clusters, clusters_in_use(run.at(image))) << image;
}

}  // namespace
