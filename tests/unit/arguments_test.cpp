/*
 * Runs command lines through read_arguments and checks the status it returns, the options it fills
 * in and what it writes to its two streams. Every test goes through parse(), which builds an argv,
 * catches both streams in memory and hands back a parsed record. The tests are mostly tables of
 * words and expected results, one for each kind of ending: run_the_program with silent streams, 0
 * with text on the first stream, 2 with one message on the second. chosen() turns the options into
 * a string, so that one comparison covers them together.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "driver/arguments.h"

namespace {

// What one call left behind. The pointers in options lead into the words parse() keeps, not into
// this record, so a copy of it stays usable.
struct parsed {
    int status;
    bool skip_menu;
    run_options options;
    std::string out;
    std::string err;
};

// Takes ownership of a buffer from open_memstream, which the caller has to free. The stream must
// be closed first, since only then are pointer and size final. The text is built by size, not up
// to a zero byte, so a stray zero in the output would still show in a comparison.
std::string stream_text(char* buffer, std::size_t size) {
    std::string text(buffer ? buffer : "", size);
    std::free(buffer);
    return text;
}

// The options keep pointers into the words (the directory of --restore),
// as they keep them into main's argv: the words live as long as the tests.
parsed parse(const std::vector<std::string>& given) {
    // A deque, because push_back leaves its existing elements where they are. In a vector, growth
    // would move the strings, and the data() pointers already in argv would dangle, above all for
    // short strings that hold their characters inside the object.
    static std::deque<std::string> words;
    std::vector<char*> argv;
    words.push_back("velmora");
    argv.push_back(words.back().data());
    for (const auto& word : given) {
        words.push_back(word);
        argv.push_back(words.back().data());
    }
    // As in main, a null pointer follows the last word.
    argv.push_back(nullptr);
    char* out_buffer = nullptr;
    char* err_buffer = nullptr;
    std::size_t out_size = 0;
    std::size_t err_size = 0;
    std::FILE* out = open_memstream(&out_buffer, &out_size);
    std::FILE* err = open_memstream(&err_buffer, &err_size);
    // A value left over would show in chosen(): the 99 as "format=99", the "set" as "restore=set",
    // a flag as its own word.
    parsed result;
    // Every field set: each must be cleared when not asked for.
    result.options = run_options{true, true, true, 99,   true, true, true, true,
                                 true, true, true, true, true, true, "set", true};
    // The closing null is not counted: for {"-s"} argv holds "velmora", "-s" and null, so 3 - 1
    // gives a count of 2.
    result.status = read_arguments(static_cast<int>(argv.size()) - 1, argv.data(), out, err,
                                       &result.options);
    result.skip_menu = result.options.skip_menu;
    // Closing flushes the streams and settles the buffers and sizes, so it has to come before
    // stream_text reads them.
    std::fclose(out);
    std::fclose(err);
    result.out = stream_text(out_buffer, out_size);
    result.err = stream_text(err_buffer, err_size);
    return result;
}

struct run_case {
    std::vector<std::string> words;
    bool skip_menu;
};

TEST(arguments, options_that_start_the_run) {
    const run_case cases[] = {
        {{}, false},
        {{"-s"}, true},
        {{"--skip-menu"}, true},
        {{"--skip"}, true},  // an unambiguous abbreviation, as getopt_long takes it
        {{"-s", "--skip-menu"}, true},
        {{"--"}, false},
    };
    // The streams must stay empty here: a command line that starts the run prints nothing of its
    // own.
    for (const auto& c : cases) {
        parsed p = parse(c.words);
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(p.status, run_the_program);
        EXPECT_EQ(p.skip_menu, c.skip_menu);
        EXPECT_EQ(p.out, "");
        EXPECT_EQ(p.err, "");
    }
}

// The options chosen, as words: those set, in the order of run_options.
std::string chosen(const run_options& o) {
    // This order, not that of the command line, decides the order of the words: "-gs" still gives
    // "skip-menu group".
    const std::pair<bool, const char*> flags[] = {
        {o.skip_menu, "skip-menu"}, {o.plan, "plan"},     {o.resume, "resume"},
        {o.check, "check"},         {o.short_names, "short-names"},
        {o.group, "group"},         {o.batch, "batch"},   {o.tsv, "tsv"},
        {o.track, "track"},         {o.verify, "verify"}, {o.label, "label"},
        {o.delete_files, "delete"}, {o.erase, "erase"}};
    // The format comes first and 0 means none was asked for, so {"-f", "360", "-s"} reads
    // "format=360 skip-menu".
    std::string words = o.format_kb ? "format=" + std::to_string(o.format_kb) : "";
    for (const auto& [set, name] : flags)
        if (set)
            words += (words.empty() ? "" : " ") + std::string(name);
    if (o.restore_into)
        words += (words.empty() ? "restore=" : " restore=") + std::string(o.restore_into);
    // The space needs no test for an empty string: --in-place is refused without --restore, so in
    // an accepted command line "restore=" already stands before it.
    if (o.in_place)
        words += " in-place";
    return words;
}

struct options_case {
    std::vector<std::string> words;
    const char* chosen;  // as chosen() gives them
};

// Covers long and short spellings, values given as a separate word or after "=", and letters
// joined in one word: "-tvgl" sets four flags and is expected as "group track verify label".
TEST(arguments, the_options_of_plan_resume_check_format_batch_and_the_options_window) {
    const options_case cases[] = {
        {{"--check"}, "check"},
        {{"-c"}, "check"},
        {{"--plan"}, "plan"},
        {{"-p", "-r"}, "plan resume"},
        {{"--plan", "--format", "720"}, "format=720 plan"},
        {{"--format=2880", "--resume"}, "format=2880 resume"},
        {{"-f", "360", "-s"}, "format=360 skip-menu"},
        {{"--short-names", "--plan"}, "plan short-names"},
        {{"-n"}, "short-names"},
        {{"--plan", "--group"}, "plan group"},
        {{"-gs"}, "skip-menu group"},
        {{"--plan", "--tsv"}, "plan tsv"},
        {{"-tvgl"}, "group track verify label"},
        {{"-b"}, "batch"},
        {{"--batch", "-de"}, "batch delete erase"},
        {{"-s", "-d", "-e"}, "skip-menu delete erase"},
        {{"--track", "--verify", "--label", "--delete", "--erase"},
         "track verify label delete erase"},
        {{"-p", "-l"}, "plan label"},
        {{"--restore", "back"}, "restore=back"},
        {{"-x", "back", "-p", "-i"}, "plan restore=back in-place"},
        {{"--restore=/tmp/x", "--in-place"}, "restore=/tmp/x in-place"},
    };
    // Comparing the whole string also proves that nothing else was set: an extra flag would add a
    // word and fail the case.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.words));
        parsed p = parse(c.words);
        EXPECT_EQ(p.status, run_the_program) << p.err;
        EXPECT_EQ(chosen(p.options), c.chosen);
    }
}

struct error_case {
    std::vector<std::string> words;
    const char* message;  // the whole of standard error
};

// The word that is wrong is named, wherever it stands, on one line.
TEST(arguments, a_wrong_word_is_named_with_status_2) {
    // An unknown letter is named alone with its word when it stands among others ("'q' in '-sq'"),
    // but "-q" is named whole. A wrong word wins over --help or --version even when it comes after
    // them. After "--" even "-s" is a plain argument. Control bytes appear in caret form: escape
    // as ^[ and bell as ^G.
    const error_case cases[] = {
        {{"--bogus"}, "velmora: unknown option '--bogus'. Try 'velmora --help'.\n"},
        {{"--check", "--resume"}, "velmora: --check goes with no other option. Try 'velmora --help'.\n"},
        {{"-c", "-f", "720"}, "velmora: --check goes with no other option. Try 'velmora --help'.\n"},
        {{"-c", "-t"}, "velmora: --check goes with no other option. Try 'velmora --help'.\n"},
        {{"-c", "-b"}, "velmora: --check goes with no other option. Try 'velmora --help'.\n"},
        {{"-c", "-x", "back"},
         "velmora: --check goes with no other option. Try 'velmora --help'.\n"},
        {{"-x", "back", "-s"},
         "velmora: --restore goes with --plan and --in-place only. Try 'velmora --help'.\n"},
        {{"--restore", "back", "--resume"},
         "velmora: --restore goes with --plan and --in-place only. Try 'velmora --help'.\n"},
        {{"-i", "-p"}, "velmora: --in-place goes with --restore. Try 'velmora --help'.\n"},
        {{"--restore"}, "velmora: option '--restore' needs an argument. Try 'velmora --help'.\n"},
        {{"--restore="},
         "velmora: --restore needs a directory to bring the set back into. Try 'velmora "
         "--help'.\n"},
        {{"-b", "--tsv"}, "velmora: --tsv goes with --plan. Try 'velmora --help'.\n"},
        {{"--plan", "--batch"},
         "velmora: --batch and --plan exclude each other. Try 'velmora --help'.\n"},
        {{"--tsv"}, "velmora: --tsv goes with --plan. Try 'velmora --help'.\n"},
        {{"--tsv=1", "-p"}, "velmora: option '--tsv=1' takes no argument. Try 'velmora --help'.\n"},
        {{"--plan", "--format", "1.44"},
         "velmora: invalid format '1.44': it must be 360, 720, 1200, 1440 or 2880. "
         "Try 'velmora --help'.\n"},
        {{"--format"}, "velmora: option '--format' needs an argument. Try 'velmora --help'.\n"},
        {{"--help", "--bogus"}, "velmora: unknown option '--bogus'. Try 'velmora --help'.\n"},
        {{"-s", "foo"}, "velmora: unexpected argument 'foo'. Try 'velmora --help'.\n"},
        {{"--help", "extra"}, "velmora: unexpected argument 'extra'. Try 'velmora --help'.\n"},
        {{"foo", "-s"}, "velmora: unexpected argument 'foo'. Try 'velmora --help'.\n"},
        {{"--", "-s"}, "velmora: unexpected argument '-s'. Try 'velmora --help'.\n"},
        {{"-"}, "velmora: unexpected argument '-'. Try 'velmora --help'.\n"},
        {{"-q"}, "velmora: unknown option '-q'. Try 'velmora --help'.\n"},
        {{"-s", "-sq"}, "velmora: unknown option 'q' in '-sq'. Try 'velmora --help'.\n"},
        {{"-qs"}, "velmora: unknown option 'q' in '-qs'. Try 'velmora --help'.\n"},
        {{"--help=yes"}, "velmora: option '--help=yes' takes no argument. Try 'velmora --help'.\n"},
        {{"--version", "--skip-menu=1"},
         "velmora: option '--skip-menu=1' takes no argument. Try 'velmora --help'.\n"},
        // Outside bytes reach the terminal only made visible.
        {{"--\x1b]2;x\a"}, "velmora: unknown option '--^[]2;x^G'. Try 'velmora --help'.\n"},
        {{"a\x1b[2J"}, "velmora: unexpected argument 'a^[[2J'. Try 'velmora --help'.\n"},
    };
    // The message is compared whole, with its line end, so a second line or a missing one fails
    // too.
    for (const auto& c : cases) {
        parsed p = parse(c.words);
        SCOPED_TRACE(testing::PrintToString(c.words));
        EXPECT_EQ(p.status, 2);
        EXPECT_EQ(p.err, c.message);
        EXPECT_EQ(p.out, "");
    }
}

// Every option, every variable read and every file read or written, in
// lines that fit a terminal of 80 columns, and where to read more.
TEST(arguments, help_lists_options_environment_files_and_the_manual) {
    // Only the first list spells out its type, and the others are converted to it. The last case
    // shows that --help is answered although -s stands before it and --version after it.
    for (const auto& words : {std::vector<std::string>{"--help"}, {"-h"}, {"--he"},
                              {"-s", "--help", "--version"}}) {
        SCOPED_TRACE(testing::PrintToString(words));
        parsed p = parse(words);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.err, "");
        // With position 0, rfind can match only at the very start, so this tests how the text
        // begins.
        EXPECT_EQ(p.out.rfind("Usage: velmora [OPTION]...\n", 0), 0u) << p.out;
        // Each name must open a line after exactly two spaces. --tsv has no short letter, so its
        // four extra spaces take the place of "-b, " and keep the long names in one column.
        for (const char* name :
             {"-s, --skip-menu", "-p, --plan", "-r, --resume", "-c, --check", "-f, --format KB",
              "-n, --short-names", "-g, --group", "-h, --help", "-V, --version",
              "-b, --batch", "    --tsv", "-t, --track", "-v, --verify", "-l, --label",
              "-d, --delete", "-e, --erase", "-x, --restore DIR", "-i, --in-place",
              "VELMORA_DRIVE_A", "VELMORA_DRIVE_B", "VELMORA_FORMAT", "ESCDELAY", "NO_COLOR",
              "TERM", "LANG, LC_ALL", "PATH", "velmora.def", "velmora.out", "velmora.cat",
              "velmora.bb", "velmora-a/"})
            EXPECT_NE(p.out.find(std::string("\n  ") + name), std::string::npos)
                << name << " in\n" << p.out;
        const std::string last = "\nmanual: man velmora\n";
        // Must stop the test when it fails: the subtraction below is unsigned and would wrap to a
        // huge position, at which substr throws.
        ASSERT_GE(p.out.size(), last.size());
        EXPECT_EQ(p.out.substr(p.out.size() - last.size()), last);
        size_t start = 0;
        // Measures each line without its line end. The first has its line end at index 26, so its
        // length is 26 and the next line starts at 27. Text after the last line end would go
        // unmeasured, but the check above has shown that the output ends with one.
        for (size_t end; (end = p.out.find('\n', start)) != std::string::npos; start = end + 1)
            EXPECT_LE(end - start, 79u) << p.out.substr(start, end - start);
    }
}

TEST(arguments, version_gives_the_copyright_and_the_licence) {
    // "-sV" shows that --version is answered, with status 0, even when joined to an option that
    // would start the run.
    for (const auto& words : {std::vector<std::string>{"--version"}, {"-V"}, {"-sV"}}) {
        parsed p = parse(words);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.err, "");
        EXPECT_EQ(p.out, std::string("velmora ") + VELMORA_VERSION +
                             "\n"
                             "Copyright (c) 2026 the VELMORA authors\n"
                             "License MIT: <https://opensource.org/licenses/MIT>.\n"
                             "This is free software: you are free to change and redistribute it.\n"
                             "There is NO WARRANTY, to the extent permitted by law.\n");
    }
}

}  // namespace
