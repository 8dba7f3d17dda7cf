/*
 * Checks run_mtools with everyday commands such as head, ls, cat and sleep in place of mtools, so
 * none of these tests needs mtools installed. The outcome is read from the mtools_run passed in:
 * whether the child started, what it wrote and how it ended. mtools_failure_text then turns a
 * failed run into one message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/drives/mtools.h"
#include "support/temp_dir.h"

namespace {

int polls_before_stop = 0;
// With the count set to 2 it says no twice (at 1 and 0) and yes from the third poll on.
bool stop_after_some_polls() {
    return --polls_before_stop < 0;
}

TEST(mtools_runner, a_missing_program_is_told_apart_from_exit_status_127) {
    mtools_run run;
    std::vector<std::string> missing = {"mcopy-velmora-missing"};
    EXPECT_FALSE(run_mtools(missing, false, nullptr, &run));
    EXPECT_FALSE(run.started);
    EXPECT_TRUE(run.not_installed);
    EXPECT_EQ(mtools_failure_text(missing, run),
              "mtools is not installed (mcopy-velmora-missing not found)");

    // env runs, fails to find its command and exits 127 itself.
    std::vector<std::string> ran = {"env", "PATH=/velmora-missing", "mcopy-velmora-missing"};
    // The same run is used again: not_installed, true after the first call, has to be cleared by
    // this one.
    EXPECT_FALSE(run_mtools(ran, false, nullptr, &run));
    EXPECT_TRUE(run.started);
    EXPECT_FALSE(run.not_installed);
    EXPECT_EQ(run.exit_status, 127);
    EXPECT_NE(run.errors.find("mcopy-velmora-missing"), std::string::npos);
}

TEST(mtools_runner, keeps_output_and_joins_error_lines) {
    mtools_run run;
    ASSERT_TRUE(run_mtools({"head", "-c", "300000", "/dev/zero"}, true, nullptr, &run));
    // This is more than a Linux pipe holds by default (64 KiB), so the output has to be read while
    // the child still writes; the NUL bytes must not end it early.
    EXPECT_EQ(run.output, std::string(300000, '\0'));

    std::vector<std::string> listing = {"ls", "/velmora-missing-1", "/velmora-missing-2"};
    EXPECT_FALSE(run_mtools(listing, true, nullptr, &run));
    EXPECT_TRUE(run.output.empty());
    EXPECT_NE(run.errors.find("velmora-missing-1"), std::string::npos);
    // ls reports each missing path on a line of its own, hence the separator.
    EXPECT_NE(run.errors.find("; "), std::string::npos) << run.errors;
    EXPECT_EQ(run.errors.find('\n'), std::string::npos) << run.errors;
    EXPECT_EQ(mtools_failure_text(listing, run), run.errors);
}

TEST(mtools_runner, child_reads_end_of_file_and_sees_the_mtools_settings) {
    mtools_run run;
    // cat would wait for ever on a terminal; with /dev/null it ends at once.
    ASSERT_TRUE(run_mtools({"cat"}, true, nullptr, &run));
    EXPECT_EQ(run.output, "");

    // A user's own settings give way: long names must get their long
    // entries and a numbered alias.
    setenv("MTOOLS_NO_VFAT", "1", 1);
    setenv("MTOOLS_NAME_NUMERIC_TAIL", "0", 1);
    ASSERT_TRUE(run_mtools({"env"}, true, nullptr, &run));
    unsetenv("MTOOLS_NO_VFAT");
    unsetenv("MTOOLS_NAME_NUMERIC_TAIL");
    // The leading newline ties a match to the start of a line; the searches for the user's values
    // leave it out, to find a second entry anywhere.
    EXPECT_NE(run.output.find("\nMTOOLS_SKIP_CHECK=1\n"), std::string::npos);
    EXPECT_NE(run.output.find("\nMTOOLS_NO_VFAT=0\n"), std::string::npos);
    EXPECT_EQ(run.output.find("MTOOLS_NO_VFAT=1"), std::string::npos);
    EXPECT_NE(run.output.find("\nMTOOLS_NAME_NUMERIC_TAIL=1\n"), std::string::npos);
    EXPECT_EQ(run.output.find("MTOOLS_NAME_NUMERIC_TAIL=0"), std::string::npos);
}

TEST(mtools_runner, arguments_reach_the_program_as_they_are) {
    temp_dir dir;
    // A shell would split this at the blank and run the touch. printf repeats its format while
    // arguments are left, so each comes back followed by a bar.
    const std::string odd = "a b;$(touch pwned)*'\"";
    mtools_run run;
    ASSERT_TRUE(run_mtools({"printf", "%s|", odd, "x"}, true, nullptr, &run));
    EXPECT_EQ(run.output, odd + "|x|");
    EXPECT_FALSE(std::filesystem::exists(dir.path / "pwned"));
}

TEST(mtools_runner, an_interruption_stops_and_reaps_the_child) {
    polls_before_stop = 2;
    mtools_run run;
    std::vector<std::string> arguments = {"sleep", "600"};
    EXPECT_FALSE(run_mtools(arguments, false, stop_after_some_polls, &run));
    EXPECT_TRUE(run.started);
    EXPECT_TRUE(run.interrupted);
    EXPECT_EQ(run.exit_status, -1) << "ended by the signal";
    EXPECT_EQ(mtools_failure_text(arguments, run), "sleep was interrupted");
}

}  // namespace
