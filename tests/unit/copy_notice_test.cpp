/*
 * Checks the texts a run shows its user, built from plain data without a window or a drive:
 * two-line notices, the line asking for the next diskette, and the closing report. Small helpers
 * make the outcomes and list reports that the notice functions turn into two lines and a weight,
 * and notice_gives_way decides between two notices by that weight. The report tests fill a
 * run_report through the report_ calls or its fields, and report_text then renders it with the
 * file tables. The notice tables are built before main runs, so the functions that make notices
 * must work without any set-up.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <csignal>

#include "driver/copy_notice.h"
#include "driver/copy_window.h"
#include "driver/run_report.h"
#include "support/case_names.h"

namespace {

// One failed copy of the k-th chosen file, with the words its command said.
copy_outcome failed(const std::string& words, bool of_the_file, int count = 1,
                    int file_failures = -1) {
    // Starts from zeroes and fills slot 1 alone, so a count of 255 is a number only: the other
    // failures carry no words and no result.
    copy_outcome outcome{};
    outcome.failed = count;
    // A count given outright wins; -1 means all or none, following of_the_file. With count 255 and
    // file_failures 120, the notice says 120 are left out and 255 - 120 = 135 wait for the next
    // diskette.
    outcome.file_failures = file_failures >= 0 ? file_failures : (of_the_file ? count : 0);
    outcome.first_failed = 1;
    outcome.message[1] = words;
    // The result follows of_the_file even where both kinds are counted, so in the mixed row the
    // first failure is one of the diskette.
    outcome.result[1] = of_the_file ? copy_file_failed : copy_diskette_failed;
    return outcome;
}

// Sets the counts and leaves the lists of names and reasons empty, as the notices tell only
// numbers. These are the files dropped when the list was made; notice_left_out gets the later ones
// as further arguments and adds them. passed(0, 2, 0) with 3 more too large reads "5 too large".
list_report passed(int32 invalid, int32 large, int32 over, bool unreadable = false) {
    list_report report{};
    report.invalid_names = invalid;
    report.too_large = large;
    report.over_limit = over;
    report.unreadable = unreadable;
    return report;
}

// The notice is made while the table is built, so a row holds the finished text and the test only
// compares.
struct notice_case {
    const char* name;
    copy_notice notice;
    const char* line1;  // exactly, or null where only the width matters
    const char* line2;
};

// At 63 characters this is too long for a row, so the notices must shorten it, as in ".../of
// somebody/velmora-a/disk01.img". It stands before the tables because globals of one file are set
// up in the order written, and the rows below read it.
const std::string long_path = "/media/a very long mount point/of somebody/velmora-a/disk01.img";

// The longest texts each notice can take: names of 12 characters, DOS words
// as the interpreter says them, counts of several digits, reasons with
// long paths.
const notice_case notice_cases[] = {
    {"verify error", notice_failed_copies(failed("Verify error", false), "ABCDEFGH.ZIP"),
     "Verify error - ABCDEFGH.ZIP", "ABCDEFGH.ZIP waits for the next diskette."},
    {"write protect, name too long to join",
     notice_failed_copies(failed("Write protect error writing drive A", false), "ABCDEFGH.ZIP"),
     "Write protect error writing drive A", "ABCDEFGH.ZIP waits for the next diskette."},
    {"a vanished file", notice_failed_copies(failed("File not found - sub/ABCDEFGH.ZIP", true),
                                             "ABCDEFGH.ZIP"),
     "File not found - sub/ABCDEFGH.ZIP", "ABCDEFGH.ZIP is left out of this run."},
    {"onto itself", notice_failed_copies(failed("File cannot be copied onto itself", true),
                                         "ABCDEFGH.ZIP"),
     "File cannot be copied onto itself", "ABCDEFGH.ZIP is left out of this run."},
    {"many, both kinds", notice_failed_copies(failed("Insufficient disk space", false, 255, 120),
                                              "ABCDEFGH.ZIP"),
     nullptr, "135 wait for the next diskette, 120 left out."},
    {"many of the diskette", notice_failed_copies(failed("Insufficient disk space", false, 255),
                                                  "ABCDEFGH.ZIP"),
     nullptr, "255 files wait for the next diskette."},
    {"many of the files", notice_failed_copies(failed("File changed - X", true, 255), "X"),
     nullptr, "255 files are left out of this run."},
    {"not ready, long reason",
     notice_not_ready('B', true, "cannot open " + long_path + ": Permission denied", long_path),
     "Not ready reading drive B", nullptr},
    {"not ready, short reason",
     notice_not_ready('A', true, "cannot open " + long_path + ": No medium", long_path),
     "Not ready reading drive A", "cannot open disk01.img: No medium"},
    {"mtools missing",
     notice_not_ready('A', true,
                      "cannot create " + long_path + ": mtools is not installed (mformat not found)",
                      long_path),
     "Not ready reading drive A", "mtools is not installed (mformat not found)"},
    {"a wrong setting",
     notice_not_ready('A', false, "VELMORA_FORMAT is \"1.44\"; it must be 360, 720, 1200, 1440 or 2880",
                      ""),
     "Invalid drive specification", nullptr},
    {"log", notice_log_failed("it is a symbolic link"), "The log velmora.out cannot be written.",
     nullptr},
    {"scratch", notice_scratch_failed("cannot write velmora.bb: Is a directory"), nullptr, nullptr},
    {"left out, all kinds", notice_left_out(passed(30000, 20000, 10000), 255, 255), nullptr,
     "The report at the end names them."},
    {"left out, one", notice_left_out(passed(1, 0, 0), 0, 0), "1 file will not be copied:",
     "1 bad name"},
    // Too large when the list was made, or for the drive's format: both
    // are too large, and every file left out is counted.
    {"left out, too large and past the 255th", notice_left_out(passed(0, 0, 6), 0, 1),
     "7 files will not be copied:", "1 too large, 6 past the 255th"},
    {"left out, too large both ways", notice_left_out(passed(0, 2, 0), 0, 3),
     "5 files will not be copied:", "5 too large"},
    {"left out, a DOS device name", notice_left_out(passed(0, 0, 0), 1, 0),
     "1 file will not be copied:", "1 DOS device name"},
    {"an unreadable directory", notice_left_out(passed(0, 0, 0, true), 0, 0), nullptr, nullptr},
    {"left out, and an unreadable directory", notice_left_out(passed(2, 0, 0, true), 0, 0),
     "2 files will not be copied:", nullptr},
    {"nothing fits, one", notice_nothing_fits(1), nullptr,
     "Insert a larger diskette, or press Q to quit."},
    {"nothing fits, many", notice_nothing_fits(255), nullptr, nullptr},
    {"delete warning", notice_delete_warning('B', ""),
     "Files on the diskette in B: will be deleted.", "Q quits now and deletes nothing."},
    {"delete warning, a directory drive", notice_delete_warning('A', "/home/x/games"),
     "Files in /home/x/games", "will be deleted. Q quits now, deleting none."},
    {"delete warning, the root directory", notice_delete_warning('A', "/"), "Files in /",
     nullptr},
    {"delete warning, a long directory", notice_delete_warning('A', long_path),
     "Files in .../of somebody/velmora-a/disk01.img", nullptr},
    {"delete warning, a long last part",
     notice_delete_warning('A', "/srv/" + std::string(60, 'x') + "y"),
     "Files in ...xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxy", nullptr},
    {"delete warning, a long directory of letters of two bytes",
     notice_delete_warning('A', "/home/" + std::string(40, 'x') + "/d\u00e9j\u00e0"),
     "Files in .../d\u00e9j\u00e0", nullptr},
    {"erase warning", notice_erase_warning(), "Sources will be erased once their copies",
     "are read back. Q quits and erases nothing."},
    {"an image refused, its reason beside its name",
     notice_images_refused("velmora-a/disk01.img", "it is a FIFO", 1, "velmora-a/disk02.img"),
     "disk01 was passed over: it is a FIFO.", "This pass takes disk02."},
    {"an image refused, its reason on a row of its own",
     notice_images_refused("velmora-a/disk04.img", "it is 720 KB, not the set's 1440 KB", 1,
                           "velmora-a/disk05.img"),
     "disk04 was passed over:", "It is 720 KB, not the set's 1440 KB."},
    {"an image refused, its reason too long for a row",
     notice_images_refused("velmora-a/disk04.img", "it cannot be used: " + long_path + " is short",
                           1, "velmora-a/disk05.img"),
     "disk04 was passed over.", "This pass takes disk05; the report says why."},
    {"images refused", notice_images_refused("velmora-a/disk01.img", "it is a FIFO", 3,
                                             "velmora-a/disk04.img"),
     "3 images of the set were passed over.", "This pass takes disk04; the report says why."},
    {"an image that holds files", notice_diskette_holds('A', 3, 1, "velmora-a/disk01.img"),
     "disk01.img holds 3 files and 1 directory.", "Any other key deletes them; Q keeps them."},
    {"a directory drive that holds one file", notice_directory_holds("/home/x/games", 1),
     "/home/x/games holds 1 file.", "Any other key deletes them; Q keeps them."},
    {"a directory drive of a long name that holds many", notice_directory_holds(long_path, 255),
     ".../velmora-a/disk01.img holds 255 files.", nullptr},
    {"only directories", notice_diskette_holds('A', 0, 2, "disk.img"),
     "disk.img holds 2 directories.", nullptr},
    {"an image of a long name that holds many", notice_diskette_holds('A', 65535, 65535, long_path),
     "The diskette in A: holds files.", nullptr},
    {"images the catalogue lists, passed over",
     notice_catalogued_passed("velmora-a/disk01.img", "velmora-a/disk01.img",
                              "velmora-a/disk02.img"),
     "disk01 holds files velmora.cat lists;", "D keeps it; this run starts at disk02."},
    {"many images the catalogue lists",
     notice_catalogued_passed("a/disk01.img", "a/disk11.img", "a/disk12.img"),
     "disk01-disk11 hold files velmora.cat lists;", "D keeps them; this run starts at disk12."},
    {"many images the catalogue lists, of long names",
     notice_catalogued_passed("a/floppy0000001.img", "a/floppy0000011.img", "a/floppy0000012.img"),
     "Images with files velmora.cat lists are kept;", "D keeps them; this run starts at the next."},
    {"a directory diskette the catalogue lists", notice_catalogued_kept('A', 1, ""),
     "Drive A: holds 1 file velmora.cat lists.", "D keeps them; insert another, or Q quits."},
    {"an image of a long name the catalogue lists", notice_catalogued_kept('B', 255, long_path),
     "disk01.img holds 255 files velmora.cat lists.", nullptr},
    {"files not deleted", notice_not_deleted("cannot open " + long_path + ": Permission denied",
                                             long_path),
     "The files on the diskette were not deleted.", nullptr},
    {"no label on a directory", notice_no_label('A'), "Drive A: is a directory: it takes no label.",
     "Its diskettes are not labelled."},
    {"label failed", notice_label_failed("cannot label " + long_path + ": x", long_path),
     "No volume label could be written.", nullptr},
};

// Width is tested on every row, the text only where the row gives one. A new notice belongs in the
// table with the longest names and counts it can take, since a short example would pass the width
// test without proving much.
TEST(copy_notice, every_line_fits_the_floppy_request_and_says_what_happened) {
    for (const auto& c : notice_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.notice.empty());
        EXPECT_LE(c.notice.line1.size(), notice_short_width) << c.notice.line1;
        EXPECT_LE(c.notice.line2.size(), notice_short_width) << c.notice.line2;
        // Both lines are always used: a notice with an empty second line fails here even if its
        // row leaves that line open.
        EXPECT_FALSE(c.notice.line2.empty());
        if (c.line1) {
            EXPECT_EQ(c.notice.line1, c.line1);
        }
        // Where a reason repeats the path given beside it, only the last part is kept: "cannot
        // open " and the long path and ": No medium" becomes "cannot open disk01.img: No medium".
        // With the longer ": Permission denied" the row leaves the wording open.
        if (c.line2) {
            EXPECT_EQ(c.notice.line2, c.line2);
        }
    }
}

// Walks down from the heaviest notice to the lightest, each strictly above the next. Equal weights
// would let the newer one through, so a tie here would hide the more pressing notice. The table
// further down covers the kinds that do share a weight.
TEST(copy_notice, what_asks_the_user_weighs_most) {
    EXPECT_GT(notice_delete_warning('A', "").weight, notice_nothing_fits(1).weight);
    EXPECT_GT(notice_nothing_fits(1).weight, notice_not_ready('A', true, "x", "").weight);
    EXPECT_GT(notice_not_ready('A', true, "x", "").weight,
              notice_failed_copies(failed("Verify error", false), "A").weight);
    EXPECT_GT(notice_failed_copies(failed("Verify error", false), "A").weight,
              notice_log_failed("x").weight);
    EXPECT_GT(notice_log_failed("x").weight, notice_left_out(passed(1, 0, 0), 0, 0).weight);
    // At the first Floppy Request the count of what will not be copied
    // stands over the images passed over.
    EXPECT_GT(notice_left_out(passed(1, 0, 0), 0, 0).weight,
              notice_images_passed("a/disk01.img", "a/disk02.img", "a/disk03.img").weight);
}

// --- which notice is shown where several apply ----------------------------------

// Every kind of notice, as its own function makes it.
struct notice_kind {
    const char* name;
    copy_notice notice;
};

// The order here is also the order of the rows and columns of shown_after, from light to heavy. A
// new kind goes next to those of its own weight, and needs a row and a column at the same place
// there.
const notice_kind notice_kinds[] = {
    {"none", copy_notice{}},
    {"images_passed", notice_images_passed("a/disk01.img", "a/disk02.img", "a/disk03.img")},
    {"images_refused", notice_images_refused("a/disk01.img", "a link", 1, "a/disk02.img")},
    {"unreadable_directory", notice_left_out(passed(0, 0, 0, true), 0, 0)},
    {"grouped", notice_grouped(57, 57, "")},
    {"left_out", notice_left_out(passed(1, 0, 0), 0, 0)},
    {"log_failed", notice_log_failed("it is a directory")},
    {"catalogue_failed", notice_catalogue_failed("it is a directory")},
    {"scratch_failed", notice_scratch_failed("cannot write velmora.bb: Is a directory")},
    {"replaced", notice_replaced({"A.ZIP replaced an older A.ZIP of 7000 bytes"})},
    {"no_label", notice_no_label('A')},
    {"label_failed", notice_label_failed("mlabel failed", "")},
    {"diskette_failure", notice_failed_copies(failed("Verify error", false), "A.ZIP")},
    {"file_failure", notice_failed_copies(failed("File changed - A.ZIP", true), "A.ZIP")},
    {"not_ready", notice_not_ready('A', true, "No medium", "")},
    {"invalid_drive", notice_not_ready('A', false, "VELMORA_FORMAT is \"1\"", "")},
    {"nothing_copied", notice_nothing_copied(12)},
    {"not_deleted", notice_not_deleted("mdel failed", "")},
    {"nothing_fits", notice_nothing_fits(2)},
    {"no_match", notice_no_match()},
    {"delete_warning", notice_delete_warning('A', "")},
    {"diskette_holds", notice_diskette_holds('A', 3, 1, "a/disk01.img")},
};
// Taken from the table, so a row too many in shown_after does not compile. A row too few does, and
// leaves a null pointer at the end.
constexpr int kind_count = sizeof notice_kinds / sizeof notice_kinds[0];

// Row: the notice shown; column: the one that comes next, in the order of
// notice_kinds. N: the next one is shown; -: the one shown stays. A notice
// that asks something of the user is never hidden, nor one that warns of
// files to be deleted; of two alike, the newer is told. The grouping's
// count gives way to the files left out; the run then tells it at a
// Floppy Request of its own, as it tells each warning.
const char* const shown_after[kind_count] = {
    // none; images passed, refused, unreadable directory; grouped; left out; log,
    // catalogue, scratch, replaced, no label, label failed; diskette, file
    // failure; not ready, invalid drive, nothing copied, not deleted;
    // nothing fits, no match; delete warning, diskette holds
    "-NNNNNNNNNNNNNNNNNNNNN",  // none
    "-NNNNNNNNNNNNNNNNNNNNN",  // images passed
    "-NNNNNNNNNNNNNNNNNNNNN",  // images refused
    "-NNNNNNNNNNNNNNNNNNNNN",  // unreadable directory
    "----NNNNNNNNNNNNNNNNNN",  // grouped
    "-----NNNNNNNNNNNNNNNNN",  // left out
    "------NNNNNNNNNNNNNNNN",  // log failed
    "------NNNNNNNNNNNNNNNN",  // catalogue failed
    "------NNNNNNNNNNNNNNNN",  // scratch failed
    "------NNNNNNNNNNNNNNNN",  // replaced
    "------NNNNNNNNNNNNNNNN",  // no label
    "------NNNNNNNNNNNNNNNN",  // label failed
    "------------NNNNNNNNNN",  // diskette failure
    "------------NNNNNNNNNN",  // file failure
    "--------------NNNNNNNN",  // not ready
    "--------------NNNNNNNN",  // invalid drive
    "--------------NNNNNNNN",  // nothing copied
    "--------------NNNNNNNN",  // not deleted
    "------------------NNNN",  // nothing fits
    "------------------NNNN",  // no match
    "--------------------NN",  // delete warning
    "--------------------NN",  // diskette holds
};

// The parameter is an index, not a notice, because it picks a row from both tables at once.
class notice_weight_test : public ::testing::TestWithParam<int> {};

// Each row changes from - to N at the first kind of its own weight. left_out is kind 5 and alone
// in its weight, so its row has five dashes: grouped, kind 4, does not cover it, while log_failed,
// kind 6, does. log_failed, catalogue_failed and the four after them share a weight, so each gives
// way to any other of the group and to its own like. Column 0 is - throughout: an empty notice
// replaces nothing, not even another empty one.
TEST_P(notice_weight_test, the_weightier_or_the_newer_notice_is_shown) {
    const notice_kind& shown = notice_kinds[GetParam()];
    // ASSERT, because the loop reads kind_count characters: a row that is too short would be read
    // past its end.
    ASSERT_EQ(std::strlen(shown_after[GetParam()]), static_cast<size_t>(kind_count));
    for (int n = 0; n < kind_count; ++n) {
        const notice_kind& next = notice_kinds[n];
        bool next_shown = shown_after[GetParam()][n] == 'N';
        // The notice on show comes first and the newcomer second. Swapping them would turn the
        // answer round wherever the weights differ.
        EXPECT_EQ(notice_gives_way(shown.notice, next.notice), next_shown)
            << (next_shown ? "not shown: " : "shown over it: ") << next.name;
    }
}

// GoogleTest takes only letters, digits and underscores in these names and wants each one once,
// which is why the kinds are written with underscores.
INSTANTIATE_TEST_SUITE_P(shown, notice_weight_test, ::testing::Range(0, kind_count),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(notice_kinds[info.param].name);
                         });

// --- the report at the end of a run ---------------------------------------------

struct report_tables {
    FILE_INFO filelist[table_size] = {};
    FILE_ORIGIN file_origin[table_size] = {};
    // Maps a position in the list, counted from 1, to a row of filelist and file_origin; 0 means
    // the file at that position is done with.
    int16 file_index[table_size] = {};
};

TEST(run_report, one_line_when_all_went_well) {
    report_tables t;
    run_report report{};
    // The first line adds up the passes: 3 + 0 + 2 = 5 files. Only the two passes that copied
    // something count as diskettes, and the range runs from the first of them to the last, so
    // disk02 is not mentioned.
    report_diskette(&report, 3, "velmora-a/disk01.img");
    report_diskette(&report, 0, "velmora-a/disk02.img");  // an empty pass is no diskette
    report_diskette(&report, 2, "velmora-a/disk03.img");
    EXPECT_EQ(report_text(report, t.file_index, t.filelist, t.file_origin, 0),
              "velmora: 5 files copied onto 2 diskettes (velmora-a/disk01.img to "
              "velmora-a/disk03.img).\n");
    // A report nothing was entered in reads as a run without a match, not as "0 files copied".
    run_report none{};
    EXPECT_EQ(report_text(none, t.file_index, t.filelist, t.file_origin, 0),
              "velmora: no file matched the specs.\n");
}

// The 4 in "1 of 4" is 1 file copied, 1 passed over when the list was made, 1 left out later and 1
// still waiting. The three not copied are named in that order, whatever the order of the calls.
TEST(run_report, names_every_file_not_copied_with_why_and_shows_no_raw_byte) {
    report_tables t;
    // Row 2 is the one file_index[2] points to. Its directory is kept apart from its name, and the
    // report joins them as sub/LEFT.ZIP.
    std::strcpy(t.filelist[2].filename, "LEFT.ZIP");
    std::strcpy(t.file_origin[2].directory, "sub");
    t.file_index[1] = 0;  // copied
    t.file_index[2] = 2;  // still waiting
    list_report list{};
    list.invalid_names = 1;
    // A control byte is shown in caret form, 0x1b as ^[ and 0x07 as ^G, so that a file name cannot
    // steer the terminal. A \x escape takes in every hex digit that follows; here it ends because
    // ] and n are none.
    list.passed_names = {"long\x1b]0;owned\x07name.zip"};
    // Goes with passed_names entry by entry, so the two lists must have the same length.
    list.passed_reasons = {"no 8.3 name"};
    run_report report{};
    report_passed_over(&report, list);
    report_diskette(&report, 1, "/media/floppy");
    report_left_out(&report, "NUL", "its copy failed: Invalid filename - NUL");
    report_note(&report, "The log velmora.out could not be written: it is a symbolic link");
    // The same note a second time, on purpose: the report must tell it once.
    report_note(&report, "The log velmora.out could not be written: it is a symbolic link");
    // The last argument is the highest position to look at in file_index. With 2, the zero at
    // position 1 is skipped and position 2 is reported as waiting.
    EXPECT_EQ(report_text(report, t.file_index, t.filelist, t.file_origin, 2),
              "velmora: 1 of 4 files copied onto 1 diskette (/media/floppy).\n"
              "Not copied:\n"
              "  long^[]0;owned^Gname.zip: no 8.3 name\n"
              "  NUL: its copy failed: Invalid filename - NUL\n"
              "  sub/LEFT.ZIP: not copied yet when the run ended\n"
              "The log velmora.out could not be written: it is a symbolic link\n");
}

// With "Erase files after copy" the first line says how many sources went,
// and each copied file whose source stayed is named with why.
TEST(run_report, says_how_many_files_were_moved_and_names_the_sources_kept) {
    report_tables t;
    run_report report{};
    // This flag alone brings the "files moved" part into the first line; it is there even when
    // nothing was copied, as the second report shows.
    report.erasing = true;
    report_diskette(&report, 3, "velmora-a/disk01.img");
    report_erasure(&report, "A.ZIP", true, "");
    report_erasure(&report, "sub/B.ZIP", true, "");
    // Of 3 files copied 2 were erased, so the line says 2 moved and the third is named below. The
    // control byte is made visible both in the name and in the reason.
    report_erasure(&report, "C\x1b.ZIP", false, "C\x1b.ZIP changed since it was listed");
    EXPECT_EQ(report_text(report, t.file_index, t.filelist, t.file_origin, 0),
              "velmora: 3 files copied onto 1 diskette (velmora-a/disk01.img); 2 files moved, "
              "their sources erased.\n"
              "Copied, but not erased:\n"
              "  C^[.ZIP: C^[.ZIP changed since it was listed\n");
    run_report nothing{};
    nothing.erasing = true;
    // A file left out counts towards the total, so the line reads "0 of 1 file copied" rather than
    // telling that no file matched.
    report_left_out(&nothing, "HUGE.ZIP", "larger than an empty 720 KB diskette");
    EXPECT_EQ(report_text(nothing, t.file_index, t.filelist, t.file_origin, 0),
              "velmora: 0 of 1 file copied; 0 files moved, their sources erased.\n"
              "Not copied:\n"
              "  HUGE.ZIP: larger than an empty 720 KB diskette\n");
}

// --- what the Floppy Request says of the diskette it asks for ------------------

struct request_line_case {
    const char* name;
    // The number of the diskette asked for. By itself it is not worth a line: with `of` 0 and no
    // label the result is empty.
    int32 number;
    // How many diskettes there will be; 0 leaves the "of" part out.
    int32 of;
    const char* label;
    const char* line;
};

// The largest figures a run can have: numbers that go on across many
// --resume, and a label of a FAT label's eleven characters.
const request_line_case request_line_cases[] = {
    {"of how many", 20, 57, "", "Diskette 20 of 57 is next."},
    {"of how many, with its label", 20, 57, "GAMES 20", "Diskette 20 of 57 is next, label GAMES 20."},
    {"its label alone", 3, 0, "MY GAMES 03", "Diskette 3 is next, label MY GAMES 03."},
    {"long numbers and a long label", 1000, 1255, "ABCDEFGHIJK",
     "Diskette 1000 of 1255, label ABCDEFGHIJK."},
    {"neither", 4, 0, "", ""},
};

void PrintTo(const request_line_case& c, std::ostream* out) {
    *out << c.name;
}

class request_line : public ::testing::TestWithParam<request_line_case> {};

// The longest row shows what gives way. With " is next" in it, "Diskette 1000 of 1255 is next,
// label ABCDEFGHIJK." would take 49 characters; without it the line takes 41, and the label stays
// whole. The shorter rows keep the words.
TEST_P(request_line, fits_the_floppy_request_and_keeps_the_label) {
    const request_line_case& c = GetParam();
    std::string line = request_diskette_line(c.number, c.of, c.label);
    EXPECT_EQ(line, c.line);
    EXPECT_LE(line.size(), notice_short_width);
}

INSTANTIATE_TEST_SUITE_P(diskettes, request_line, ::testing::ValuesIn(request_line_cases),
                         case_named{});

// --- how a run that left files ended ------------------------------------------

struct ending_case {
    const char* name;
    int waiting;  // files not copied yet when the run ended
    // The signal that ended the run, or 0 where none did.
    int signal;
    // Whether the run can be resumed. When false the --resume line is left out, however many files
    // remain.
    bool tracking;
    int32 past_the_255th;
    const char* ending;  // the report's last lines
};

// The files left are those waiting plus those past the 255th: 2 + 300 = 302. A run with nothing
// waiting still offers --resume for a single file past the limit. The signal is told first and
// without regard to tracking, and where neither applies the ending is empty.
const ending_case ending_cases[] = {
    {"quit", 2, 0, true, 0, "velmora --resume goes on with the 2 files left.\n"},
    {"quit with files past the 255th", 2, 0, true, 300,
     "velmora --resume goes on with the 302 files left.\n"},
    {"every listed file placed, files past the 255th", 0, 0, true, 1,
     "velmora --resume goes on with the 1 file left.\n"},
    {"stopped by SIGTERM", 2, SIGTERM, true, 0,
     "The run was stopped by SIGTERM.\nvelmora --resume goes on with the 2 files left.\n"},
    {"stopped by SIGHUP, tracking off", 2, SIGHUP, false, 0,
     "The run was stopped by SIGHUP.\n"},
    {"quit, tracking off", 2, 0, false, 0, ""},
    {"every file placed", 0, 0, true, 0, ""},
};

void PrintTo(const ending_case& c, std::ostream* out) {
    *out << c.name;
}

class report_ending : public ::testing::TestWithParam<ending_case> {};

// Builds the expected text in two parts, what comes before the ending and the ending itself, so
// that the table has to hold only the latter.
TEST_P(report_ending, says_how_the_run_ended_and_how_it_goes_on) {
    const ending_case& c = GetParam();
    FILE_INFO filelist[table_size] = {};
    FILE_ORIGIN file_origin[table_size] = {};
    int16 file_index[table_size] = {};
    std::string waiting;
    // Positions count from 1, and both rows always get a name, A.ZIP and B.ZIP. Only the first
    // c.waiting positions point to their row; the others stay 0 and must not be reported. With
    // waiting 2 the index holds 1 and 2, with waiting 0 it holds 0 and 0.
    for (int p = 1; p <= 2; ++p) {
        std::snprintf(filelist[p].filename, sizeof filelist[p].filename, "%c.ZIP", 'A' + p - 1);
        file_index[p] = static_cast<int16>(p <= c.waiting ? p : 0);
        if (p <= c.waiting)
            waiting += std::string("  ") + filelist[p].filename +
                       ": not copied yet when the run ended\n";
    }
    run_report report{};
    report.stopped_by = c.signal;
    report.tracking = c.tracking;
    // Set directly, since these files never reach the list: they are counted in the first line and
    // the ending, but not named among the files waiting.
    report.past_the_255th = c.past_the_255th;
    report_diskette(&report, 3, "velmora-a/disk01.img");
    std::string text = report_text(report, file_index, filelist, file_origin, 2);
    // What stands before the ending: the first line, and the files waiting.
    std::string head = text.substr(0, text.find('\n') + 1) + (waiting.empty() ? "" : "Not copied:\n");
    // ASSERT, because the substr below throws if it starts past the end of the text. Once this
    // prefix matches, the text is at least that long.
    ASSERT_EQ(text.substr(0, head.size() + waiting.size()), head + waiting) << text;
    // Compares all that remains, so for an empty ending nothing at all may follow the files.
    EXPECT_EQ(text.substr(head.size() + waiting.size()), c.ending);
}

INSTANTIATE_TEST_SUITE_P(endings, report_ending, ::testing::ValuesIn(ending_cases),
                         case_named{});

// A resumed run that placed every file says nothing of going on; the
// files the catalogue lists but their diskettes do not hold are named
// with why.
TEST(run_report, names_the_files_listed_but_not_held_and_ends_without_resume) {
    report_tables t;
    run_report report{};
    report.tracking = true;
    // The number goes into the first line, apart from the files of this run, and earlier_files
    // fills the section below it. They are set by hand here and have to agree.
    report.copied_earlier = 1;
    report.earlier_files = {"A.ZIP: on diskette 1 (velmora-a/disk01.img), copied 2026-12-20"};
    // A file listed but not held has a section of its own and changes no count: the first line
    // still speaks of 1 file now and 1 earlier, not of 1 out of 2.
    report.listed_not_held = {"B.ZIP: velmora-a/disk02.img is not there"};
    report_diskette(&report, 1, "velmora-a/disk03.img");
    EXPECT_EQ(report_text(report, t.file_index, t.filelist, t.file_origin, 0),
              "velmora: 1 file copied onto 1 diskette (velmora-a/disk03.img), and 1 file by the "
              "earlier run.\n"
              "Copied earlier:\n"
              "  A.ZIP: on diskette 1 (velmora-a/disk01.img), copied 2026-12-20\n"
              "Listed in velmora.cat, but not on their diskettes:\n"
              "  B.ZIP: velmora-a/disk02.img is not there\n");
}

}  // namespace
