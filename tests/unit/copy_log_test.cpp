/*
 * Checks the copy log as text in both directions: log_line writes an entry, log_files reads
 * entries back, and log_names decides whether a logged name means a given file. A name must
 * survive the round trip unchanged, and lines that are not entries must be skipped without ending
 * the reading.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/copy_log.h"

namespace {

// What the copy step writes, --resume reads back: the name whole (" - "
// inside it too) and the size.
TEST(copy_log, a_written_line_reads_back_as_its_file) {
    // Where there is an alias, the name read back is both joined by " as "; otherwise it is the
    // name alone. The largest size is the highest an int32 can hold.
    const struct {
        const char* name;
        const char* alias;
        uint64_t size;
        const char* read_as;
    } cases[] = {
        {"GAME1.ZIP", "", 7000, "GAME1.ZIP"},
        {"doom - shareware.zip", "", 1, "doom - shareware.zip"},
        {"doom-shareware-1.9.zip", "DOOM-S~1.ZIP", 0, "doom-shareware-1.9.zip as DOOM-S~1.ZIP"},
        {"BIG.ZIP", "", 2147483647, "BIG.ZIP"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string line = log_line(c.name, c.alias, c.size);
        EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
        std::vector<logged_file> read = log_files(std::string(log_separator) + line);
        // The separator in front must not count as a file. ASSERT_EQ stops the test before read[0]
        // could be used on an empty list.
        ASSERT_EQ(read.size(), 1u);
        EXPECT_EQ(read[0].name, c.read_as);
        EXPECT_EQ(read[0].size, static_cast<int32>(c.size));
    }
}

TEST(copy_log, only_name_and_size_lines_are_files) {
    // The lines between A.ZIP and B.ZIP each break one rule: no text, no size, a letter after the
    // digits, no name, a size one above the int32 maximum, one far beyond it, and no blank after
    // the dash.
    std::string text = std::string(log_separator) +
                       "A.ZIP - 10\r\n"
                       "\r\n"
                       "NAME - \r\n"
                       "NAME - 12a\r\n"
                       " - 12\r\n"
                       "NAME - 2147483648\r\n"
                       "NAME - 12345678901\r\n"
                       "NAME -12\r\n"
                       "B.ZIP - 20\n"          // an LF alone ends a line too
                       "C.ZIP - 30";           // and so does the end of the text
    std::vector<logged_file> read = log_files(text);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_EQ(read[0].name, "A.ZIP");
    EXPECT_EQ(read[0].size, 10);
    EXPECT_EQ(read[1].name, "B.ZIP");
    EXPECT_EQ(read[1].size, 20);
    EXPECT_EQ(read[2].name, "C.ZIP");
    EXPECT_EQ(read[2].size, 30);
}

TEST(copy_log, a_logged_name_is_the_file_or_a_long_name_with_its_alias) {
    // The part after " as " is accepted only for a long name and only if it looks like an alias. A
    // file whose own name contains " as " still matches, because the logged text equals it whole.
    const struct {
        const char* logged;
        const char* name;
        bool long_name;
        bool names_it;
    } cases[] = {
        {"GAME1.ZIP", "GAME1.ZIP", false, true},
        {"GAME1.ZIP", "GAME2.ZIP", false, false},
        {"doom-1.9.zip as DOOM-1~1.ZIP", "doom-1.9.zip", true, true},
        {"doom-1.9.zip as DOOM-1~1.ZIP", "doom-1.9.zip", false, false},
        {"doom-1.9.zip as not an alias", "doom-1.9.zip", true, false},
        {"doom-1.9.zip as ", "doom-1.9.zip", true, false},
        {"a as b.zip", "a as b.zip", true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        EXPECT_EQ(log_names(c.logged, c.name, c.long_name), c.names_it);
    }
}

}  // namespace
