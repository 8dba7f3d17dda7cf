// Getting a set back, end to end: --restore reads velmora.cat and brings
// each file back from its image under its path and real name, with its
// time of last change, its bytes checked first; a damaged or missing copy
// is named and nothing of it is left in the directory; an existing file
// is never replaced; and --plan with it says what it would do.
#include <set>

#include "e2e/catalogue_support.h"
#include "e2e/faults_support.h"
#include "e2e/harness.h"
#include "support/case_names.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using namespace catalogue_support;
using mtools_support::image_names;

const char first_image[] = "velmora-a/disk01.img";
const char second_image[] = "velmora-a/disk02.img";

// Every regular file below the directory, by its path there; anything
// else below it (a scratch file left behind) shows as itself.
std::set<std::string> files_below(const fs::path& directory) {
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(directory))
        if (!entry.is_directory())
            found.insert(fs::relative(entry.path(), directory).string());
    return found;
}

std::set<std::string> paths_of(const fault_run& run) {
    std::set<std::string> paths;
    for (const auto& source : run.sources)
        paths.insert(source.name);
    return paths;
}

// Four files of 600,000 bytes, two a diskette: equal names from two
// folders, and long names whose aliases are alike on both diskettes.
void four_files_in_two_folders(fault_run* run) {
    fs::create_directories(run->at("sub1"));
    fs::create_directories(run->at("sub2"));
    write_file(run->at("velmora.def"),
               "DRIVE a\nTRACK on\nFILESPEC sub1/*.*\nFILESPEC sub2/*.*\n");
    for (const char* name : {"sub1/changelog.gz", "sub2/changelog.gz",
                             "sub1/libboost-one-long-name.deb", "sub2/libboost-two-long-name.deb"})
        run->add_source(name, 600000);
}

// The diskettes hold aliases alone, unique across the set, and no
// folders: only the catalogue knows the real names and where they go.
TEST(e2e_restore, brings_back_a_short_names_set_from_two_folders_under_real_names_and_times) {
    fault_run run;
    four_files_in_two_folders(&run);
    run.options.arguments = {"--skip-menu", "--short-names"};
    ASSERT_TRUE(run_to_the_end(&run, 2, 0));
    std::set<std::string> on_first = image_names(run.at(first_image));
    std::set<std::string> on_second = image_names(run.at(second_image));
    EXPECT_EQ(on_first.size(), 2u);
    EXPECT_EQ(on_second.size(), 2u);
    for (const auto& name : on_first)
        EXPECT_EQ(on_second.count(name), 0u) << name << " is on both diskettes";

    captured_run restore = captured(run, {"--restore", "back"});
    EXPECT_EQ(restore.result.status, 0) << restore.out << restore.err;
    EXPECT_EQ(restore.out, "velmora: 4 of 4 files are back in back, each as velmora.cat lists it.\n");
    EXPECT_EQ(restore.err, "");
    EXPECT_EQ(files_below(run.at("back")), paths_of(run));
    for (const auto& source : run.sources) {
        SCOPED_TRACE(source.name);
        EXPECT_EQ(sha256_of(read_file(run.at("back/" + source.name))),
                  sha256_of(read_file(run.at(source.name))));
        EXPECT_EQ(mtime_of(run.at("back/" + source.name)), mtime_of(run.at(source.name)));
    }

    // Again: every file is there already, as listed, and none is touched.
    stamps before = stamps_below(run.at("back"));
    captured_run again = captured(run, {"-x", "back"});
    EXPECT_EQ(again.result.status, 0) << again.out << again.err;
    EXPECT_EQ(again.out, "velmora: 4 of 4 files are back in back (4 were there already), each "
                         "as velmora.cat lists it.\n");
    EXPECT_TRUE(same_stamps(before, stamps_below(run.at("back"))));
}

struct damage_case {
    const char* name;
    void (*change)(fault_run* run, const std::string& image);  // the image that holds two.zip
    const char* says;  // with IMAGE and DISKETTE for two.zip's
};

const damage_case damage_cases[] = {
    {"a file changed inside its image",
     [](fault_run* run, const std::string& image) {
         put(run, image, "two.zip", known_bytes(large, 77));
     },
     "  two.zip: damaged on diskette DISKETTE (IMAGE): its SHA-256 is "},
    {"a file cut short inside its image",
     [](fault_run* run, const std::string& image) {
         put(run, image, "two.zip", read_file(run->at("two.zip")).substr(0, 1000));
     },
     "  two.zip: damaged on diskette DISKETTE (IMAGE): 1000 bytes, not 1000000\n"},
    {"a file gone from its image",
     [](fault_run* run, const std::string& image) { delete_from(run, image, "two.zip"); },
     "  two.zip: missing from diskette DISKETTE (IMAGE)\n"},
    {"an image gone",
     [](fault_run* run, const std::string& image) { fs::remove(run->at(image)); },
     "  diskette DISKETTE (IMAGE) is not there: 1 file not back\n"},
    {"an image made anew under its name",
     [](fault_run* run, const std::string& image) {
         ASSERT_TRUE(mtools_support::format_image(run->at(image), 1440));
     },
     "  diskette DISKETTE (IMAGE) is another diskette: its serial number is "},
};

void PrintTo(const damage_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_restore_damage : public ::testing::TestWithParam<damage_case> {};

// The sound file comes back; of the other nothing is left in the
// directory, not even a piece, and the status says so.
TEST_P(e2e_restore_damage, names_what_did_not_come_back_and_leaves_nothing_of_it) {
    const damage_case& c = GetParam();
    fault_run run;
    run.add_source("one.zip", large);
    run.add_source("two.zip", large);
    ASSERT_TRUE(run_to_the_end(&run, 2, 0));
    std::string image = image_names(run.at(first_image)).count("two.zip") ? first_image
                                                                           : second_image;
    c.change(&run, image);

    captured_run restore = captured(run, {"--restore", "back"});
    EXPECT_EQ(restore.result.status, 3) << restore.out << restore.err;
    std::string diskette = image == first_image ? "1" : "2";
    std::string expected = c.says;
    for (const auto& [word, value] :
         std::vector<std::pair<std::string, std::string>>{{"DISKETTE", diskette}, {"IMAGE", image}})
        expected.replace(expected.find(word), word.size(), value);
    EXPECT_TRUE(says(restore.out, "velmora: 1 of 2 files are back in back, each as velmora.cat "
                                  "lists it; not so:\n"));
    EXPECT_TRUE(says(restore.out, expected));
    EXPECT_EQ(files_below(run.at("back")), std::set<std::string>{"one.zip"});
    EXPECT_EQ(read_file(run.at("back/one.zip")), read_file(run.at("one.zip")));
}

INSTANTIATE_TEST_SUITE_P(sets, e2e_restore_damage, ::testing::ValuesIn(damage_cases),
                         case_named{});

// A set copied twice (a plain rerun puts every file on new images): where
// the newest copy is damaged or its image gone, the older copy of the
// same bytes brings the file back, and the end says so.
TEST(e2e_restore, goes_by_an_older_copy_of_the_same_bytes_where_the_newest_fails) {
    fault_run run;
    run.add_source("one.zip", large);
    run.add_source("two.zip", large);
    ASSERT_TRUE(run_to_the_end(&run, 2, 0));
    wait_for_the_next_second();
    fault_run rerun;
    run_again(&rerun, run, {"--skip-menu"});
    ASSERT_TRUE(run_to_the_end(&rerun, 2, 0));
    const char* newer[] = {"velmora-a/disk03.img", "velmora-a/disk04.img"};
    int two = image_names(run.at(newer[0])).count("two.zip") ? 0 : 1;
    put(&run, newer[two], "two.zip", known_bytes(large, 77));
    fs::remove(run.at(newer[1 - two]));

    captured_run restore = captured(run, {"--restore", "back"});
    EXPECT_EQ(restore.result.status, 0) << restore.out << restore.err;
    EXPECT_TRUE(says(restore.out, "velmora: 2 of 2 files are back in back, each as velmora.cat "
                                  "lists it, some from older copies:\n"));
    EXPECT_TRUE(says(restore.out, "(" + std::string(newer[1 - two]) +
                                      ") is not there: its files came back from older copies\n"));
    EXPECT_TRUE(says(restore.out, "  two.zip: damaged on diskette " + std::to_string(two + 1) +
                                      " of the set begun "));
    EXPECT_TRUE(says(restore.out, "  two.zip: back from diskette "));
    EXPECT_TRUE(says(restore.out, ", an older copy of the same bytes\n"));
    EXPECT_EQ(files_below(run.at("back")), paths_of(run));
    for (const auto& source : run.sources)
        EXPECT_EQ(read_file(run.at("back/" + source.name)), read_file(run.at(source.name)));
}

// A file of the same path already in the directory is named and left as
// it is; the rest come back.
TEST(e2e_restore, never_replaces_a_file_that_is_there) {
    fault_run run;
    run.add_source("one.zip", 5000);
    run.add_source("two.zip", 7000);
    ASSERT_TRUE(run_to_the_end(&run, 1, 0));
    fs::create_directories(run.at("back"));
    write_file(run.at("back/two.zip"), "mine");
    captured_run restore = captured(run, {"--restore", "back"});
    EXPECT_EQ(restore.result.status, 3) << restore.out << restore.err;
    EXPECT_TRUE(says(restore.out, "  two.zip: left as it is: back/two.zip is there already and "
                                  "is not the file velmora.cat lists\n"));
    EXPECT_EQ(read_file(run.at("back/two.zip")), "mine");
    EXPECT_EQ(read_file(run.at("back/one.zip")), read_file(run.at("one.zip")));
}

struct refusal_case {
    const char* name;
    std::vector<std::string> arguments;
    const char* says;  // on standard error
};

const refusal_case refusal_cases[] = {
    {"the directory of the set", {"--restore", "."},
     "velmora: --restore: . is a directory the set came from; name another, or add --in-place "
     "to bring back there only the files it lacks\n"},
    {"the folder of a spec", {"--restore", "sub1"},
     "velmora: --restore: sub1 is a directory the set came from; name another, or add "
     "--in-place to bring back there only the files it lacks\n"},
    {"a file", {"--restore", "sub1/one.zip"},
     "velmora: --restore: sub1/one.zip is not a directory\n"},
};

void PrintTo(const refusal_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_restore_refusal : public ::testing::TestWithParam<refusal_case> {};

TEST_P(e2e_restore_refusal, a_directory_that_will_not_do_is_refused_with_status_1) {
    const refusal_case& c = GetParam();
    fault_run run;
    fs::create_directories(run.at("sub1"));
    write_file(run.at("velmora.def"), "DRIVE a\nTRACK on\nFILESPEC sub1/*.zip\n");
    run.add_source("sub1/one.zip", 5000);
    ASSERT_TRUE(run_to_the_end(&run, 1, 0));
    stamps before = stamps_below(run.dir.path);
    captured_run restore = captured(run, c.arguments);
    EXPECT_EQ(restore.result.status, 1);
    EXPECT_EQ(restore.err, c.says);
    EXPECT_EQ(restore.out, "");
    EXPECT_TRUE(same_stamps(before, stamps_below(run.dir.path)));
}

INSTANTIATE_TEST_SUITE_P(directories, e2e_restore_refusal, ::testing::ValuesIn(refusal_cases),
                         case_named{});

// With --in-place, a set's own directory gets back the files it lacks (a
// source that E erased), and the others are left as they are.
TEST(e2e_restore, in_place_brings_back_only_what_the_directory_lacks) {
    fault_run run;
    run.add_source("one.zip", 5000);
    run.add_source("two.zip", 7000);
    ASSERT_TRUE(run_to_the_end(&run, 1, 0));
    std::string two = read_file(run.at("two.zip"));
    std::string two_time = mtime_of(run.at("two.zip"));
    fs::remove(run.at("two.zip"));
    captured_run restore = captured(run, {"--restore", ".", "--in-place"});
    EXPECT_EQ(restore.result.status, 0) << restore.out << restore.err;
    EXPECT_EQ(restore.out, "velmora: 2 of 2 files are back in . (1 was there already), each as "
                           "velmora.cat lists it.\n");
    EXPECT_EQ(read_file(run.at("two.zip")), two);
    EXPECT_EQ(mtime_of(run.at("two.zip")), two_time);
}

// A directory drive's diskettes come and go under one path: each is asked
// for on the terminal, and one that is not of the set is told and asked
// for again.
TEST(e2e_restore, asks_for_a_directory_drives_diskette_and_knows_it_by_its_files) {
    fault_run run;
    fs::create_directories(run.at("floppy"));
    run.set("VELMORA_DRIVE_A", run.at("floppy").string());
    run.add_source("one.zip", 3000);
    run.add_source("two.zip", 4000);
    ASSERT_TRUE(run_to_the_end(&run, 1, 0));
    fs::rename(run.at("floppy"), run.at("taken-out"));
    fs::create_directories(run.at("floppy"));
    write_file(run.at("floppy/OTHER.TXT"), "another diskette");

    fault_run restore;
    run_again(&restore, run, {"--restore", "back"});
    restore.start();
    std::string asked = "Insert diskette 1 (" + run.at("floppy").string() + ") into drive A:";
    ASSERT_TRUE(wait_for_text(&restore.p, asked));
    ASSERT_TRUE(wait_for_text(&restore.p, "(s skips it, q ends the restore)"));
    send_key(&restore.p, "\r");
    ASSERT_TRUE(wait_for_text(&restore.p, "That diskette is not one of the set still to restore"));
    fs::remove_all(run.at("floppy"));
    fs::rename(run.at("taken-out"), run.at("floppy"));
    send_key(&restore.p, "\r");
    ASSERT_TRUE(ends_with(&restore, 0));
    EXPECT_TRUE(says(screen_text(&restore.p),
                     "velmora: 2 of 2 files are back in back, each as velmora.cat lists it."));
    EXPECT_EQ(files_below(run.at("back")), paths_of(run));
    EXPECT_EQ(read_file(run.at("back/two.zip")), read_file(run.at("two.zip")));
}

// The plan names each diskette and its files, and makes nothing.
TEST(e2e_restore, with_plan_says_what_it_would_do_and_does_nothing) {
    fault_run run;
    run.add_source("one.zip", large);
    run.add_source("two.zip", large);
    ASSERT_TRUE(run_to_the_end(&run, 2, 0));
    std::string first = *image_names(run.at(first_image)).begin();
    std::string second = *image_names(run.at(second_image)).begin();
    stamps before = stamps_below(run.dir.path);
    captured_run plan = captured(run, {"--restore", "back", "--plan"});
    EXPECT_EQ(plan.result.status, 0) << plan.out << plan.err;
    EXPECT_EQ(plan.out, "velmora: --restore would bring 2 files back into back, which it would "
                        "make:\n"
                        "Diskette 1 (velmora-a/disk01.img): 1 file\n"
                        "  " + first + "\n"
                        "Diskette 2 (velmora-a/disk02.img): 1 file\n"
                        "  " + second + "\n");
    EXPECT_FALSE(fs::exists(run.at("back")));
    EXPECT_TRUE(same_stamps(before, stamps_below(run.dir.path)));
}

}  // namespace
