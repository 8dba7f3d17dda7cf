/*
 * Checks the text form of a catalogue from its smallest part upwards: single fields, one line, a
 * whole text, then the file velmora.cat on disk, with UTC times, clear records and the name
 * columns beside them. Most tests start from sample_line, turn it into text with catalogue_text,
 * parse that again and compare the two with same. Refusals are tested by spoiling one thing in a
 * text that is otherwise accepted. The tests on disk work in a temp_dir and rely on it being the
 * current directory, since catalogue_read and catalogue_open are given no path.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "driver/catalogue.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// One text and the escaped form it must have in a catalogue; the pair is checked in both
// directions.
struct field_case {
    const char* name;
    // A std::string and not a char pointer, so that a text can hold a NUL: the case for it gives
    // the length 3, without which the text would end after "a".
    std::string text;
    std::string field;
};

// Tab, line end and backslash have short escapes, while other control bytes become \x and two
// lower-case hex digits. High bytes stay only as part of whole UTF-8: \xc3\xa4 is kept, but \xe9
// before a space and \xc3 before a full stop have no continuation byte and are escaped.
const field_case field_cases[] = {
    {"plain", "GAME1.ZIP", "GAME1.ZIP"},
    {"a tab", "a\tb", "a\\tb"},
    {"a line end", "a\nb", "a\\nb"},
    {"a backslash", "C:\\X", "C:\\\\X"},
    {"a carriage return", "a\rb", "a\\x0db"},
    {"escape and delete", "\x1b[2J\x7f", "\\x1b[2J\\x7f"},
    {"a NUL", std::string("a\0b", 3), "a\\x00b"},
    {"UTF-8 stays as it is", "K\xc3\xa4se.zip", "K\xc3\xa4se.zip"},
    {"an escape written out", "\\t", "\\\\t"},
    {"bytes that are not UTF-8", "caf\xe9 \xc3.zip", "caf\\xe9 \\xc3.zip"},
};

// gtest finds this by the type of its argument and prints the case's name in messages, where it
// would otherwise dump the struct's bytes.
void PrintTo(const field_case& c, std::ostream* out) {
    *out << c.name;
}

class catalogue_fields : public ::testing::TestWithParam<field_case> {};

TEST_P(catalogue_fields, are_escaped_and_read_back) {
    const field_case& c = GetParam();
    EXPECT_EQ(catalogue_field(c.text), c.field);
    std::string back;
    // Stops here on a refusal, as back would then hold nothing worth comparing.
    ASSERT_TRUE(catalogue_unfield(c.field, &back));
    EXPECT_EQ(back, c.text);
}

INSTANTIATE_TEST_SUITE_P(escapes, catalogue_fields, ::testing::ValuesIn(field_cases),
                         case_named{});

TEST(catalogue, fields_no_writer_makes_are_refused) {
    // Four broken escapes (nothing after the backslash, an unknown letter, one hex digit, a digit
    // that is not hex), then two control bytes standing raw, which catalogue_field would have
    // escaped.
    for (const char* field : {"a\\", "\\q", "\\x4", "\\xg0", "a\rb", "\x01"}) {
        std::string text;
        EXPECT_FALSE(catalogue_unfield(field, &text)) << field;
    }
}

// The values go by position, in the order of the thirteen columns. The tests on disk create
// sub1/A.ZIP to match the path given here, so a change of path has to be made there too.
catalogue_line sample_line() {
    return {"2026-12-20T08:00:00Z", 2, 'A', "velmora-a/disk02.img", "GAMES", "1A2B-3C4D",
            "sub1/A.ZIP", "A.ZIP", "A.ZIP", 1234, "2026-12-19T07:06:05.123456789Z",
            std::string(64, 'e'), true};
}

// Compares all thirteen fields by hand. A field added to catalogue_line has to be added here as
// well, or the tests that read lines back would pass without looking at it.
bool same(const catalogue_line& a, const catalogue_line& b) {
    return a.run == b.run && a.diskette == b.diskette && a.drive == b.drive &&
           a.target == b.target && a.label == b.label && a.serial == b.serial &&
           a.path == b.path && a.name == b.name && a.alias == b.alias && a.size == b.size &&
           a.mtime == b.mtime && a.sha256 == b.sha256 && a.moved == b.moved;
}

TEST(catalogue, a_line_holds_thirteen_fields_in_their_order) {
    EXPECT_EQ(catalogue_text(sample_line()),
              "2026-12-20T08:00:00Z\t2\tA\tvelmora-a/disk02.img\tGAMES\t1A2B-3C4D\tsub1/A.ZIP\t"
              "A.ZIP\tA.ZIP\t1234\t2026-12-19T07:06:05.123456789Z\t" +
                  std::string(64, 'e') + "\tyes\n");
    // moved is written as a word, yes or no; the last four characters are the tab, the two letters
    // and the line end.
    catalogue_line kept = sample_line();
    kept.moved = false;
    std::string text = catalogue_text(kept);
    EXPECT_EQ(text.substr(text.size() - 4), "\tno\n");
}

// Tabs and line ends inside the names stay inside their fields.
TEST(catalogue, a_name_with_tabs_and_line_ends_reads_back_whole) {
    catalogue_line line = sample_line();
    line.path = "odd\tdir/A\nB.ZIP";
    line.target = "/media/my\tfloppy";
    // Two empty fields side by side leave three tabs in a row, so a parser that took a run of tabs
    // for one separator would lose columns.
    line.label = "";
    line.serial = "";
    std::string text = catalogue_text(line);
    // The only raw line end is the one that closes the line; the one in path must have become an
    // escape. catalogue_parse_line takes the line without its end, hence the shorter substr below.
    ASSERT_EQ(text.find('\n'), text.size() - 1);
    catalogue_line back{};
    ASSERT_TRUE(catalogue_parse_line(text.substr(0, text.size() - 1), &back));
    EXPECT_TRUE(same(back, line));
}

// Sizes and numbers at their bounds, the fields that may be empty, and a
// name that holds what the log's lines are split at.
TEST(catalogue, lines_at_the_bounds_of_their_fields_read_back_whole) {
    // Each change is a lambda without captures, so it converts to a plain function pointer, and it
    // is applied to a fresh sample_line so that the cases do not affect each other. The size of
    // eighteen nines is the largest taken: one more, with nineteen digits, is among the refused
    // lines of the next test.
    const struct {
        const char* name;
        void (*change)(catalogue_line* line);
    } cases[] = {
        {"an empty file", [](catalogue_line* line) { line->size = 0; }},
        {"a size past 4 GiB", [](catalogue_line* line) { line->size = 5000000000LL; }},
        {"a size of eighteen digits",
         [](catalogue_line* line) { line->size = 999999999999999999LL; }},
        {"diskette 999999999", [](catalogue_line* line) { line->diskette = 999999999; }},
        {"no label, serial or digest",
         [](catalogue_line* line) {
             line->label = line->serial = line->sha256 = "";
         }},
        {"a name that holds \" - \"",
         [](catalogue_line* line) {
             line->path = "sub/a - b.zip - 12";
             line->name = "a - b.zip - 12";
             line->alias = "A-B~1.ZIP";
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        catalogue_line line = sample_line();
        c.change(&line);
        std::string text = catalogue_text(line);
        catalogue_line back{};
        ASSERT_TRUE(catalogue_parse_line(text.substr(0, text.size() - 1), &back)) << text;
        EXPECT_TRUE(same(back, line));
    }
}

TEST(catalogue, lines_that_are_no_catalogue_lines_are_refused) {
    std::string good = catalogue_text(sample_line());
    good.pop_back();
    // Gives the sample line with one field replaced, counted from 0, and without its line end. The
    // value goes in as it stands, not escaped, so a bad escape reaches the parser.
    auto with_field = [&](size_t index, const std::string& value) {
        catalogue_line line = sample_line();
        std::string text = catalogue_text(line);
        size_t start = 0;
        // Steps past one tab for each field before the wanted one. For index 1 the tab after the
        // 20 characters of the run is at 20, so start is 21.
        for (size_t i = 0; i < index; ++i)
            start = text.find('\t', start) + 1;
        // The last field ends at the line end, not at a tab. For index 12 end is therefore the
        // last character, and the rest copied below has length 0.
        size_t end = text.find_first_of("\t\n", start);
        return text.substr(0, start) + value + text.substr(end, text.size() - end - 1);
    };
    catalogue_line read{};
    // The unchanged line has to pass first, so that each refusal below can be put down to its one
    // change.
    EXPECT_TRUE(catalogue_parse_line(good, &read));
    const struct {
        const char* name;
        std::string line;
    } cases[] = {
        {"twelve fields", good.substr(0, good.rfind('\t'))},
        {"fourteen fields", good + "\tmore"},
        {"moved that is neither yes nor no", with_field(12, "maybe")},
        {"diskette 0", with_field(1, "0")},
        {"a diskette that is no number", with_field(1, "two")},
        {"drive C", with_field(2, "C")},
        {"no path", with_field(6, "")},
        {"a negative size", with_field(9, "-1")},
        {"a size of nineteen digits", with_field(9, "1000000000000000000")},
        {"a digest that is no digest", with_field(11, "xyz")},
        {"a bad escape", with_field(6, "A\\q.ZIP")},
    };
    for (const auto& c : cases)
        EXPECT_FALSE(catalogue_parse_line(c.line, &read)) << c.name;
}

TEST(catalogue, the_first_line_names_the_catalogue_and_its_directory) {
    EXPECT_EQ(catalogue_head("/home/x/my\tgames"),
              "#velmora-catalogue 1\t/home/x/my\\tgames\n"
              "run\tdiskette\tdrive\ttarget\tlabel\tserial\tpath\tname\talias\tsize\tmtime\t"
              "sha256\tmoved\n");
    catalogue read;
    std::string why;
    ASSERT_TRUE(catalogue_parse(catalogue_head("/home/x/my\tgames"), &read, &why)) << why;
    EXPECT_EQ(read.directory, "/home/x/my\tgames");
    EXPECT_TRUE(read.lines.empty());
    EXPECT_FALSE(read.cut);
    // In turn: nothing at all, some other text, another format number, no directory, and a first
    // line without its line end.
    for (const char* text : {"", "NAME - 12\r\n", "#velmora-catalogue 2\t/x\n",
                             "#velmora-catalogue 1\n", "#velmora-catalogue 1\t/x"}) {
        EXPECT_FALSE(catalogue_parse(text, &read, &why)) << text;
        EXPECT_FALSE(why.empty());
    }
}

// A line cut by a full disk or a kill is not taken, nor is one that is no
// catalogue line; the reader is told of both.
TEST(catalogue, cut_and_unreadable_lines_are_counted_and_told) {
    std::string line = catalogue_text(sample_line());
    std::string text = catalogue_head("/x") + line + "garbage\n" + line + "also bad\n" +
                       line.substr(0, 30);
    catalogue read;
    std::string why;
    ASSERT_TRUE(catalogue_parse(text, &read, &why)) << why;
    EXPECT_EQ(read.lines.size(), 2u);
    EXPECT_TRUE(read.cut);
    EXPECT_EQ(read.unreadable, 2);
    EXPECT_EQ(read.first_unreadable, 4);
    std::vector<std::string> warnings = catalogue_warnings(read);
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0], "velmora.cat is cut: its last line is not whole and was not read");
    EXPECT_EQ(warnings[1], "velmora.cat holds 2 lines that cannot be read, the first at line 4");
}

TEST(catalogue, is_read_only_where_it_was_made_and_never_through_a_link) {
    temp_dir dir;
    catalogue read;
    std::string why;
    // With no velmora.cat the answer is catalogue_none, distinct from a refusal.
    EXPECT_EQ(catalogue_read(&read, &why), catalogue_none);

    std::string line = catalogue_text(sample_line());
    dir.write("velmora.cat", catalogue_head(fs::current_path().string()) + line);
    EXPECT_EQ(catalogue_read(&read, &why), catalogue_read_well) << why;
    EXPECT_EQ(read.lines.size(), 1u);

    dir.write("velmora.cat", catalogue_head("/home/x/games") + line);
    // The head names another directory and sub1/A.ZIP does not exist here yet, so nothing speaks
    // for this being the same directory renamed.
    EXPECT_EQ(catalogue_read(&read, &why), catalogue_refused);
    EXPECT_EQ(why, "velmora.cat was made in /home/x/games, not here");
    // The directory renamed: the file it lists is found by its path.
    fs::create_directory(dir.path / "sub1");
    // The same catalogue is now accepted. The file holds one byte where the line says 1234, so it
    // is enough that the path exists.
    dir.write("sub1/A.ZIP", "a");
    EXPECT_EQ(catalogue_read(&read, &why), catalogue_read_well) << why;
    EXPECT_TRUE(read.made_elsewhere);
    EXPECT_EQ(catalogue_origin_note(read), "velmora.cat was made in /home/x/games");

    fs::create_directory(dir.path / "real");
    // The link's target is a catalogue that would be accepted by itself, so the refusal below can
    // only come from the link.
    dir.write("real/velmora.cat", catalogue_head(fs::current_path().string()) + line);
    // create_symlink fails when its name is taken, so the plain file has to go first.
    fs::remove(dir.path / "velmora.cat");
    fs::create_symlink(dir.path / "real/velmora.cat", dir.path / "velmora.cat");
    EXPECT_EQ(catalogue_read(&read, &why), catalogue_refused);
    EXPECT_EQ(why, "velmora.cat cannot be read: it is a symbolic link");
}

TEST(catalogue, is_written_with_its_head_once_and_refuses_a_foreign_one) {
    temp_dir dir;
    std::string error;
    text_file* file = catalogue_open(&error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_TRUE(catalogue_write(file, sample_line(), &error));
    text_close(file, &error);
    // The second opening finds the catalogue just closed and must append to it without another
    // head.
    file = catalogue_open(&error);
    ASSERT_NE(file, nullptr) << error;
    EXPECT_TRUE(catalogue_write(file, sample_line(), &error));
    text_close(file, &error);
    catalogue read;
    ASSERT_EQ(catalogue_read(&read, &error), catalogue_read_well) << error;
    EXPECT_EQ(read.lines.size(), 2u);
    // A second head would show here, as its two lines are no catalogue lines.
    EXPECT_EQ(read.unreadable, 0);

    // A head alone lists no file that could be found here, so a catalogue from elsewhere is
    // refused until it has a line whose file exists.
    dir.write("velmora.cat", catalogue_head("/home/x/games"));
    EXPECT_EQ(catalogue_open(&error), nullptr);
    EXPECT_EQ(error, "it was made in /home/x/games, not here");
    fs::create_directory(dir.path / "sub1");
    dir.write("sub1/A.ZIP", "a");
    dir.write("velmora.cat", catalogue_head("/home/x/games") + catalogue_text(sample_line()));
    file = catalogue_open(&error);
    EXPECT_NE(file, nullptr) << "a renamed directory's catalogue is added to: " << error;
    text_close(file, &error);
    dir.write("velmora.cat", "my own notes\n");
    EXPECT_EQ(catalogue_open(&error), nullptr);
    EXPECT_EQ(error, "it is not a catalogue");
    // The refusal must come before anything is written: the foreign file keeps its text.
    EXPECT_EQ(read_file(dir.path / "velmora.cat"), "my own notes\n");
}

TEST(catalogue, times_are_utc_with_or_without_nanoseconds) {
    EXPECT_EQ(utc_time(0, 0, false), "1970-01-01T00:00:00Z");
    // The fraction has nine digits, filled with zeros from the left: 5 gives .000000005.
    EXPECT_EQ(utc_time(1797753600, 5, true), "2026-12-20T08:00:00.000000005Z");
    int64_t seconds = 0;
    int32 nanoseconds = 0;
    ASSERT_TRUE(utc_time_parse("2026-12-20T08:00:00.000000005Z", &seconds, &nanoseconds));
    EXPECT_EQ(seconds, 1797753600);
    EXPECT_EQ(nanoseconds, 5);
    // Both results still hold the values of the parse before, so a time without a fraction must
    // set nanoseconds to 0 and not leave the 5.
    ASSERT_TRUE(utc_time_parse("1970-01-01T00:00:00Z", &seconds, &nanoseconds));
    EXPECT_EQ(seconds, 0);
    EXPECT_EQ(nanoseconds, 0);
    // A missing Z, a fraction of one digit, month 13, 30 February, a space for the T and a leading
    // space are all refused.
    for (const char* text : {"", "2026-12-20T08:00:00", "2026-12-20T08:00:00.5Z",
                             "2026-13-20T08:00:00Z", "2026-02-30T08:00:00Z",
                             "2026-12-20 08:00:00Z", " 2026-12-20T08:00:00Z"})
        EXPECT_FALSE(utc_time_parse(text, &seconds, &nanoseconds)) << text;
}

// D's clear is a line of its own, after the files it took away, which
// an older reader counts as a line it cannot read.
TEST(catalogue, a_diskette_cleared_by_d_is_recorded_after_the_lines_before_it) {
    catalogue_diskette cleared{"2026-12-21T09:00:00Z", 1, 'A', "velmora-a/disk01.img", "OLD\tONE",
                               "1A2B-3C4D"};
    std::string clear = catalogue_clear_text(cleared);
    EXPECT_EQ(clear, "#cleared\t2026-12-21T09:00:00Z\t1\tA\tvelmora-a/disk01.img\tOLD\\tONE\t"
                     "1A2B-3C4D\n");
    std::string line = catalogue_text(sample_line());
    catalogue read;
    std::string why;
    ASSERT_TRUE(catalogue_parse(catalogue_head("/x") + line + clear + line, &read, &why)) << why;
    EXPECT_EQ(read.unreadable, 0);
    EXPECT_EQ(read.lines.size(), 2u);
    EXPECT_EQ(read.line_numbers, (std::vector<int32>{3, 5}));
    ASSERT_EQ(read.clears.size(), 1u);
    const catalogue_clear& c = read.clears[0];
    EXPECT_EQ(c.run, cleared.run);
    EXPECT_EQ(c.diskette, 1);
    EXPECT_EQ(c.drive, 'A');
    EXPECT_EQ(c.target, cleared.target);
    EXPECT_EQ(c.label, "OLD\tONE");
    EXPECT_EQ(c.serial, cleared.serial);
    // The number of file lines read before the clear: 1 means that lines[0] came before it and
    // lines[1] after.
    EXPECT_EQ(c.after, 1u);
    // The first has diskette 0 and is otherwise whole, its label and serial empty; the second
    // lacks the serial's field.
    for (const char* bad : {"#cleared\t2026-12-21T09:00:00Z\t0\tA\tdisk.img\t\t\n",
                            "#cleared\t2026-12-21T09:00:00Z\t1\tA\tdisk.img\t\n"}) {
        ASSERT_TRUE(catalogue_parse(catalogue_head("/x") + bad, &read, &why));
        // read still holds the clear parsed above, so this also checks that catalogue_parse starts
        // its result anew; likewise unreadable is 1 each time and does not add up.
        EXPECT_TRUE(read.clears.empty()) << bad;
        EXPECT_EQ(read.unreadable, 1) << bad;
    }
}

// A file's columns: the path as listed, its name on the diskette (a long
// name whole, but under short names only; an 8.3 name in its own case, but
// one of mixed case on FAT under short names only) and the 8.3 name it got
// there.
TEST(catalogue, names_a_long_name_whole_beside_its_alias) {
    // The path takes long_name where there is one and filename otherwise, after the directory and
    // a slash if that is not empty. The alias is what was stored, not filename: DOOM-S~1.ZIP
    // stored as DOOM-S~2.ZIP gives the latter. With short_only, Makefile stored as MAKEFILE is
    // named MAKEFILE, while game1.zip, all in one case, keeps its own.
    const struct {
        const char* filename;
        const char* long_name;
        const char* directory;
        const char* stored;
        bool short_only;
        const char* path;
        const char* name;
        const char* alias;
    } cases[] = {
        {"game1.zip", "", "", "GAME1.ZIP", false, "game1.zip", "game1.zip", "GAME1.ZIP"},
        {"game1.zip", "", "", "GAME1.ZIP", true, "game1.zip", "game1.zip", "GAME1.ZIP"},
        {"game1.zip", "", "sub", "game1.zip", false, "sub/game1.zip", "game1.zip", "game1.zip"},
        {"Makefile", "", "", "MAKEFILE", false, "Makefile", "Makefile", "MAKEFILE"},
        {"Makefile", "", "", "MAKEFILE", true, "Makefile", "MAKEFILE", "MAKEFILE"},
        {"Makefile", "", "dir", "Makefile", true, "dir/Makefile", "Makefile", "Makefile"},
        {"DOOM-S~1.ZIP", "doom-shareware-1.9.zip", "", "DOOM-S~2.ZIP", false,
         "doom-shareware-1.9.zip", "doom-shareware-1.9.zip", "DOOM-S~2.ZIP"},
        {"CAF_~1.ZIP", "caf\xC3\xA9.zip", "old", "CAF_~1.ZIP", true, "old/caf\xC3\xA9.zip",
         "CAF_~1.ZIP", "CAF_~1.ZIP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        FILE_INFO file{};
        // The names are copied into arrays of fixed size; snprintf cuts what is too long and still
        // ends it with a NUL.
        std::snprintf(file.filename, sizeof file.filename, "%s", c.filename);
        FILE_ORIGIN origin{};
        std::snprintf(origin.directory, sizeof origin.directory, "%s", c.directory);
        std::snprintf(origin.long_name, sizeof origin.long_name, "%s", c.long_name);
        std::string path, name, alias;
        catalogue_file_names(&file, &origin, c.stored, c.short_only, &path, &name, &alias);
        EXPECT_EQ(path, c.path);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(alias, c.alias);
    }
}

}  // namespace
