// Two runs on one drive at once, and image sets whose entries the program
// did not make, end to end: each run's files go onto diskettes of its own,
// neither run's copy replaces or publishes the other's, an image set entry
// that is a FIFO or a link is passed over without a hang and without a
// write through it, and a copy that replaces a file on a drive the user
// named says so, while a directory drive is one run's for the pass and
// never loses a file to a copy. After each run the sources are as they were, every log
// line names a file that is on its diskette with the same bytes, nothing
// outside the run's drive has changed, and the user has been told.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "e2e/faults_support.h"
#include "e2e/harness.h"
#include "e2e/mtools_support.h"

namespace {

namespace fs = std::filesystem;
using namespace faults;
using mtools_support::format_image;
using mtools_support::put_on_image;
using mtools_support::mtools_installed;

// An mcopy that takes its time, first on PATH: the moment in which two
// runs overlap is made wide enough that the second run meets the first in
// the middle of its copies, on a loaded machine too.
struct slow_mcopy {
    work_directory bin;

    explicit slow_mcopy(const char* seconds) {
        std::string real = mtools_support::on_search_path("mcopy");
        fs::path wrapper = bin.path / "mcopy";
        write_file(wrapper, std::string("#!/bin/sh\nsleep ") + seconds + "\nexec " + real +
                                " \"$@\"\n");
        fs::permissions(wrapper, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    }
    std::string search_path() const {
        const char* path = std::getenv("PATH");
        return bin.path.string() + ":" + (path ? path : "/usr/bin:/bin");
    }
};

// An mcopy, first on PATH, that tells its process number and then waits
// for the test's word before it becomes the real mcopy: a run can be
// killed while its mcopy is started and has not written yet. The waits
// between looks hold no descriptor of the medium.
struct waiting_mcopy {
    work_directory bin;
    fs::path started = bin.path / "started", go = bin.path / "go";

    waiting_mcopy() {
        std::string real = mtools_support::on_search_path("mcopy");
        fs::path wrapper = bin.path / "mcopy";
        write_file(wrapper, "#!/bin/sh\necho $$ > " + started.string() + ".new\nmv " +
                                started.string() + ".new " + started.string() +
                                "\nwhile [ ! -e " + go.string() + " ]; do sleep 0.05 3<&-; done\n"
                                "exec " + real + " \"$@\"\n");
        fs::permissions(wrapper, fs::perms::owner_all);
    }
    ~waiting_mcopy() {
        // A child that outlived its run must not outlive the test.
        pid_t pid = pid_started();
        write_file(go, "");
        if (pid > 0 && alive(pid))
            kill(pid, SIGKILL);
    }
    std::string search_path() const {
        const char* path = std::getenv("PATH");
        return bin.path.string() + ":" + (path ? path : "/usr/bin:/bin");
    }
    pid_t pid_started() const {
        return fs::exists(started) ? static_cast<pid_t>(std::atoi(read_file(started).c_str())) : -1;
    }
    // A zombie waiting for its new parent to reap it has ended too.
    static bool alive(pid_t pid) {
        std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
        size_t state = stat.rfind(')');
        return !stat.empty() && state != std::string::npos && stat.size() > state + 2 &&
               stat[state + 2] != 'Z';
    }
    static ::testing::AssertionResult ends_within(pid_t pid, int timeout_ms) {
        for (int waited = 0; alive(pid); waited += 20) {
            if (waited >= timeout_ms)
                return ::testing::AssertionFailure()
                       << "process " << pid << " still runs after " << timeout_ms << " ms";
            usleep(20000);
        }
        return ::testing::AssertionSuccess();
    }
};

// One of two runs onto a drive outside both work directories: tracking and
// verification on, straight to the copy.
void prepare(fault_run* run, const std::string& drive, const std::string& first,
             const std::string& second) {
    write_file(run->at("velmora.def"), "DRIVE a\nTRACK on\nVERIFY on\n");
    run->add_source(first, 300000);
    run->add_source(second, 300000);
    run->set("VELMORA_DRIVE_A", drive);
}

// The second run starts while the first fills disk01 of the set, slowly:
// it passes that image over with the reason, takes disk02, and neither
// run's files land on the other's image.
TEST(e2e_shared_drive, two_runs_onto_one_image_set_fill_an_image_each) {
    SKIP_WITHOUT_MTOOLS();
    work_directory shared;
    slow_mcopy slow("2");
    std::string set = (shared.path / "disk%02d.img").string();
    fault_run first, second;
    prepare(&first, set, "alpha1.zip", "alpha2.zip");
    prepare(&second, set, "beta1.zip", "beta2.zip");
    first.set("PATH", slow.search_path());
    second.set("PATH", slow.search_path());

    first.start();
    ASSERT_TRUE(wait_for_request(&first));
    send_key(&first.p, key::enter);
    fs::path disk01 = shared.path / "disk01.img", disk02 = shared.path / "disk02.img";
    ASSERT_TRUE(wait_for(&first.p, [&] { return fs::exists(disk01); }, "disk01 being filled"));
    second.start();
    ASSERT_TRUE(wait_for_notice(&second, "disk01 was passed over: another run fills it."));
    EXPECT_TRUE(wait_for_text_at(&second.p, notice_row + 3, text_col, "This pass takes disk02."));
    send_key(&second.p, key::enter);

    ASSERT_TRUE(ends_with(&first, 0));
    ASSERT_TRUE(ends_with(&second, 0));
    EXPECT_TRUE(report_says(&first, "velmora: 2 files copied onto 1 diskette (" +
                                        disk01.string() + ")."));
    EXPECT_TRUE(report_says(&second, "velmora: 2 files copied onto 1 diskette (" +
                                         disk02.string() + ")."));
    EXPECT_TRUE(report_says(&second, disk01.string() + " was passed over: another run fills it"));
    EXPECT_EQ(joined(entries_of(shared.path)), "disk01.img, disk02.img");
    diskette_files on_first = image_files(disk01), on_second = image_files(disk02);
    EXPECT_EQ(on_first.size(), 2u);
    EXPECT_EQ(on_second.size(), 2u);
    expect_aftermath(&first, {on_first});
    expect_aftermath(&second, {on_second});
}

// The first run, which moves its files (E), has its copy of BIG.ZIP held
// half-written when a second run from another directory comes to the
// same directory drive: the drive is the first run's for the pass, so the
// second is told it is not ready and writes nothing. Once the first run
// has moved BIG.ZIP there, the drive holds the only copy of it: the
// second run's BIG.ZIP does not replace it but waits for the next
// diskette, unlogged.
TEST(e2e_shared_drive, two_runs_onto_one_directory_drive_take_it_in_turn_and_replace_nothing) {
    work_directory shared;
    fs::path floppy = shared.path / "floppy";
    fs::create_directory(floppy);
    fault_run first, second;
    write_file(first.at("velmora.def"), "DRIVE a\nTRACK on\nERASE on\n");
    write_file(second.at("velmora.def"), "DRIVE a\nTRACK on\nVERIFY on\n");
    first.add_source("BIG.ZIP", 300000);
    second.seed = 7;
    second.add_source("BIG.ZIP", 300000);
    first.set("VELMORA_DRIVE_A", floppy.string());
    second.set("VELMORA_DRIVE_A", floppy.string());
    const std::string moved = bytes_of(first.sources[0]);

    faults::read_hold hold;
    std::string why;
    if (!hold.start(first.at("BIG.ZIP"), &why))
        GTEST_SKIP() << "holding a copy in the middle needs fanotify: " << why;
    first.start();
    ASSERT_TRUE(wait_for_request(&first));
    send_key(&first.p, key::enter);
    ASSERT_TRUE(hold.next_read(false));
    ASSERT_TRUE(hold.next_read(true));
    std::vector<std::string> under_way = entries_of(floppy);
    ASSERT_EQ(under_way.size(), 1u) << "the first run's copy under its temporary name";

    second.start();
    ASSERT_TRUE(wait_for_request(&second));
    send_key(&second.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&second, "Not ready reading drive A"));
    EXPECT_TRUE(wait_for_text_at(&second.p, notice_row + 3, text_col,
                                 "floppy is in use by another run"));
    EXPECT_EQ(joined(entries_of(floppy)), under_way[0]) << "the second run wrote to the drive";

    hold.release();
    ASSERT_TRUE(ends_with(&first, 0));
    EXPECT_TRUE(report_says(&first, "velmora: 1 file copied onto 1 diskette (" +
                                        floppy.string() + "); 1 file moved"));
    EXPECT_FALSE(fs::exists(first.at("BIG.ZIP"))) << "moved onto the drive";
    ASSERT_EQ(joined(entries_of(floppy)), "BIG.ZIP");

    send_key(&second.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&second, "Duplicate file name - BIG.ZIP"));
    EXPECT_TRUE(wait_for_text_at(&second.p, notice_row + 3, text_col,
                                 "BIG.ZIP waits for the next diskette."));
    ASSERT_TRUE(quits(&second));
    EXPECT_TRUE(report_says(&second, "velmora: 0 of 1 file copied."));
    EXPECT_TRUE(report_says(&second, "holds a BIG.ZIP that this run did not put there"));
    EXPECT_EQ(joined(entries_of(floppy)), "BIG.ZIP") << "a temporary file was left";
    EXPECT_TRUE(read_file(floppy / "BIG.ZIP") == moved) << "the moved file was replaced";
    expect_aftermath(&second, {});
}

// A run killed (SIGKILL, which it cannot catch) while its mcopy is about
// to write takes the mcopy with it: nothing writes to the image after the
// run, no log line is missing for a file on it, and the next run takes
// the image, with no word of another run filling it.
TEST(e2e_shared_drive, a_killed_run_leaves_no_mtools_program_behind) {
    SKIP_WITHOUT_MTOOLS();
    waiting_mcopy waiting;
    fault_run run;
    run.add_source("alpha.zip", 1000);
    run.add_source("beta.zip", 3000);
    program_options plain = run.options;
    run.set("PATH", waiting.search_path());
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for(&run.p, [&] { return waiting.pid_started() > 0; }, "mcopy started"));
    pid_t mcopy = waiting.pid_started();
    send_signal(&run.p, SIGKILL);
    exit_result result;
    ASSERT_TRUE(wait_for_exit(&run.p, &result));
    EXPECT_EQ(result.signal, SIGKILL);
    EXPECT_TRUE(waiting_mcopy::ends_within(mcopy, 3000)) << "the killed run's mcopy";
    write_file(waiting.go, "");
    fs::path disk01 = run.at("velmora-a/disk01.img");
    ASSERT_TRUE(fs::exists(disk01)) << "the image is made before its first copy";
    EXPECT_TRUE(image_files(disk01).empty()) << "the killed run's mcopy wrote to the image";

    fault_run next;  // in the killed run's directory, without the waiting mcopy
    next.options = plain;
    next.start();
    ASSERT_TRUE(wait_for_request(&next));
    EXPECT_EQ(row_text(&next.p, notice_row).find("passed over"), std::string::npos)
        << screen_dump(&next.p);
    send_key(&next.p, key::enter);
    ASSERT_TRUE(ends_with(&next, 0));
    EXPECT_TRUE(report_says(&next, "velmora: 2 files copied onto 1 diskette (velmora-a/disk01.img)."));
    EXPECT_TRUE(sources_unchanged(run.dir.path, run.sources));
    std::string log = run.log_text();
    EXPECT_TRUE(copies_are_whole_and_logged(run.sources, {image_files(disk01)}, &log));
    expect_terminal_given_back(&next.p);
}

// A FIFO, a link to an image outside the set and a directory stand where
// the first images would be. None of them is opened for writing or waited
// on; each is passed over with why, at the first Floppy Request and in
// the report, and the files go onto the first image the run makes itself.
TEST(e2e_shared_drive, a_fifo_a_link_and_a_directory_in_the_image_set_are_passed_over) {
    SKIP_WITHOUT_MTOOLS();
    work_directory elsewhere;
    fs::path outside = elsewhere.path / "outside.img";
    ASSERT_TRUE(format_image(outside, 1440));
    stamps outside_before = stamps_below(elsewhere.path);
    fault_run run;
    run.add_source("alpha.zip", 1000);
    run.add_source("beta.zip", 3000);
    fs::create_directory(run.at("velmora-a"));
    ASSERT_EQ(mkfifo(run.at("velmora-a/disk01.img").c_str(), 0644), 0) << std::strerror(errno);
    fs::create_symlink(outside, run.at("velmora-a/disk02.img"));
    fs::create_directory(run.at("velmora-a/disk03.img"));
    run.start();
    ASSERT_TRUE(wait_for_notice(&run, "3 images of the set were passed over."));
    EXPECT_TRUE(wait_for_text_at(&run.p, notice_row + 3, text_col,
                                 "This pass takes disk04; the report says why."));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    EXPECT_TRUE(report_says(&run, "velmora: 2 files copied onto 1 diskette (velmora-a/disk04.img)."));
    EXPECT_TRUE(report_says(&run, "velmora-a/disk01.img was passed over: it is a FIFO"));
    EXPECT_TRUE(report_says(&run, "velmora-a/disk02.img was passed over: it is a symbolic link"));
    EXPECT_TRUE(report_says(&run, "velmora-a/disk03.img was passed over: it is a directory"));
    EXPECT_TRUE(same_stamps(outside_before, stamps_below(elsewhere.path)))
        << "the image the link leads to was written";
    EXPECT_TRUE(fs::is_fifo(run.at("velmora-a/disk01.img")));
    EXPECT_TRUE(fs::is_symlink(run.at("velmora-a/disk02.img")));
    expect_aftermath(&run, {image_files(run.at("velmora-a/disk04.img"))});
}

// A 720 KB image beside three 1.44 MB ones of an earlier run: the run's
// plan counts on diskettes of the set's format, so that image is passed
// over, the Floppy Request saying whose format it lacks, and left as it
// is; the files go onto the next image.
TEST(e2e_shared_drive, an_image_of_another_format_is_not_added_to_the_set) {
    SKIP_WITHOUT_MTOOLS();
    fault_run run;
    for (int n = 1; n <= 3; ++n) {
        fs::path image = run.at("velmora-a/disk0" + std::to_string(n) + ".img");
        ASSERT_TRUE(format_image(image, 1440));
        write_file(run.at("EARLIER.TXT"), "an earlier run's");
        ASSERT_TRUE(put_on_image(image, {run.at("EARLIER.TXT")}).ok());
    }
    fs::remove(run.at("EARLIER.TXT"));
    fs::path other = run.at("velmora-a/disk04.img");
    ASSERT_TRUE(format_image(other, 720));
    const std::string other_before = read_file(other);
    run.add_source("alpha.zip", 1000);
    run.start();
    ASSERT_TRUE(wait_for_notice(&run, "disk04 was passed over:"));
    EXPECT_TRUE(wait_for_text_at(&run.p, notice_row + 3, text_col,
                                 "It is 720 KB, not the set's 1440 KB."));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(ends_with(&run, 0));
    EXPECT_TRUE(report_says(&run, "velmora-a/disk04.img was passed over: it is 720 KB, not the "
                                  "set's 1440 KB"));
    EXPECT_TRUE(report_says(&run, "velmora: 1 file copied onto 1 diskette (velmora-a/disk05.img)."));
    EXPECT_TRUE(read_file(other) == other_before) << "the 720 KB image was written";
    expect_aftermath(&run, {image_files(run.at("velmora-a/disk05.img"))});
}

// Named as the drive, an image is written as DOS COPY writes a diskette:
// a file of the same name that was on it is replaced. The next Floppy
// Request and the report say which, and how large it was.
TEST(e2e_shared_drive, a_copy_onto_a_named_image_tells_of_the_file_it_replaced) {
    SKIP_WITHOUT_MTOOLS();
    fault_run run;
    ASSERT_TRUE(format_image(run.at("disk.img"), 1440));
    fs::create_directory(run.at("older"));
    write_file(run.at("older/A.ZIP"), known_bytes(7000, 99));
    ASSERT_TRUE(put_on_image(run.at("disk.img"), {run.at("older/A.ZIP")}).ok());
    run.add_source("A.ZIP", 5000);
    run.add_source("BIG1.ZIP", large);
    run.add_source("BIG2.ZIP", large);
    run.set("VELMORA_DRIVE_A", "disk.img");
    run.start();
    ASSERT_TRUE(wait_for_request(&run));
    send_key(&run.p, key::enter);
    ASSERT_TRUE(wait_for_notice(&run, "A.ZIP replaced an older A.ZIP of 7000 bytes."));
    EXPECT_TRUE(wait_for_text_at(&run.p, notice_row + 3, text_col,
                                 "The older file is gone, as with DOS COPY."));
    ASSERT_TRUE(quits(&run));
    EXPECT_TRUE(report_says(&run, "A.ZIP replaced an older A.ZIP of 7000 bytes"));
    diskette_files files = image_files(run.at("disk.img"));
    EXPECT_EQ(files.size(), 2u);
    expect_aftermath(&run, {files});
}

}  // namespace
