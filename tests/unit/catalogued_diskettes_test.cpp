/*
 * Runs a table of small catalogues through lines_in_force and then listed_files_held, and checks
 * how many of the files at a diskette's top the catalogue still lists there. Each row gives the
 * lines and clears as written, the diskette by target and serial, and the names found on it. The
 * test body builds a catalogue from the row, lets lines_in_force drop the lines that were
 * superseded or cleared, and matches what is left against the diskette. No drive or image is
 * opened: the names are given as data.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/catalogued_diskettes.h"
#include "support/case_names.h"

namespace {

// A line of the catalogue with what the guard looks at; the rest stays
// as a writer would fill it.
catalogue_line line_of(const std::string& path, const std::string& target,
                       const std::string& serial, const std::string& name,
                       const std::string& alias) {
    // The fields stand in another order than the parameters: target, an empty string and serial
    // come before path. They are all strings, so a swapped pair would still compile and only
    // change what the rows mean.
    return {"2026-12-20T08:00:00Z", 1, 'A', target, "", serial, path, name, alias, 10,
            "2026-12-19T17:45:10.000000000Z", "", false};
}

const char disk01[] = "velmora-a/disk01.img";
const char disk02[] = "velmora-a/disk02.img";

// D's clear of the diskette, written after the first `after` lines.
catalogue_clear clear_of(const std::string& target, const std::string& serial, size_t after) {
    // `after` is a count of lines, not an index. With 1, the line for old/A.ZIP is undone and the
    // one for new/A.ZIP, written second, still counts, so that row expects 1.
    return {"2026-12-21T09:00:00Z", 1, 'A', target, "", serial, after};
}

struct held_case {
    const char* name;
    std::vector<catalogue_line> lines;  // in the order written
    std::vector<catalogue_clear> clears;
    std::string target;
    std::string serial;
    std::vector<std::string> names;  // at the diskette's top, in capitals
    // Counts files, not names: the row with three names expects 2, since DOOM-S~1.ZIP and
    // DOOM-SHAREWARE-1.9.ZIP are one file.
    int listed;
};

// A later line takes the place of an earlier one of the same path: GAME.ZIP on disk01 and then
// disk02 counts 0 for disk01 and 1 for disk02. sub1/A.ZIP and sub2/A.ZIP share only the name, so
// both stay in force.
const held_case held_cases[] = {
    {"a file the catalogue lists on it",
     {line_of("GAME.ZIP", disk01, "1A2B-3C4D", "GAME.ZIP", "GAME.ZIP")}, {}, disk01, "1A2B-3C4D",
     {"GAME.ZIP"}, 1},
    {"names told apart from case",
     {line_of("game.zip", disk01, "1A2B-3C4D", "GAME.ZIP", "GAME.ZIP"),
      line_of("doom-shareware-1.9.zip", disk01, "1A2B-3C4D", "doom-shareware-1.9.zip",
              "DOOM-S~1.ZIP")},
     {}, disk01, "1A2B-3C4D", {"GAME.ZIP", "DOOM-S~1.ZIP", "DOOM-SHAREWARE-1.9.ZIP"}, 2},
    {"a long name found by its alias alone",
     {line_of("doom-shareware-1.9.zip", disk01, "1A2B-3C4D", "doom-shareware-1.9.zip",
              "DOOM-S~1.ZIP")},
     {}, disk01, "1A2B-3C4D", {"DOOM-S~1.ZIP"}, 1},
    {"another diskette of the set",
     {line_of("GAME.ZIP", disk02, "1A2B-3C4D", "GAME.ZIP", "GAME.ZIP")}, {}, disk01,
     "1A2B-3C4D", {"GAME.ZIP"}, 0},
    {"an image made anew under the name",
     {line_of("GAME.ZIP", disk01, "1A2B-3C4D", "GAME.ZIP", "GAME.ZIP")}, {}, disk01,
     "5E6F-0000", {"GAME.ZIP"}, 0},
    {"the file gone from it",
     {line_of("GAME.ZIP", disk01, "1A2B-3C4D", "GAME.ZIP", "GAME.ZIP")}, {}, disk01,
     "1A2B-3C4D", {"OTHER.ZIP"}, 0},
    {"copied again later onto another diskette",
     {line_of("GAME.ZIP", disk01, "1A2B-3C4D", "GAME.ZIP", "GAME.ZIP"),
      line_of("GAME.ZIP", disk02, "0B77-5D10", "GAME.ZIP", "GAME.ZIP")},
     {}, disk01, "1A2B-3C4D", {"GAME.ZIP"}, 0},
    {"the later copy is the one in force",
     {line_of("GAME.ZIP", disk01, "1A2B-3C4D", "GAME.ZIP", "GAME.ZIP"),
      line_of("GAME.ZIP", disk02, "0B77-5D10", "GAME.ZIP", "GAME.ZIP")},
     {}, disk02, "0B77-5D10", {"GAME.ZIP"}, 1},
    {"a directory drive, which has no serial number",
     {line_of("GAME.ZIP", "/media/floppy", "", "GAME.ZIP", "GAME.ZIP")}, {}, "/media/floppy",
     "", {"GAME.ZIP", "README.TXT"}, 1},
    {"two files of one name from two directories",
     {line_of("sub1/A.ZIP", disk01, "1A2B-3C4D", "A.ZIP", "A.ZIP"),
      line_of("sub2/A.ZIP", disk02, "0B77-5D10", "A.ZIP", "A.ZIP")},
     {}, disk01, "1A2B-3C4D", {"A.ZIP"}, 1},
    {"cleared by D since, a namesake copied there after",
     {line_of("old/A.ZIP", disk01, "1A2B-3C4D", "A.ZIP", "A.ZIP"),
      line_of("new/A.ZIP", disk01, "1A2B-3C4D", "A.ZIP", "A.ZIP")},
     {clear_of(disk01, "1A2B-3C4D", 1)}, disk01, "1A2B-3C4D", {"A.ZIP"}, 1},
    {"a clear of another diskette undoes nothing here",
     {line_of("GAME.ZIP", disk01, "1A2B-3C4D", "GAME.ZIP", "GAME.ZIP")},
     {clear_of(disk02, "0B77-5D10", 1)}, disk01, "1A2B-3C4D", {"GAME.ZIP"}, 1},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// held_case. Without it a failing row is printed as raw bytes.
void PrintTo(const held_case& c, std::ostream* out) {
    *out << c.name;
}

class catalogued_diskettes_test : public ::testing::TestWithParam<held_case> {};

TEST_P(catalogued_diskettes_test, counts_the_files_in_force_the_diskette_holds) {
    const held_case& c = GetParam();
    catalogue read{};
    read.lines = c.lines;
    read.clears = c.clears;
    EXPECT_EQ(listed_files_held(lines_in_force(read), c.target, c.serial, c.names), c.listed);
}

INSTANTIATE_TEST_SUITE_P(diskettes, catalogued_diskettes_test, ::testing::ValuesIn(held_cases),
                         case_named());

}  // namespace
