// How runs end when something else happens meanwhile, end to end: a
// second run in the same directory, and a signal while a copy is
// verified. Each leaves the sources as they were, the log and the images
// in agreement, and a report that says what really happened.
#include <signal.h>

#include <cstdlib>

#include "e2e/faults_support.h"
#include "e2e/harness.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;

// The report's last lines, in this order, on rows of their own at its end:
// the screen's rows are joined as they stand, each its whole width.
bool ends_with_lines(const std::string& screen, const std::vector<std::string>& lines) {
    constexpr size_t row_width = 80;
    size_t last = screen.find_last_not_of(' ');
    if (last == std::string::npos)
        return false;
    size_t row = last / row_width + 1 - lines.size();
    for (size_t i = 0; i < lines.size(); ++i, ++row)
        if (screen.compare(row * row_width, lines[i].size(), lines[i]) != 0 ||
            screen.find_first_not_of(' ', row * row_width + lines[i].size()) <
                (row + 1) * row_width)
            return false;
    return true;
}

// Two runs in one directory would share its velmora.out and velmora.bb.
// The second stops at the start of its copy and says why; the first
// goes on as if it had been alone.
TEST(e2e_endings, a_second_run_in_the_same_directory_is_refused_and_the_first_goes_on) {
    fault_run first;
    first.add_source("one.zip", 1000);
    first.add_source("two.zip", 2000);
    first.start();
    ASSERT_TRUE(wait_for_request(&first));

    terminal_program second;
    start_program(&second, first.options);
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&second, &result));
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(screen_text(&second).find("velmora: another velmora is copying from this "
                                        "directory (with its velmora.out and velmora.bb); this "
                                        "run stops."),
              std::string::npos)
        << screen_dump(&second);
    expect_terminal_given_back(&second);
    EXPECT_EQ(joined(entries_of(first.dir.path)), "one.zip, two.zip, velmora.def")
        << "the second run wrote something";

    send_key(&first.p, key::enter);
    ASSERT_TRUE(ends_with(&first, 0));
    EXPECT_EQ(joined(entries_of(first.at("velmora-a"))), "disk01.img");
    diskette_files copied = image_files(first.at("velmora-a/disk01.img"));
    EXPECT_EQ(copied.size(), 2u);
    expect_aftermath(&first, {copied});
}

// The second verify of a diskette never ends (its mtype waits); SIGTERM
// comes meanwhile. The first file is on the image and in the log, so the
// report counts it, and names the second as not copied.
TEST(e2e_endings, the_report_after_a_signal_during_a_verify_counts_what_the_pass_copied) {
    fault_run run;
    write_file(run.at("velmora.def"), "DRIVE a\nTRACK on\nVERIFY on\n");
    run.add_source("first.zip", 2000);
    run.add_source("second.zip", 1000);
    fs::create_directory(run.at("bin"));
    fs::path verifying = run.at("verifying");
    std::string real_mtype = mtools_support::on_search_path("mtype");
    write_file(run.at("bin/mtype"),
               "#!/bin/sh\n"
               "echo >> '" + run.at("bin/calls").string() + "'\n"
               "if [ \"$(wc -l < '" + run.at("bin/calls").string() + "')\" -ge 2 ]; then\n"
               "  : > '" + verifying.string() + "'\n"
               "  exec sleep 60\n"
               "fi\n"
               "exec '" + real_mtype + "' \"$@\"\n");
    fs::permissions(run.at("bin/mtype"), fs::perms::owner_all);
    const char* path = std::getenv("PATH");
    run.set("PATH", run.at("bin").string() + ":" + (path ? path : "/usr/bin:/bin"));
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for(&run.p, [&] { return fs::exists(verifying); },
                         "waiting for the second verify", 30000));
    send_signal(&run.p, SIGTERM);
    ASSERT_TRUE(ends_with(&run, 128 + SIGTERM));

    diskette_files copied = image_files(run.at("velmora-a/disk01.img"));
    ASSERT_EQ(copied.size(), 1u);
    std::string kept = copied.begin()->first;
    std::string cut = kept == "first.zip" ? "second.zip" : "first.zip";
    std::string screen = screen_text(&run.p);
    EXPECT_NE(screen.find("velmora: 1 of 2 files copied onto 1 diskette (velmora-a/disk01.img)."),
              std::string::npos)
        << screen_dump(&run.p);
    EXPECT_NE(screen.find(cut + ": not copied yet when the run ended"), std::string::npos)
        << screen_dump(&run.p);
    EXPECT_EQ(screen.find(kept + ": not copied yet"), std::string::npos) << screen_dump(&run.p);
    EXPECT_TRUE(ends_with_lines(screen, {"The run was stopped by SIGTERM.",
                                         "velmora --resume goes on with the 1 file left."}))
        << screen_dump(&run.p);
    expect_aftermath(&run, {copied});
}

// A quit at the Floppy Request of the second diskette: the report says how
// the run goes on.
TEST(e2e_endings, a_quit_report_ends_with_how_the_run_goes_on) {
    fault_run run;
    run.add_source("one.zip", large);
    run.add_source("two.zip", 900000);  // the second diskette's
    run.start();
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_logged(&run, 1));
    ASSERT_TRUE(quits(&run));
    std::string screen = screen_text(&run.p);
    EXPECT_TRUE(ends_with_lines(screen, {"  two.zip: not copied yet when the run ended",
                                         "velmora --resume goes on with the 1 file left."}))
        << screen_dump(&run.p);
}

}  // namespace
