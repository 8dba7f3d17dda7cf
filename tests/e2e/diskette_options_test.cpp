// The options that change the diskettes and the sources, end to end: L
// labels each diskette (its label read back with mtools), D deletes what a
// diskette holds only after its warnings (the image checked with
// fsck.fat afterwards), and E erases a source only when its copy is on a
// diskette with the same bytes.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <regex>
#include <sstream>

#include "e2e/faults_support.h"
#include "e2e/harness.h"
#include "support/case_names.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using namespace mtools_support;

constexpr int run_timeout_ms = 60000;
constexpr int diskette_row = 4;  // the copy window's top row
constexpr int second_notice_row = 22;

// The label as "mlabel -s" reads it from the image, its padding cut.
std::string label_of(const fs::path& image) {
    tool_result run = run_tool({"mlabel", "-s", "-i", image.string(), "::"});
    EXPECT_TRUE(run.ok()) << run.errors;
    std::smatch found;
    if (!std::regex_search(run.output, found, std::regex("Volume label is (.*?) *\n")))
        return "";
    return found[1];
}

// fsck.fat, without changing anything, finds the file system sound.
::testing::AssertionResult file_system_sound(const fs::path& image) {
    program_options options;
    for (const char* candidate : {"/usr/sbin/fsck.fat", "/sbin/fsck.fat"})
        if (access(candidate, X_OK) == 0)
            options.program = candidate;
    if (options.program.empty())
        return ::testing::AssertionFailure()
               << "fsck.fat is not installed (scripts/install-deps --tests)";
    options.arguments = {"-n", image.string()};
    captured_run run;
    ::testing::AssertionResult ended = run_captured(options, &run);
    if (!ended)
        return ended;
    if (!run.result.exited || run.result.status != 0)
        return ::testing::AssertionFailure() << "fsck.fat -n " << image << ":\n" << run.out
                                             << run.err;
    return ::testing::AssertionSuccess();
}

std::string image_name(int n) {
    char name[32];
    std::snprintf(name, sizeof name, "velmora-a/disk%02d.img", n);
    return name;
}

// The catalogue's file lines, each split at its tabs (no field of these
// tests holds an escaped tab).
std::vector<std::vector<std::string>> catalogue_rows(const fs::path& directory) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(read_file(directory / "velmora.cat"));
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        if (n < 2)
            continue;
        std::vector<std::string> fields;
        std::istringstream parts(line + "\t");
        for (std::string field; std::getline(parts, field, '\t');)
            fields.push_back(field);
        rows.push_back(fields);
    }
    return rows;
}

// Path to the label and moved columns of the catalogue.
std::map<std::string, std::pair<std::string, std::string>> catalogued(const fs::path& directory) {
    std::map<std::string, std::pair<std::string, std::string>> by_path;
    for (const auto& fields : catalogue_rows(directory)) {
        EXPECT_EQ(fields.size(), 13u);
        if (fields.size() == 13)
            by_path[fields[6]] = {fields[4], fields[12]};
    }
    return by_path;
}

void add_to_defaults(fault_run* run, const std::string& lines) {
    write_file(run->at("velmora.def"), read_file(run->at("velmora.def")) + lines);
}

// Two files of a megabyte each: one 1.44 MB diskette apiece.
void two_diskettes_of_sources(fault_run* run) {
    run->add_source("ONE.ZIP", 1000 * 1024);
    run->add_source("TWO.ZIP", 900 * 1024);
}

// --- L: Label diskettes --------------------------------------------------------

struct label_case {
    const char* name;
    const char* defaults;   // added to velmora.def
    const char* directory;  // the run's directory below the work directory, or ""
    std::vector<std::string> labels;
};

const label_case label_cases[] = {
    {"from_volume", "LABEL on\nVOLUME games\n", "", {"GAMES 01", "GAMES 02"}},
    {"from_the_directory", "LABEL on\n", "My Games", {"MY GAMES 01", "MY GAMES 02"}},
};

void PrintTo(const label_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_label : public ::testing::TestWithParam<label_case> {
protected:
    void SetUp() override { SKIP_WITHOUT_MTOOLS(); }
};

// Each image of the set gets its label, the diskette's number after the
// name; the plan names the same labels.
TEST_P(e2e_label, gives_each_image_of_the_set_its_label) {
    const label_case& c = GetParam();
    fault_run run;
    fs::path here = run.dir.path / c.directory;
    fs::create_directories(here);
    run.options.working_directory = here;
    write_file(here / "velmora.def", "DRIVE a\nTRACK on\n" + std::string(c.defaults));
    write_source(here, {"ONE.ZIP", 1000 * 1024, 1});
    write_source(here, {"TWO.ZIP", 900 * 1024, 2});

    program_options plan_options = run.options;
    plan_options.arguments = {"--plan"};
    captured_run plan;
    ASSERT_TRUE(run_captured(plan_options, &plan));
    for (size_t n = 0; n < c.labels.size(); ++n)
        EXPECT_NE(plan.out.find("Diskette " + std::to_string(n + 1) + ": 1 file, ") , std::string::npos)
            << plan.out;
    for (const auto& label : c.labels)
        EXPECT_NE(plan.out.find(", label \"" + label + "\"\n"), std::string::npos) << plan.out;

    ASSERT_TRUE(run_to_the_end(&run, 2));
    for (size_t n = 0; n < c.labels.size(); ++n) {
        fs::path image = here / image_name(static_cast<int>(n + 1));
        EXPECT_EQ(label_of(image), c.labels[n]);
        EXPECT_TRUE(file_system_sound(image));
        EXPECT_EQ(image_files(image).size(), 1u);
    }
    EXPECT_FALSE(fs::exists(here / image_name(3)));
    auto listed = catalogued(here);
    EXPECT_EQ(listed["ONE.ZIP"].first, c.labels[0]);
    EXPECT_EQ(listed["TWO.ZIP"].first, c.labels[1]);
}

INSTANTIATE_TEST_SUITE_P(labels, e2e_label, ::testing::ValuesIn(label_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// A directory takes no label: the first Floppy Request says so, and the
// copies go on.
TEST(e2e_label_directory, says_once_that_a_directory_takes_none) {
    fault_run run;
    fs::create_directory(run.at("floppy"));
    run.set("VELMORA_DRIVE_A", run.at("floppy").string());
    add_to_defaults(&run, "LABEL on\n");
    run.add_source("ONE.ZIP", 1000);
    run.start();
    ASSERT_TRUE(wait_for_notice(&run, "Drive A: is a directory: it takes no label."));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    EXPECT_EQ(entries_of(run.at("floppy")), std::vector<std::string>{"ONE.ZIP"});
    EXPECT_NE(screen_text(&run.p).find("takes no volume label"), std::string::npos)
        << screen_dump(&run.p);
}

// --- D: Delete files on diskette ------------------------------------------------

class e2e_delete : public ::testing::Test {
protected:
    fault_run run;

    void SetUp() override { SKIP_WITHOUT_MTOOLS(); }

    // disk.img holds a label, two files at its top and a third below a
    // directory.
    void image_that_holds_files() {
        fs::path image = run.at("disk.img");
        ASSERT_TRUE(format_image(image, 1440));
        ASSERT_TRUE(run_tool({"mlabel", "-i", image.string(), "::OLDLABEL"}).ok());
        write_file(run.at("OLD1.TXT"), "old one");
        write_file(run.at("OLD2.TXT"), "old two");
        ASSERT_TRUE(put_on_image(image, {run.at("OLD1.TXT"), run.at("OLD2.TXT")}).ok());
        ASSERT_TRUE(run_tool({"mmd", "-i", image.string(), "::SUB"}).ok());
        ASSERT_TRUE(
            run_tool({"mcopy", "-i", image.string(), run.at("OLD1.TXT").string(), "::SUB/IN.TXT"})
                .ok());
        run.set("VELMORA_DRIVE_A", image.string());
        add_to_defaults(&run, "DELETE on\n");
        run.add_source("NEW.ZIP", 5000);
    }
    ::testing::AssertionResult second_warning(const std::string& line1) {
        ::testing::AssertionResult shown = wait_for_notice(&run, line1);
        if (!shown)
            return shown;
        return wait_for_text_at(&run.p, second_notice_row, text_col,
                                "Any other key deletes them; Q keeps them.");
    }
};

// The warning comes before the key, the count once the diskette is read;
// only the new file is there afterwards, the old label kept.
TEST_F(e2e_delete, empties_an_image_after_its_warnings) {
    image_that_holds_files();
    if (HasFatalFailure())
        return;
    run.start();
    ASSERT_TRUE(wait_for_notice(&run, "Files on the diskette in A: will be deleted."));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(second_warning("disk.img holds 3 files and 1 directory."));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    fs::path image = run.at("disk.img");
    EXPECT_EQ(image_names(image), std::set<std::string>{"NEW.ZIP"});
    EXPECT_TRUE(run_tool({"mdir", "-i", image.string(), "::SUB"}).status != 0)
        << "the directory is still there";
    EXPECT_EQ(label_of(image), "OLDLABEL");
    EXPECT_TRUE(file_system_sound(image));
    expect_image_holds(image, run.dir.path, run.sources);
}

// Q at the count quits with the image as it was, byte for byte.
TEST_F(e2e_delete, q_at_the_warning_deletes_nothing) {
    image_that_holds_files();
    if (HasFatalFailure())
        return;
    std::string before = read_file(run.at("disk.img"));
    run.start();
    ASSERT_TRUE(wait_for_notice(&run, "Files on the diskette in A: will be deleted."));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(second_warning("disk.img holds 3 files and 1 directory."));
    ASSERT_TRUE(quits(&run));
    EXPECT_TRUE(read_file(run.at("disk.img")) == before) << "the image was changed";
    EXPECT_TRUE(sources_unchanged(run.dir.path, run.sources));
}

// A rerun with D takes the first image of the set again instead of passing
// over it, names it, and leaves only this run's files on it, where no
// catalogue lists them (the earlier run tracked nothing).
TEST_F(e2e_delete, a_rerun_uses_the_first_image_again) {
    write_file(run.at("velmora.def"), "DRIVE a\n");
    run.add_source("ONE.ZIP", 3000);
    run.add_source("TWO.ZIP", 2000);
    {
        terminal_program earlier;
        start_program(&earlier, run.options);
        send_key(&earlier, key::enter);
        exit_result result;
        ASSERT_TRUE(wait_for_exit(&earlier, &result, run_timeout_ms));
    }
    fs::path first = run.at(image_name(1));
    write_file(run.at("EXTRA.TXT"), "put there by hand");
    ASSERT_TRUE(put_on_image(first, {run.at("EXTRA.TXT")}).ok());
    fs::remove(run.at("EXTRA.TXT"));

    add_to_defaults(&run, "DELETE on\n");
    run.start();
    ASSERT_TRUE(wait_for_text_at(&run.p, diskette_row, 11, "Diskette 1: velmora-a/disk01.img"));
    ASSERT_TRUE(wait_for_notice(&run, "Files on the diskette in A: will be deleted."));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(second_warning("disk01.img holds 3 files."));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    expect_image_holds(first, run.dir.path, run.sources);
    EXPECT_TRUE(file_system_sound(first));
    EXPECT_FALSE(fs::exists(run.at(image_name(2))));
}

// disk01 of the set is a hard link to the user's own image elsewhere: D
// refuses it at once, by its name, without asking for a key to delete,
// and the user's image keeps its files; the next pass takes disk02.
TEST_F(e2e_delete, an_image_that_is_a_hard_link_is_refused) {
    work_directory elsewhere;
    fs::path mine = elsewhere.path / "mine.img";
    ASSERT_TRUE(format_image(mine, 1440));
    write_file(elsewhere.path / "MINE.TXT", "the user's");
    ASSERT_TRUE(put_on_image(mine, {elsewhere.path / "MINE.TXT"}).ok());
    fs::create_directory(run.at("velmora-a"));
    fs::create_hard_link(mine, run.at(image_name(1)));
    const std::string before = read_file(mine);
    add_to_defaults(&run, "DELETE on\n");
    run.add_source("NEW.ZIP", 5000);
    run.start();
    ASSERT_TRUE(wait_for_notice(&run, "Files on the diskette in A: will be deleted."));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&run, "The files on the diskette were not deleted."));
    EXPECT_TRUE(wait_for_text_at(&run.p, second_notice_row, text_col,
                                 "disk01.img has 2 links: nothing is deleted"));
    EXPECT_TRUE(read_file(mine) == before) << "the user's image was changed";
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&run, "Files on the diskette in A: will be deleted."));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    EXPECT_TRUE(report_says(&run, "Nothing was copied onto velmora-a/disk01.img: its files could "
                                  "not be deleted: velmora-a/disk01.img has 2 links"));
    EXPECT_TRUE(read_file(mine) == before) << "the user's image was changed";
    expect_image_holds(run.at(image_name(2)), run.dir.path, run.sources);
}

// Run from a subdirectory with the drive "..", D would empty the work
// directory's parent: both warnings name it as it resolves, and Q keeps
// its files.
TEST_F(e2e_delete, the_warnings_name_the_directory_a_directory_drive_leads_to) {
    fs::remove(run.at("velmora.def"));
    write_file(run.at("PARENT.TXT"), "of the directory above");
    fs::create_directory(run.at("sub"));
    write_file(run.at("sub/velmora.def"), "DRIVE a\nTRACK on\nDELETE on\n");
    write_file(run.at("sub/NEW.ZIP"), known_bytes(5000, 3));
    run.options.working_directory = run.at("sub");
    run.set("VELMORA_DRIVE_A", "..");
    stamps before = stamps_below(run.dir.path);
    std::string parent = fs::canonical(run.dir.path).string();
    run.start();
    ASSERT_TRUE(wait_for_notice(&run, "Files in " + parent));
    EXPECT_TRUE(wait_for_text_at(&run.p, second_notice_row, text_col,
                                 "will be deleted. Q quits now, deleting none."));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(second_warning(parent + " holds 1 file."));
    ASSERT_TRUE(quits(&run));
    EXPECT_TRUE(same_stamps(before, stamps_below(run.dir.path)));
}

// A set that velmora.cat lists, resumed with D on: the earlier run moved
// its files onto disk01, which is passed over, not cleared. The run starts
// at disk02 and says why before D's own warning; disk01 keeps its files
// and the report still says they are on diskette 1, as they are. A plain
// rerun with D passes over disk01 alike.
struct catalogued_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* next_diskette;
};

const catalogued_case catalogued_cases[] = {
    {"resumed", {"--skip-menu", "--resume"}, "Diskette 2: velmora-a/disk02.img"},
    {"run again", {"--skip-menu"}, "Diskette 1: velmora-a/disk02.img"},
};

void PrintTo(const catalogued_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_delete_catalogued : public ::testing::TestWithParam<catalogued_case> {
protected:
    void SetUp() override { SKIP_WITHOUT_MTOOLS(); }
};

TEST_P(e2e_delete_catalogued, passes_over_the_images_the_catalogue_lists) {
    const catalogued_case& c = GetParam();
    fault_run run;
    add_to_defaults(&run, "ERASE on\n");
    two_diskettes_of_sources(&run);
    run.start();
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_logged(&run, 1));
    ASSERT_TRUE(quits(&run));
    fs::path first = run.at(image_name(1));
    diskette_files held_before = image_files(first);
    ASSERT_EQ(held_before.size(), 1u);

    add_to_defaults(&run, "DELETE on\n");
    fault_run again;
    again.options = run.options;
    again.options.arguments = c.arguments;
    again.start();
    ASSERT_TRUE(wait_for_notice(&again, "disk01 holds files velmora.cat lists;"));
    EXPECT_TRUE(wait_for_text_at(&again.p, second_notice_row, text_col,
                                 "D keeps it; this run starts at disk02."));
    EXPECT_TRUE(wait_for_text_at(&again.p, diskette_row, 11, c.next_diskette));
    send_key(&again.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&again, "Sources will be erased once their copies"));
    send_key(&again.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&again, "Files on the diskette in A: will be deleted."));
    send_key(&again.p, key::enter);
    ASSERT_TRUE(ends_with(&again, 0));
    EXPECT_EQ(image_files(first), held_before) << "disk01 was changed";
    EXPECT_TRUE(file_system_sound(first));
    EXPECT_EQ(image_files(run.at(image_name(2))).size(), 1u);
    std::string report = screen_text(&again.p);
    EXPECT_NE(report.find("velmora-a/disk01.img was passed over: it holds files velmora.cat "
                          "lists as copied"),
              std::string::npos)
        << screen_dump(&again.p);
}

INSTANTIATE_TEST_SUITE_P(sets, e2e_delete_catalogued, ::testing::ValuesIn(catalogued_cases),
                         case_named{});

// A directory drive's diskette that holds a file velmora.cat lists is not
// cleared when it comes again: D says so, and Q leaves it as it is.
TEST_F(e2e_delete, keeps_a_directory_diskette_the_catalogue_lists) {
    fs::create_directory(run.at("floppy"));
    run.set("VELMORA_DRIVE_A", run.at("floppy").string());
    run.add_source("ONE.ZIP", 3000);
    ASSERT_TRUE(run_to_the_end(&run, 1));
    ASSERT_EQ(entries_of(run.at("floppy")), std::vector<std::string>{"ONE.ZIP"});
    fs::remove(run.at("velmora.out"));

    add_to_defaults(&run, "DELETE on\n");
    fault_run again;
    again.options = run.options;
    again.start();
    ASSERT_TRUE(wait_for_notice(&again, "Files in " + fs::canonical(run.at("floppy")).string()));
    send_key(&again.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&again, "Drive A: holds 1 file velmora.cat lists."));
    EXPECT_TRUE(wait_for_text_at(&again.p, second_notice_row, text_col,
                                 "D keeps them; insert another, or Q quits."));
    ASSERT_TRUE(quits(&again));
    EXPECT_EQ(entries_of(run.at("floppy")), std::vector<std::string>{"ONE.ZIP"});
}

// --- E: Erase files after copy ----------------------------------------------------

class e2e_erase : public ::testing::Test {
protected:
    fault_run run;
    std::vector<fs::path> immutable;

    void SetUp() override {
        SKIP_WITHOUT_MTOOLS();
        add_to_defaults(&run, "ERASE on\n");
    }
    void TearDown() override {
        for (const auto& path : immutable)
            set_immutable(path, false);
    }
    // The flag that stops root too; false where the file system or the
    // test's privileges do not allow it.
    bool set_immutable(const fs::path& path, bool on) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        bool set = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        set = set && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        if (fd >= 0)
            close(fd);
        if (set && on)
            immutable.push_back(path);
        return set;
    }
    // Every source with one of the names is gone, and its bytes are on one
    // of the images.
    void expect_moved(const std::vector<std::string>& names) {
        std::map<std::string, std::string> held;
        for (int n = 1; fs::exists(run.at(image_name(n))); ++n)
            for (const auto& [name, bytes] : image_files(run.at(image_name(n))))
                held[name] = bytes;
        for (const auto& name : names) {
            SCOPED_TRACE(name);
            EXPECT_FALSE(fs::exists(fs::symlink_status(run.at(name))));
            const source_file* source = source_named(run.sources, name);
            ASSERT_TRUE(source);
            EXPECT_TRUE(held.count(name) && held[name] == bytes_of(*source))
                << "its bytes are on no diskette";
        }
    }
    std::string report() { return screen_text(&run.p); }
};

// With V off, each source goes once its copy is read back equal; a link
// among them is removed as a link, and the file it leads to stays.
TEST_F(e2e_erase, moves_every_copied_file_with_verify_off) {
    two_diskettes_of_sources(&run);
    run.add_source("SMALL.ZIP", 3000);
    fs::create_directory(run.at("elsewhere"));
    write_file(run.at("elsewhere/REAL.BIN"), known_bytes(4000, 9));
    run.sources.push_back({"LINKED.ZIP", 4000, 9});
    fs::create_symlink("elsewhere/REAL.BIN", run.at("LINKED.ZIP"));
    ASSERT_TRUE(run_to_the_end(&run, 2));
    expect_moved({"ONE.ZIP", "TWO.ZIP", "SMALL.ZIP", "LINKED.ZIP"});
    EXPECT_EQ(read_file(run.at("elsewhere/REAL.BIN")), known_bytes(4000, 9));
    EXPECT_NE(report().find("4 files moved, their sources erased."), std::string::npos)
        << screen_dump(&run.p);
    std::vector<log_entry> logged;
    EXPECT_TRUE(parse_log(run.log_text(), &logged));
    EXPECT_EQ(logged.size(), 4u);
    auto listed = catalogued(run.dir.path);
    EXPECT_EQ(listed.size(), 4u);
    for (const auto& [path, columns] : listed)
        EXPECT_EQ(columns.second, "yes") << path;
}

// An image that refuses writing takes no copy, so no source goes.
TEST_F(e2e_erase, keeps_every_source_when_the_copy_cannot_be_written) {
    run.add_source("ONE.ZIP", 3000);
    run.add_source("TWO.ZIP", 2000);
    fs::path image = run.at("disk.img");
    ASSERT_TRUE(format_image(image, 1440));
    run.set("VELMORA_DRIVE_A", image.string());
    if (!set_immutable(image, true)) {
        // Without the flag, a read-only image stops an ordinary user.
        fs::permissions(image, fs::perms::owner_read | fs::perms::group_read |
                                   fs::perms::others_read);
        unprivileged(&run);
    }
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&run, "Write protect error writing drive A"));
    ASSERT_TRUE(quits(&run));
    EXPECT_TRUE(sources_unchanged(run.dir.path, run.sources));
    EXPECT_TRUE(image_names(image).empty());
    EXPECT_NE(report().find("0 files moved"), std::string::npos) << screen_dump(&run.p);
}

// A file changed after the listing is copied as it now is, and kept; the
// report says why.
TEST_F(e2e_erase, keeps_a_file_changed_after_the_listing) {
    run.add_source("SAME.ZIP", 3000);
    run.add_source("CHANGED.ZIP", 2000);
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    std::string rewritten = known_bytes(2000, 77);
    write_file(run.at("CHANGED.ZIP"), rewritten);
    struct timespec later[2] = {{0, UTIME_OMIT}, {0, 0}};
    clock_gettime(CLOCK_REALTIME, &later[1]);
    later[1].tv_sec += 10;
    ASSERT_EQ(utimensat(AT_FDCWD, run.at("CHANGED.ZIP").c_str(), later, 0), 0);
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    expect_moved({"SAME.ZIP"});
    EXPECT_EQ(read_file(run.at("CHANGED.ZIP")), rewritten);
    auto listed = catalogued(run.dir.path);
    EXPECT_EQ(listed["SAME.ZIP"].second, "yes");
    EXPECT_EQ(listed["CHANGED.ZIP"].second, "no");
    EXPECT_TRUE(std::regex_search(
        report(), std::regex("Copied, but not erased:\\s+CHANGED\\.ZIP: .*changed since it was listed")))
        << screen_dump(&run.p);
}

// A rewrite that puts back the size and the time of last change still
// changes the inode's change time, which no one can put back: the file is
// copied as it now is, and kept.
TEST_F(e2e_erase, keeps_a_file_rewritten_with_its_size_and_time_put_back) {
    run.add_source("SAME.ZIP", 3000);
    run.add_source("CHANGED.ZIP", 2000);
    struct stat listed;
    ASSERT_EQ(stat(run.at("CHANGED.ZIP").c_str(), &listed), 0);
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    std::string rewritten = known_bytes(2000, 77);
    const struct timespec put_back[2] = {{0, UTIME_OMIT}, listed.st_mtim};
    struct stat now = listed;
    // The file system's clock may not have moved on since the listing.
    while (now.st_ctim.tv_sec == listed.st_ctim.tv_sec &&
           now.st_ctim.tv_nsec == listed.st_ctim.tv_nsec) {
        write_file(run.at("CHANGED.ZIP"), rewritten);
        ASSERT_EQ(utimensat(AT_FDCWD, run.at("CHANGED.ZIP").c_str(), put_back, 0), 0);
        ASSERT_EQ(stat(run.at("CHANGED.ZIP").c_str(), &now), 0);
    }
    ASSERT_EQ(now.st_size, listed.st_size);
    ASSERT_EQ(now.st_mtim.tv_nsec, listed.st_mtim.tv_nsec);
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    expect_moved({"SAME.ZIP"});
    EXPECT_EQ(read_file(run.at("CHANGED.ZIP")), rewritten);
    EXPECT_EQ(catalogued(run.dir.path)["CHANGED.ZIP"].second, "no");
    EXPECT_TRUE(std::regex_search(
        report(), std::regex("Copied, but not erased:\\s+CHANGED\\.ZIP: .*changed since it was listed")))
        << screen_dump(&run.p);
}

// The first Floppy Request warns, over both its rows, before anything is
// copied or erased; without T in velmora.def the run tracks all the same,
// since a moved file must be in the log and the catalogue, and says so.
TEST_F(e2e_erase, warns_first_and_tracks_what_it_moves) {
    write_file(run.at("velmora.def"), "DRIVE a\nERASE on\n");
    run.add_source("ONE.ZIP", 3000);
    run.start();
    ASSERT_TRUE(wait_for_notice(&run, "Sources will be erased once their copies"));
    ASSERT_TRUE(wait_for_text_at(&run.p, second_notice_row, text_col,
                                 "are read back. Q quits and erases nothing."));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    expect_moved({"ONE.ZIP"});
    std::vector<log_entry> logged;
    EXPECT_TRUE(parse_log(run.log_text(), &logged));
    EXPECT_EQ(logged.size(), 1u);
    EXPECT_EQ(catalogued(run.dir.path)["ONE.ZIP"].second, "yes");
    EXPECT_NE(report().find("Erase files after copy turned tracking on"), std::string::npos)
        << screen_dump(&run.p);
}

// Q at the warning leaves every source and makes no image.
TEST_F(e2e_erase, q_at_the_warning_erases_nothing) {
    run.add_source("ONE.ZIP", 3000);
    run.start();
    ASSERT_TRUE(wait_for_notice(&run, "Sources will be erased once their copies"));
    ASSERT_TRUE(quits(&run));
    EXPECT_TRUE(sources_unchanged(run.dir.path, run.sources));
    EXPECT_FALSE(fs::exists(run.at(image_name(1))));
}

// With D on too, neither warning hides the other: E's has a Floppy
// Request of its own, and D's stands on the one after it as on every
// request.
TEST_F(e2e_erase, with_d_each_warning_gets_its_floppy_request) {
    add_to_defaults(&run, "DELETE on\n");
    run.add_source("ONE.ZIP", 3000);
    run.start();
    ASSERT_TRUE(wait_for_notice(&run, "Sources will be erased once their copies"));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&run, "Files on the diskette in A: will be deleted."));
    EXPECT_TRUE(sources_unchanged(run.dir.path, run.sources));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    expect_moved({"ONE.ZIP"});
}

// A stored "ERASE 0" meant off: it is reported, and nothing is erased.
TEST(e2e_erase_defaults, a_value_other_than_on_or_off_leaves_e_off) {
    SKIP_WITHOUT_MTOOLS();
    fault_run run;
    add_to_defaults(&run, "ERASE 0\n");
    run.add_source("ONE.ZIP", 3000);
    run.start();
    ASSERT_TRUE(wait_for_text(&run.p, "invalid option detected ERASE 0"));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_request(&run));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    EXPECT_TRUE(sources_unchanged(run.dir.path, run.sources));
    EXPECT_EQ(image_files(run.at(image_name(1))).size(), 1u);
    EXPECT_EQ(screen_text(&run.p).find("moved"), std::string::npos) << screen_dump(&run.p);
}

// A file larger than any diskette of the set is never copied, so it stays.
TEST_F(e2e_erase, keeps_a_file_too_large_for_any_diskette) {
    run.set("VELMORA_FORMAT", "720");
    run.add_source("HUGE.ZIP", 800 * 1024);
    run.add_source("FITS.ZIP", 5000);
    ASSERT_TRUE(run_to_the_end(&run, 1, 3));
    expect_moved({"FITS.ZIP"});
    EXPECT_TRUE(sources_unchanged(run.dir.path, {run.sources[0]}));
    EXPECT_NE(report().find("1 file moved"), std::string::npos) << screen_dump(&run.p);
}

}  // namespace

namespace {

namespace fs = std::filesystem;
using namespace faults;

// "*.*" over a directory that an earlier run left its log, catalogue and
// scratch file in: VELMORA's own files are copied as they stand when their
// copy starts (the log and the catalogue grow, velmora.bb is made anew
// meanwhile), none of them is erased, the report names each as kept, and
// the run, which copied every file, ends with status 0.
TEST(e2e_own_files, are_copied_as_they_stand_and_never_erased) {
    SKIP_WITHOUT_MTOOLS();
    fault_run run;
    run.add_source("ONE.ZIP", large);
    run.add_source("TWO.ZIP", large);
    run.start();
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_logged(&run, 1));
    ASSERT_TRUE(quits(&run));
    ASSERT_TRUE(fs::exists(run.at("velmora.bb")));
    ASSERT_TRUE(fs::exists(run.at("velmora.cat")));

    write_file(run.at("velmora.def"), "DRIVE a\nTRACK on\nERASE on\nFILESPEC *.*\n");
    fault_run again;
    again.options = run.options;
    ASSERT_TRUE(run_to_the_end(&again, 3, 0));
    std::string report = screen_text(&again.p);
    for (const char* own : {"velmora.def", "velmora.out", "velmora.cat", "velmora.bb"}) {
        SCOPED_TRACE(own);
        EXPECT_TRUE(std::regex_search(
            report, std::regex(std::string("Copied, but not erased:[^]*  ") + own +
                               ": it is one of VELMORA's own files, which are never erased")))
            << screen_dump(&again.p);
    }
    EXPECT_FALSE(fs::exists(run.at("ONE.ZIP")));
    EXPECT_FALSE(fs::exists(run.at("TWO.ZIP")));
    EXPECT_TRUE(fs::exists(run.at("velmora.out")));
    EXPECT_TRUE(fs::exists(run.at("velmora.cat")));
    EXPECT_TRUE(fs::exists(run.at("velmora.def")));
    EXPECT_EQ(report.find("changed since it was listed"), std::string::npos) << screen_dump(&again.p);
    std::map<std::string, std::string> held;
    for (int n = 2; fs::exists(run.at(image_name(n))); ++n)
        for (const auto& [name, bytes] : image_files(run.at(image_name(n))))
            held[name] = bytes;
    for (const char* own : {"velmora.def", "velmora.out", "velmora.cat", "velmora.bb"})
        EXPECT_EQ(held.count(own), 1u) << own << " is on no image of this run";
    EXPECT_EQ(held["velmora.def"], read_file(run.at("velmora.def")));
    auto listed = catalogued(run.dir.path);
    EXPECT_EQ(listed["velmora.out"].second, "no");
    EXPECT_EQ(listed["ONE.ZIP"].second, "yes");
}

}  // namespace
