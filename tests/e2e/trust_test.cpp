// A work directory the user did not make, end to end: work files that are
// links to files elsewhere, names that differ only in case, a file two
// specs match, a listed file swapped while the Floppy Request waits, a
// source that vanishes or has a DOS device's name, a spec with a directory
// part, and directory drives that are the work directory itself or hold a
// stale temporary file. After each run nothing outside the work directory
// and the drive has changed, the sources are as they were (bytes, mode,
// inode), every log line names a file that is on its diskette with the
// same bytes, and the user has been told.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include "e2e/copy_support.h"
#include "e2e/faults_support.h"
#include "e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;

// A directory beside the work directory standing for the system's files
// (/etc/shadow, say) that a link in the work directory could lead to. Its
// one file "secret" is of known bytes; nothing in it may change.
struct elsewhere {
    work_directory dir;
    fs::path secret;
    std::string bytes;
    stamps before;

    explicit elsewhere(size_t size = 3000)
        : secret(dir.path / "secret"), bytes(known_bytes(size, 4242)) {
        write_file(secret, bytes);
        before = stamps_below(dir.path);
    }
    ::testing::AssertionResult unchanged() const {
        return same_stamps(before, stamps_below(dir.path));
    }
};

// A fault run with a directory elsewhere, and the files of the work
// directory whose stamps must hold from the start to the end.
struct trust_run : fault_run {
    elsewhere outside;
    std::vector<std::string> kept;
    stamps kept_before;

    void add_source(const std::string& name, size_t size) {
        fault_run::add_source(name, size);
        kept.push_back(name);
    }
    // A source the run has taken away again (removed, swapped): neither
    // checked as a source nor stamped.
    void forget(const std::string& name) {
        sources.erase(std::remove_if(sources.begin(), sources.end(),
                                     [&](const source_file& s) { return s.name == name; }),
                      sources.end());
        kept.erase(std::remove(kept.begin(), kept.end(), name), kept.end());
        kept_before.erase(name);
    }
    void specs(const std::vector<std::string>& specs) {
        std::string text = "DRIVE a\nTRACK on\n";
        for (const auto& spec : specs)
            text += "FILESPEC " + spec + "\n";
        write_file(at("velmora.def"), text);
    }
    void start() {
        kept_before = stamps_of(dir.path, kept);
        fault_run::start();
    }
};

// Nothing elsewhere changed and the kept files are as they were.
void expect_untouched(trust_run* run) {
    EXPECT_TRUE(run->outside.unchanged()) << "outside the work directory";
    EXPECT_TRUE(same_stamps(run->kept_before, stamps_of(run->dir.path, run->kept)))
        << "in the work directory";
}

// Whether the Floppy Request ever showed the line on its top free row. The
// request of a later diskette may come and go between two looks at the
// live screen, so the program's output is replayed.
bool request_showed(trust_run* run, const std::string& line) {
    screens::screen_want wanted;
    const screens::window_shape& w = copy_support::floppy_request_window;
    screens::want_text(&wanted, w, 2, 2, request_text, w.attr);
    screens::want_text(&wanted, w, 0, 2, line, w.attr);
    return copy_support::ever_drawn(run->p.output, wanted);
}

// Whether the copy window's notice row ever showed the line.
bool copy_row_showed(trust_run* run, const std::string& line) {
    screens::screen_want wanted;
    const screens::window_shape& w = copy_support::copy_window;
    screens::want_text(&wanted, w, 15, 2, line, w.attr);
    return copy_support::ever_drawn(run->p.output, wanted);
}

// Permission bits as chmod writes them.
std::string octal(fs::perms perms) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(perms & fs::perms::all));
    return text;
}

const char first_image[] = "velmora-a/disk01.img";
const char second_image[] = "velmora-a/disk02.img";

// --- the work files ------------------------------------------------------------

struct scratch_link_case {
    const char* name;
    std::function<void(const fs::path& target, const fs::path& link)> make;
};

const scratch_link_case scratch_link_cases[] = {
    {"a symbolic link", [](const fs::path& t, const fs::path& l) { fs::create_symlink(t, l); }},
    {"a hard link", [](const fs::path& t, const fs::path& l) { fs::create_hard_link(t, l); }},
};

// Every copy redirects its messages into velmora.bb: a link of that name
// must be replaced, and the file elsewhere keep its bytes. The hard link
// counts too: once the run has erased velmora.bb, the file elsewhere has
// its one link again, which a write through the link would not change.
TEST(e2e_trust, a_scratch_file_that_is_a_link_to_a_file_elsewhere) {
    for (const auto& c : scratch_link_cases) {
        SCOPED_TRACE(c.name);
        trust_run run;
        run.add_source("alpha.zip", 1000);
        run.add_source("beta.zip", 3000);
        c.make(run.outside.secret, run.at("velmora.bb"));
        run.start();
        ASSERT_TRUE(wait_for_request(&run));
        send_key(&run.p, key::enter);
        ASSERT_TRUE(ends_with(&run, 0));
        EXPECT_TRUE(report_says(&run, "velmora: 2 files copied onto 1 diskette (" +
                                          std::string(first_image) + ")."));
        std::error_code error;
        EXPECT_FALSE(fs::exists(fs::symlink_status(run.at("velmora.bb"), error)))
            << "the normal end leaves velmora.bb";
        expect_untouched(&run);
        expect_aftermath(&run, {image_files(run.at(first_image))});
    }
}

// The log is appended to, never through a link: the user is told at the
// next Floppy Request, and the report says why.
TEST(e2e_trust, a_log_that_is_a_symbolic_link_to_a_file_elsewhere) {
    trust_run run;
    run.add_source("first.zip", large);
    run.add_source("second.zip", large);
    fs::create_symlink(run.outside.secret, run.at("velmora.out"));
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&run, "The log velmora.out cannot be written."));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 1));
    EXPECT_TRUE(report_says(&run, "velmora: 2 files copied onto 2 diskettes"));
    EXPECT_TRUE(report_says(&run, "The log velmora.out could not be written: it is a symbolic link"));
    expect_untouched(&run);
    expect_aftermath(&run, {image_files(run.at(first_image)), image_files(run.at(second_image))},
                     false);
}

// --- names that read as others -----------------------------------------------------

// Names holding characters that show nothing but reorder or hide the text
// around them ("invoice<U+202E>fdp.zip" reads as "invoicepiz.pdf"): the
// plan and the report give each of their bytes as \xNN, the copy window
// as "?", and not one of those characters reaches the terminal.
TEST(e2e_trust, names_with_format_characters_reach_the_terminal_escaped) {
    const std::vector<std::pair<std::string, std::string>> names = {
        {"invoice\u202Efdp.zip", "invoice\\xe2\\x80\\xaefdp.zip"},
        {"\u2066hidden\u2069.zip", "\\xe2\\x81\\xa6hidden\\xe2\\x81\\xa9.zip"},
        {"zero\u200Bwidth.zip", "zero\\xe2\\x80\\x8bwidth.zip"},
        {"\uFEFFbom.zip", "\\xef\\xbb\\xbfbom.zip"},
    };
    const std::vector<std::string> raw = {"\u202E", "\u2066", "\u2069", "\u200B", "\uFEFF"};
    trust_run run;
    run.specs({"*.zip"});
    run.options.arguments.push_back("--short-names");  // the report names each file
    for (const auto& [name, shown] : names)
        run.add_source(name, 1000);

    program_options plan_options = run.options;
    plan_options.arguments = {"--plan", "--short-names"};
    captured_run plan;
    ASSERT_TRUE(run_captured(plan_options, &plan));
    for (const auto& [name, shown] : names)
        EXPECT_NE(plan.out.find("  " + shown + " as "), std::string::npos) << plan.out;

    run.start();
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    for (const auto& [name, shown] : names)
        EXPECT_TRUE(report_says(&run, "  " + shown + " as "));
    bool shown_under_way = false;
    for (int k = 1; k <= 4; ++k)
        shown_under_way = shown_under_way ||
                          copy_row_showed(&run, "Copying file " + std::to_string(k) +
                                                    " of 4: invoice?fdp.zip");
    EXPECT_TRUE(shown_under_way) << "the copy window did not show invoice?fdp.zip under way";
    for (const auto& character : raw) {
        EXPECT_EQ(plan.out.find(character), std::string::npos);
        EXPECT_EQ(run.p.output.find(character), std::string::npos)
            << "a format character reached the terminal";
    }
    EXPECT_EQ(image_files(run.at(first_image)).size(), names.size());
    expect_untouched(&run);
    EXPECT_TRUE(sources_unchanged(run.dir.path, run.sources));
    expect_terminal_given_back(&run.p);
}

// --- one file per name, one name per file -----------------------------------------

// FAT folds case, so a.zip and A.ZIP are one name on a diskette: the
// second copy onto it would replace the first. It waits for the next
// diskette instead, and the log's group of each diskette names the file
// whose bytes are on it.
TEST(e2e_trust, names_that_differ_only_in_case_go_onto_two_diskettes) {
    trust_run run;
    run.specs({"*.zip"});
    run.add_source("a.zip", 1000);
    run.add_source("A.ZIP", 2000);
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_logged(&run, 1));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    // The twin is not offered to the first diskette at all, so no copy
    // fails: it waits for the next.
    EXPECT_FALSE(request_showed(&run, "Duplicate file name - "))
        << "the twins were put onto one diskette";
    EXPECT_TRUE(report_says(&run, "velmora: 2 files copied onto 2 diskettes (" +
                                      std::string(first_image) + " to " + second_image + ")."));

    std::vector<std::vector<log_entry>> groups;
    ASSERT_TRUE(parse_log_groups(run.log_text(), &groups));
    ASSERT_EQ(groups.size(), 2u) << run.log_text();
    std::set<std::string> names_logged;
    const char* images[] = {first_image, second_image};
    for (int d = 0; d < 2; ++d) {
        SCOPED_TRACE(images[d]);
        diskette_files files = image_files(run.at(images[d]));
        ASSERT_EQ(files.size(), 1u);
        const auto& [name, bytes] = *files.begin();
        const source_file* source = nullptr;
        for (const auto& s : run.sources)
            if (s.name == name)
                source = &s;
        ASSERT_NE(source, nullptr) << "the diskette's " << name << " is neither source";
        ASSERT_EQ(bytes, bytes_of(*source)) << name << " holds the bytes of its twin";
        ASSERT_EQ(groups[d].size(), 1u);
        EXPECT_EQ(groups[d][0].name + " - " + groups[d][0].size,
                  source->name + " - " + std::to_string(source->size))
            << "the log's group does not name the file on its diskette";
        names_logged.insert(source->name);
    }
    EXPECT_EQ(names_logged.size(), 2u) << "one of the twins is on both diskettes";
    EXPECT_TRUE(sources_unchanged(run.dir.path, run.sources));
    expect_untouched(&run);
    expect_terminal_given_back(&run.p);
}

// Listed once: its room reserved once, one copy, one log line. The copy
// window's Total Files stands for a moment only, so it is looked for in
// the program's output.
TEST(e2e_trust, a_file_two_specs_match_is_listed_and_copied_once) {
    trust_run run;
    run.specs({"*.zip", "a.zip"});
    run.add_source("a.zip", 3000);
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    screens::screen_want counts;
    const screens::window_shape& w = copy_support::copy_window;
    screens::want_text(&counts, w, 1, 2, "Total Files:  " + copy_support::count_text(1), w.attr);
    screens::want_text(&counts, w, 3, 52, copy_support::count_text(1), w.attr);
    EXPECT_TRUE(copy_support::ever_drawn(run.p.output, counts))
        << "the copy window never showed one file in all and one to be copied";
    EXPECT_TRUE(report_says(&run, "velmora: 1 file copied onto 1 diskette ("));
    expect_untouched(&run);
    expect_aftermath(&run, {image_files(run.at(first_image))});
}

// --- the file copied is the file listed --------------------------------------------

struct swap_case {
    const char* name;
    // Puts something else under the listed name; `secret` is the file
    // elsewhere, whose bytes must reach no diskette.
    std::function<void(trust_run*, const fs::path& listed)> swap;
};

const swap_case swap_cases[] = {
    {"a symbolic link to the secret",
     [](trust_run* run, const fs::path& listed) {
         fs::remove(listed);
         fs::create_symlink(run->outside.secret, listed);
     }},
    {"a FIFO no one writes",
     [](trust_run*, const fs::path& listed) {
         fs::remove(listed);
         ASSERT_EQ(mkfifo(listed.c_str(), 0644), 0) << std::strerror(errno);
     }},
    {"another file of the same size renamed over it",
     [](trust_run* run, const fs::path& listed) {
         write_file(run->at("swap.tmp"), run->outside.bytes);
         fs::rename(run->at("swap.tmp"), listed);
     }},
};

// The listed file is swapped while the Floppy Request waits. Its copy is
// refused before anything is written, the run does not wait on the FIFO,
// and the file leaves the run, named in the report. The secret is as large
// as the listed file, so that only the file itself tells them apart.
TEST(e2e_trust, a_listed_file_swapped_at_the_floppy_request_is_not_copied) {
    for (const auto& c : swap_cases) {
        SCOPED_TRACE(c.name);
        trust_run run;
        run.add_source("alpha.zip", 1000);
        run.add_source("beta.zip", run.outside.bytes.size());
        run.add_source("gamma.zip", 2000);
        run.start();
        ASSERT_TRUE(wait_for_request(&run));
        c.swap(&run, run.at("beta.zip"));
        run.forget("beta.zip");
        send_key(&run.p, key::enter);
        ASSERT_TRUE(ends_with(&run, 3));
        EXPECT_TRUE(report_says(&run, "velmora: 2 of 3 files copied onto 1 diskette ("));
        EXPECT_TRUE(report_says(&run, "beta.zip: its copy failed: File changed - beta.zip"));
        diskette_files files = image_files(run.at(first_image));
        EXPECT_EQ(files.size(), 2u);
        EXPECT_EQ(files.count("BETA.ZIP"), 0u);
        std::string image = read_file(run.at(first_image));
        EXPECT_EQ(image.find(run.outside.bytes.substr(0, 512)), std::string::npos)
            << "the secret's bytes are on the image";
        expect_untouched(&run);
        expect_aftermath(&run, {files});
    }
}

// --- the drive is the work directory ------------------------------------------------

struct own_directory_case {
    const char* name;
    std::function<std::string(const trust_run&)> setting;
};

const own_directory_case own_directory_cases[] = {
    {".", [](const trust_run&) { return std::string("."); }},
    {"its absolute path", [](const trust_run& run) { return run.dir.path.string(); }},
    {"a way round through a subdirectory", [](const trust_run&) { return std::string("store/.."); }},
};

// Copied onto itself, every source would be replaced by a copy of itself:
// a private file made public, hard links split, a link made a plain file.
// The drive is not ready, with the reason, and nothing in the work
// directory changes.
TEST(e2e_trust, a_directory_drive_that_is_the_work_directory_is_not_ready) {
    for (const auto& c : own_directory_cases) {
        SCOPED_TRACE(c.name);
        trust_run run;
        run.add_source("alpha.zip", 1000);
        fs::permissions(run.at("alpha.zip"), fs::perms::owner_read | fs::perms::owner_write);
        run.add_source("beta.zip", 2000);
        fs::create_hard_link(run.at("beta.zip"), run.at("gamma.zip"));
        fs::create_directory(run.at("store"));
        write_file(run.at("store/kept.dat"), known_bytes(1500, 77));
        fs::create_symlink("store/kept.dat", run.at("link.zip"));
        run.kept.insert(run.kept.end(), {"gamma.zip", "link.zip", "store/kept.dat"});
        run.set("VELMORA_DRIVE_A", c.setting(run));
        std::vector<std::string> entries = entries_of(run.dir.path);
        run.start();
        ASSERT_TRUE(wait_for_request(&run));
        send_key(&run.p, key::enter);
        ASSERT_TRUE(wait_for_notice(&run, "Not ready reading drive A"));
        ASSERT_TRUE(quits(&run));
        // No diskette took anything: the report names none.
        EXPECT_TRUE(report_says(&run, "velmora: 0 of 4 files copied."));
        EXPECT_TRUE(report_says(&run, "the drive is the current directory itself"));
        EXPECT_EQ(joined(entries_of(run.dir.path)), joined(entries))
            << "files were added to or removed from the work directory";
        EXPECT_EQ(octal(fs::status(run.at("alpha.zip")).permissions()), "0600");
        EXPECT_EQ(fs::hard_link_count(run.at("beta.zip")), 2u);
        EXPECT_TRUE(fs::is_symlink(run.at("link.zip")));
        expect_untouched(&run);
        expect_aftermath(&run, {});
    }
}

// A target file that is its own source (the drive's file a hard link of
// the listed one) would be truncated by its own copy. It is refused as the
// work directory is: the drive is not ready, with the reason, and the file
// and its second name stay as they were.
// The diskette is at fault: the file waits for another one, and the drive's
// file, which is the source itself, is left as it is.
TEST(e2e_trust, a_target_file_that_is_its_own_source_is_refused) {
    trust_run run;
    run.add_source("alpha.zip", 1000);
    run.add_source("beta.zip", 2000);
    fs::create_directory(run.at("floppy"));
    fs::create_hard_link(run.at("alpha.zip"), run.at("floppy/alpha.zip"));
    run.kept.push_back("floppy/alpha.zip");
    run.set("VELMORA_DRIVE_A", "floppy");
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&run, "File cannot be copied onto itself - alpha.zip"));
    EXPECT_TRUE(wait_for_text_at(&run.p, notice_row + 3, text_col,
                                 "alpha.zip waits for the next diskette."));
    ASSERT_TRUE(quits(&run));
    EXPECT_TRUE(report_says(&run, "alpha.zip itself"));
    EXPECT_EQ(fs::hard_link_count(run.at("alpha.zip")), 2u) << "the hard link was split";
    expect_untouched(&run);
    std::string log = run.log_text();
    diskette_files files = directory_files(run.at("floppy"));
    // The drive's alpha.zip is the source itself, not a copy of this run.
    EXPECT_TRUE(copies_are_whole_and_logged(run.sources, {files}, nullptr));
    std::vector<log_entry> entries;
    EXPECT_TRUE(parse_log(log, &entries));
    for (const auto& entry : entries)
        EXPECT_NE(entry.name, "alpha.zip") << "the log claims a copy of alpha.zip";
    expect_terminal_given_back(&run.p);
}

// --- failures of the file ------------------------------------------------------------

// A source that has gone fails through its own fault: it leaves the run
// after its first failure, holds no room on the next diskette and is not
// asked for again. The two others take two diskettes, as they would have
// without it, and the run ends by itself.
TEST(e2e_trust, a_vanished_source_leaves_the_run_and_the_others_take_two_diskettes) {
    trust_run run;
    run.add_source("first.zip", large);
    run.add_source("gone.zip", medium);
    run.add_source("second.zip", large);
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    fs::remove(run.at("gone.zip"));
    run.forget("gone.zip");
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_logged(&run, 1));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 3));
    EXPECT_TRUE(report_says(&run, "velmora: 2 of 3 files copied onto 2 diskettes (" +
                                      std::string(first_image) + " to " + second_image + ")."));
    EXPECT_TRUE(report_says(&run, "gone.zip: its copy failed: File not found - gone.zip"));
    EXPECT_TRUE(request_showed(&run, "File not found - gone.zip"))
        << "the second Floppy Request does not tell of the vanished file";
    EXPECT_EQ(joined(entries_of(run.at("velmora-a"))), "disk01.img, disk02.img");
    diskette_files first = image_files(run.at(first_image));
    diskette_files second = image_files(run.at(second_image));
    EXPECT_EQ(first.size(), 1u);
    EXPECT_EQ(second.size(), 1u);
    expect_untouched(&run);
    expect_aftermath(&run, {first, second});
}

// Names that are DOS devices, with or without an extension, go onto no
// diskette: each leaves the run as an invalid name before the first
// diskette, counted at the first Floppy Request, and the run ends.
TEST(e2e_trust, files_named_as_dos_devices_are_invalid_names) {
    const std::vector<std::string> devices = {"NUL", "con.zip", "aux.txt", "COM1", "lpt9.dat"};
    trust_run run;
    run.specs({"*.zip", "nul", "aux.txt", "com1", "lpt9.dat"});
    run.add_source("alpha.zip", 1000);
    for (const auto& name : devices)
        run.add_source(name, 500);
    run.start();
    ASSERT_TRUE(wait_for_notice(&run, "5 files will not be copied:"));
    EXPECT_TRUE(wait_for_text_at(&run.p, notice_row + 3, text_col, "5 DOS device names"));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 3));
    EXPECT_TRUE(report_says(&run, "velmora: 1 of 6 files copied onto 1 diskette ("));
    for (const auto& name : devices)
        EXPECT_TRUE(report_says(&run, name + ": Invalid filename (the name of a DOS device, "
                                             "which no diskette takes)"));
    diskette_files files = image_files(run.at(first_image));
    EXPECT_EQ(files.size(), 1u);
    EXPECT_EQ(files.count("alpha.zip"), 1u);
    expect_untouched(&run);
    expect_aftermath(&run, {files});
}

// The copy takes the file from the directory its spec names, not a file of
// the same name in the work directory; the log gives the size copied.
TEST(e2e_trust, a_spec_with_a_directory_part_copies_the_file_found_there) {
    trust_run run;
    run.specs({"sub/*.zip"});
    fs::create_directory(run.at("sub"));
    run.add_source("sub/A.ZIP", 2000);
    run.add_source("A.ZIP", 5000);
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    EXPECT_TRUE(report_says(&run, "velmora: 1 file copied onto 1 diskette ("));
    diskette_files files = image_files(run.at(first_image));
    // What the diskette and the log are checked against: sub/A.ZIP alone.
    std::vector<source_file> listed = {run.sources[0]};
    listed[0].name = "A.ZIP";
    std::string log = run.log_text();
    EXPECT_TRUE(copies_are_whole_and_logged(listed, {files}, &log));
    EXPECT_EQ(files.size(), 1u);
    expect_untouched(&run);
    EXPECT_TRUE(sources_unchanged(run.dir.path, run.sources));
    expect_terminal_given_back(&run.p);
}

// --- directory drives ------------------------------------------------------------------

// What may stand on a directory drive under a temporary name, or under the
// name a run before 0.3 used; whether the run must leave it.
struct leftover_case {
    const char* name;
    const char* entry;
    bool stays;
    // Makes the entry; `held` gets a descriptor whose lock stands for a run
    // that is still copying.
    std::function<void(trust_run*, const fs::path& entry, int* held)> leave;
};

const leftover_case leftover_cases[] = {
    {"a temporary file of a run that was killed", "~VM3K9QZ.TMP", false,
     [](trust_run*, const fs::path& entry, int*) { write_file(entry, known_bytes(4096, 55)); }},
    {"the user's own ~VELMORA.TMP", "~VELMORA.TMP", true,
     [](trust_run*, const fs::path& entry, int*) { write_file(entry, known_bytes(4096, 56)); }},
    {"a temporary file of a run still copying", "~VM7QX02.TMP", true,
     [](trust_run*, const fs::path& entry, int* held) {
         write_file(entry, known_bytes(4096, 57));
         *held = open(entry.c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(flock(*held, LOCK_EX | LOCK_NB), 0) << std::strerror(errno);
     }},
    {"a link of that form to the secret", "~VM0LINK.TMP", true,
     [](trust_run* run, const fs::path& entry, int*) {
         fs::create_symlink(run->outside.secret, entry);
     }},
};

// Only a temporary file of this program's form whose run has gone (its
// lock is free) is removed when the drive is measured; anything else under
// such a name, and a file of any other name, stays as it was. The real
// files arrive beside it.
TEST(e2e_trust, only_a_temporary_file_whose_run_has_gone_is_removed_from_a_directory_drive) {
    for (const auto& c : leftover_cases) {
        SCOPED_TRACE(c.name);
        trust_run run;
        run.add_source("alpha.zip", 1000);
        run.add_source("beta.zip", 3000);
        fs::create_directory(run.at("floppy"));
        int held = -1;
        c.leave(&run, run.at("floppy") / c.entry, &held);
        std::string entry = std::string("floppy/") + c.entry;
        if (c.stays)
            run.kept.push_back(entry);
        run.set("VELMORA_DRIVE_A", "floppy");
        run.start();
        ASSERT_TRUE(wait_for_request(&run));
        send_key(&run.p, key::enter);
        ASSERT_TRUE(ends_with(&run, 0));
        if (held >= 0)
            close(held);
        EXPECT_TRUE(report_says(&run, "velmora: 2 files copied onto 1 diskette (floppy)."));
        EXPECT_EQ(joined(entries_of(run.at("floppy"))),
                  c.stays ? joined({"alpha.zip", "beta.zip", c.entry}) : "alpha.zip, beta.zip");
        expect_untouched(&run);
        diskette_files files = directory_files(run.at("floppy"));
        files.erase(c.entry);
        expect_aftermath(&run, {files});
    }
}

struct mode_case {
    const char* name;
    fs::perms source;
    const char* umask;
    fs::perms copy;
};

const fs::perms rw_owner = fs::perms::owner_read | fs::perms::owner_write;
const fs::perms rw_all = rw_owner | fs::perms::group_read | fs::perms::group_write |
                         fs::perms::others_read | fs::perms::others_write;

const mode_case mode_cases[] = {
    {"a private file", rw_owner, "022", rw_owner},
    {"a file all may write, umask 027", rw_all, "027",
     rw_owner | fs::perms::group_read},
    {"a program", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec,
     "022",
     fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
         fs::perms::others_read | fs::perms::others_exec},
};

// A copy onto a directory drive has its source's permission bits less the
// umask, as cp gives them: a private file stays private. The umask is set
// by a shell that then becomes the program.
TEST(e2e_trust, a_copy_onto_a_directory_drive_keeps_its_sources_permissions) {
    for (const auto& c : mode_cases) {
        SCOPED_TRACE(c.name);
        trust_run run;
        run.add_source("alpha.zip", 1000);
        fs::permissions(run.at("alpha.zip"), c.source);
        fs::create_directory(run.at("floppy"));
        run.set("VELMORA_DRIVE_A", "floppy");
        run.options.program = "/bin/sh";
        run.options.arguments = {"-c", std::string("umask ") + c.umask + "; exec \"$0\" \"$@\"",
                                 VELMORA_BINARY, "--skip-menu"};
        run.start();
        ASSERT_TRUE(wait_for_request(&run));
        send_key(&run.p, key::enter);
        ASSERT_TRUE(ends_with(&run, 0));
        EXPECT_TRUE(report_says(&run, "velmora: 1 file copied onto 1 diskette (floppy)."));
        EXPECT_EQ(octal(fs::status(run.at("floppy/alpha.zip")).permissions()), octal(c.copy));
        expect_untouched(&run);
        expect_aftermath(&run, {directory_files(run.at("floppy"))});
    }
}

}  // namespace
