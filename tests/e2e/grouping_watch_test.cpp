// A grouping that takes long is seen and can be stopped: the copy window
// tells how far it is, Q ends it with the best groups found, a signal ends
// the run at once, and the clock ends it after 2 s whatever its budget.
// VELMORA_TEST_GROUPING_PAUSE_MS makes it as slow as a slow machine.
#include <csignal>
#include <filesystem>
#include <fstream>

#include "e2e/faults_support.h"
#include "e2e/harness.h"
#include "support/case_names.h"
#include "support/random_source.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;

const char grouping_text[] = "Grouping 255 files...";

// 255 files of a fifth to three fifths of a diskette, which no grouping
// proves the fewest at its first look; sparse, since only their sizes
// matter before the first copy.
void hard_files(fault_run* run) {
    random_source r{23};
    for (int i = 0; i < 255; ++i) {
        long size = r.between(1474560 / 5, 1474560 * 3 / 5);
        fs::path file = run->at("f" + std::to_string(i) + ".zip");
        { std::ofstream touch(file); }
        fs::resize_file(file, static_cast<uintmax_t>(size));
    }
}

void slow_grouping(fault_run* run, int pause_ms) {
    hard_files(run);
    run->options.arguments = {"--skip-menu", "--group"};
    run->set("VELMORA_TEST_GROUPING_PAUSE_MS", std::to_string(pause_ms));
}

TEST(e2e_grouping_watch, the_clock_ends_it_with_the_best_groups_found) {
    fault_run run;
    slow_grouping(&run, 2100);
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    ASSERT_TRUE(wait_for_text(&run.p, "Stopped after 2 s: the best grouping found."));
    EXPECT_TRUE(wait_for_text(&run.p, "Grouped: "));
    ASSERT_TRUE(quits(&run));
}

TEST(e2e_grouping_watch, q_ends_it_early_and_the_run_goes_on) {
    fault_run run;
    slow_grouping(&run, 300);
    run.start();
    ASSERT_TRUE(wait_for_text(&run.p, grouping_text));
    EXPECT_TRUE(wait_for_text(&run.p, "Best so far "));
    send_key(&run.p, "q");
    ASSERT_TRUE(wait_for_request(&run));
    EXPECT_TRUE(wait_for_text(&run.p, "Stopped by a key: the best grouping found."));
    ASSERT_TRUE(quits(&run));
}

struct signal_case {
    const char* name;
    int signal_number;
};

void PrintTo(const signal_case& c, std::ostream* out) {
    *out << c.name;
}

class e2e_grouping_signal : public ::testing::TestWithParam<signal_case> {};

// One look of the grouping is 300 ms here: a signal ends the run within
// the next, long before the grouping would end.
TEST_P(e2e_grouping_signal, ends_the_run_at_once) {
    fault_run run;
    slow_grouping(&run, 300);
    run.start();
    ASSERT_TRUE(wait_for_text(&run.p, grouping_text));
    send_signal(&run.p, GetParam().signal_number);
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&run.p, &result, 1500));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 128 + GetParam().signal_number);
    EXPECT_FALSE(fs::exists(run.at("velmora-a/disk01.img")));
}

const signal_case signal_cases[] = {
    {"SIGINT", SIGINT},
    {"SIGTERM", SIGTERM},
    {"SIGHUP", SIGHUP},
};
INSTANTIATE_TEST_SUITE_P(signals, e2e_grouping_signal, ::testing::ValuesIn(signal_cases),
                         case_named());

// The plan says so too, and it is the plan of the groups it found.
TEST(e2e_grouping_watch, the_plan_tells_the_clock_ended_it) {
    fault_run run;
    hard_files(&run);
    run.set("VELMORA_TEST_GROUPING_PAUSE_MS", "2100");
    program_options options = run.options;
    options.arguments = {"--plan", "--group"};
    captured_run plan;
    ASSERT_TRUE(run_captured(options, &plan, 20000));
    EXPECT_EQ(plan.result.status, 0) << plan.err;
    EXPECT_NE(plan.out.find("; stopped after 2 s)\n"), std::string::npos) << plan.out;
}

}  // namespace
