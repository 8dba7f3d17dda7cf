// What the program prints, whole, against its file in
// tests/expected/printed/: --help and --version, the plan of three fixed
// sets (8.3 names, long names, files left out) with --short-names and
// --tsv, the report of a run, --check of a sound set and of one that is not,
// and --restore. The sets are made anew each time with the same names,
// sizes and bytes, and the test's own directory is written as $DIR, so the
// files hold nothing that changes from run to run.
#include "e2e/catalogue_support.h"
#include "e2e/faults_support.h"
#include "e2e/harness.h"
#include "support/expected_file.h"

namespace {

using namespace faults;
using namespace catalogue_support;

std::string with_dir_named(std::string text, const fault_run& run) {
    const std::string dir = run.dir.path.string();
    for (size_t at = text.find(dir); at != std::string::npos; at = text.find(dir, at))
        text.replace(at, dir.size(), "$DIR");
    return text;
}

// Standard output, and standard error after a line of its own when there
// is any, as one text.
std::string printed(const captured_run& done, const fault_run& run) {
    std::string text = done.out;
    if (!done.err.empty())
        text += "--- standard error\n" + done.err;
    return with_dir_named(text, run);
}

::testing::AssertionResult prints_as_expected(const char* name, const fault_run& run,
                                              const std::vector<std::string>& arguments,
                                              int status = 0) {
    captured_run done = captured(run, arguments);
    if (!done.result.exited || done.result.status != status)
        return ::testing::AssertionFailure() << "exit status " << done.result.status << ", not "
                                             << status << "\n" << done.out << done.err;
    return matches_expected_file(std::string("printed/") + name + ".txt", printed(done, run));
}

void eight_three_names(fault_run* run) {
    run->add_source("KEEN4.ZIP", 1200000);
    run->add_source("SCORCH.ZIP", 120000);
    run->add_source("WOLF3D.ZIP", 650000);
    run->add_source("ZZT.ZIP", 42000);
}

void long_names(fault_run* run) {
    run->add_source("Commander Keen 1.zip", 310000);
    run->add_source("doom-shareware-1.9.zip", 900000);
    run->add_source("caf\xc3\xa9.zip", 650000);
    run->add_source("SCORCH.ZIP", 120000);
}

// On 720 KB diskettes: one file too large for any, one a DOS device's name.
void files_left_out(fault_run* run) {
    run->add_source("GAME.ZIP", 300000);
    run->add_source("HUGE.ZIP", 800 * 1024);
    run->add_source("NUL.ZIP", 100);
}

TEST(e2e_expected_outputs, help_and_version) {
    fault_run run;
    EXPECT_TRUE(prints_as_expected("help", run, {"--help"}));
    EXPECT_TRUE(prints_as_expected("version", run, {"--version"}));
}

TEST(e2e_expected_outputs, plans_of_three_sets) {
    fault_run short_run;
    eight_three_names(&short_run);
    EXPECT_TRUE(prints_as_expected("plan_8_3_names", short_run, {"--plan"}));

    fault_run long_run;
    long_names(&long_run);
    EXPECT_TRUE(prints_as_expected("plan_long_names", long_run, {"--plan"}));
    EXPECT_TRUE(prints_as_expected("plan_short_names", long_run, {"--plan", "--short-names"}));
    EXPECT_TRUE(prints_as_expected("plan_tsv", long_run, {"--plan", "--tsv"}));

    fault_run left_out_run;
    files_left_out(&left_out_run);
    EXPECT_TRUE(prints_as_expected("plan_files_left_out", left_out_run, {"--plan", "--format", "720"}, 3));
}

// A tracked run onto images, then what is read back from them: the report,
// --check while the set is sound, --restore, and --check once a file has
// gone from the second image.
TEST(e2e_expected_outputs, report_check_and_restore_of_a_run) {
    fault_run run;
    long_names(&run);
    ASSERT_TRUE(prints_as_expected("report", run, {"--batch"}));
    EXPECT_TRUE(prints_as_expected("check_sound", run, {"--check"}));
    EXPECT_TRUE(prints_as_expected("restore", run, {"--restore", "back"}));
    delete_from(&run, "velmora-a/disk02.img", "CAF_~1.ZIP");
    EXPECT_TRUE(prints_as_expected("check_not_sound", run, {"--check"}, 3));
}

TEST(e2e_expected_outputs, report_of_a_run_that_leaves_files_out) {
    fault_run run;
    files_left_out(&run);
    EXPECT_TRUE(prints_as_expected("report_files_left_out", run, {"--batch", "--format", "720"}, 3));
}

}  // namespace
