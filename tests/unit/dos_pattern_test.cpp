/*
 * Checks two separate questions about DOS names: which names a spec finds, and which names are
 * valid on a diskette. The first runs as one parameterized test per spec, each going through a
 * list of names with the expected answer; the second is a single test over a flat list. Matching
 * accepts long names, blanks and several dots, while validity holds to the strict 8.3 form, so a
 * name may be found by a spec and still be refused as a diskette name.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dos/dos_pattern.h"
#include "support/case_names.h"

namespace {

// One spec and the names it must and must not find. 8.3 names and long
// names are matched by one rule: each split at its last dot into a name
// and an extension, the wildcards working within each part.
struct match_case {
    const char* name;
    const char* spec;
    // Names that must not match stand beside those that must, so a matcher that is too generous
    // fails as surely as one that is too strict.
    std::vector<std::pair<std::string, bool>> names;  // a name, whether it matches
};

void PrintTo(const match_case& c, std::ostream* out) {
    *out << c.name;
}

// The split at the last dot decides most rows. zip.tar.gz has the extension gz, so *.zip misses
// it; *.*.* splits into *.* and *, so the name part itself needs a dot and A.B fails. A lone * has
// no extension and finds only names without one, yet *.* finds README too. A question mark may
// stand for nothing only at the end of its part: GAME?.ZIP finds game.zip, but A?C.TXT does not
// find AC.TXT. Characters are counted, not bytes, so the accented name before .zip is four long
// though it takes five bytes.
const match_case match_cases[] = {
    {"star dot zip finds every name whose last extension is zip", "*.zip",
     {{"A.ZIP", true}, {"a.zip", true}, {"doom-shareware-1.9.zip", true},
      {"one.must.fall.zip", true}, {"Commander Keen 4.zip", true}, {"a.zap", false},
      {"A.ZI", false}, {"A", false}, {"zip.tar.gz", false}, {"archive.zipx", false},
      {"zip", false}}},
    {"letters match regardless of case", "*.ZIP",
     {{"a.zip", true}, {"Commander Keen 4.Zip", true}}},
    {"accented letters too", "CAF\xC3\x89.*", {{"caf\xC3\xA9.zip", true}, {"cafe.zip", false}}},
    {"star finds only names without an extension", "*",
     {{"README", true}, {"no extension at all", true}, {"A.TXT", false},
      {"long.name.zip", false}}},
    {"star dot finds the same", "*.",
     {{"README", true}, {"no extension at all", true}, {"A.TXT", false},
      {"long.name.zip", false}}},
    {"star dot star finds every name", "*.*",
     {{"README", true}, {"A.B", true}, {"no extension at all", true},
      {"one.must.fall.zip", true}}},
    {"star is any run within its part", "A*B.TXT",
     {{"AB.TXT", true}, {"AXYZB.TXT", true}, {"AXYZ.TXT", false}, {"B.TXT", false},
      {"AXB.TXTX", false}}},
    {"stars within a long name", "*keen*.zip",
     {{"Commander Keen 4.zip", true}, {"keen.zip", true}, {"Commander Keen 4.txt", false}}},
    {"a dot inside the name part", "*.tar.gz",
     {{"linux-1.0.tar.gz", true}, {"linux.gz", false}, {"linux.tar.bz", false}}},
    {"doom star dot zip", "doom*.zip",
     {{"doom-shareware-1.9.zip", true}, {"DOOM.ZIP", true}, {"doo.zip", false}}},
    {"a star in the extension", "*.z*", {{"a.zip", true}, {"a.z", true}, {"a.tar", false}}},
    {"question mark is one character or none at the end of its part", "A?.TXT",
     {{"A.TXT", true}, {"AB.TXT", true}, {"ABC.TXT", false}}},
    {"question mark in the middle is one character", "A?C.TXT",
     {{"ABC.TXT", true}, {"AC.TXT", false}}},
    {"question marks at the end of both parts", "A??.T?", {{"A.T", true}, {"AXY.TX", true}}},
    {"question marks fill an 8.3 name", "????????.???",
     {{"ABCDEFGH.XYZ", true}, {"A.B", true}, {"ABCDEFGHI.XYZ", false}}},
    {"game question mark", "GAME?.ZIP",
     {{"game1.zip", true}, {"game+.zip", true}, {"game.zip", true}, {"game12.zip", false},
      {"game1 long.zip", false}}},
    {"question mark is one character not one byte", "????.zip",
     {{"caf\xC3\xA9.zip", true}}},
    {"three question marks are too few for four characters", "???.zip",
     {{"caf\xC3\xA9.zip", false}}},
    {"an exact 8.3 name", "DATA.ZIP",
     {{"data.zip", true}, {"DATA1.ZIP", false}, {"DATA", false}}},
    {"an exact long name", "Commander Keen 4.zip",
     {{"COMMANDER KEEN 4.ZIP", true}, {"Commander Keen 5.zip", false}}},
    {"a name part longer than 8 is not cut", "ABCDEFGHIJ.TXT",
     {{"abcdefghij.txt", true}, {"ABCDEFGH.TXT", false}}},
    {"an extension longer than 3 is not cut", "ABC.TEXT", {{"abc.text", true}, {"ABC.TEX", false}}},
    {"a spec of two dots finds names of two", "*.*.*",
     {{"a.b.c", true}, {"one.must.fall.zip", true}, {"A.B", false}}},
    {"a spec with an empty name part", ".ZIP", {{"A.ZIP", false}}},
    {"an empty spec finds nothing", "", {{"A", false}, {"anything.zip", false}}},
};

class dos_match_test : public ::testing::TestWithParam<match_case> {};

TEST_P(dos_match_test, finds_8_3_and_long_names_by_one_rule) {
    const match_case& c = GetParam();
    // EXPECT_EQ does not stop the loop, so one run reports every wrong name of a spec; the message
    // names both because the test's own name tells only the row.
    for (const auto& [name, matches] : c.names)
        EXPECT_EQ(dos_match(c.spec, name.c_str()), matches)
            << "spec \"" << c.spec << "\", name \"" << name << "\"";
}

INSTANTIATE_TEST_SUITE_P(specs, dos_match_test, ::testing::ValuesIn(match_cases), case_named());

struct name_case {
    const char* name;
    bool valid;
};

TEST(dos_name_valid, accepts_only_names_a_diskette_can_hold) {
    // The longest valid name has 8 + 1 + 3 = 12 characters, as in ABCDEFGH.XYZ. A dot needs
    // something on both sides, so .ZIP and NAME. are refused. Letters of either case pass, while
    // blanks, control characters, bytes beyond ASCII and the listed punctuation do not, in the
    // extension as in the base. The plus sign shows the difference from matching: A+B is refused
    // here, though GAME?.ZIP finds game+.zip.
    const name_case cases[] = {
        {"A", true},
        {"A.B", true},
        {"ABCDEFGH.XYZ", true},
        {"readme.txt", true},
        {"MiXeD.Zip", true},
        {"A-B_C~1.$$$", true},
        {"X!#%&'().@^", true},
        {"{a}`b.1", true},
        {"", false},
        {"ABCDEFGHI", false},       // base of 9
        {"ABCDEFGHI.TXT", false},   // 13 characters
        {"ABCDEFGH.TEXT", false},   // extension of 4
        {"A.B.C", false},           // two dots
        {"NAME.", false},           // trailing dot: DOS would make it "NAME"
        {".", false},
        {"..", false},
        {".profile", false},
        {".ZIP", false},
        {"A B.ZIP", false},
        {" A.ZIP", false},
        {"A\tB", false},
        {"A\x7f", false},
        {"caf\xc3\xa9.txt", false},  // UTF-8 bytes
        {"A\"B", false},
        {"A*B", false},
        {"A+B", false},
        {"A,B", false},
        {"A:B", false},
        {"A;B", false},
        {"A<B", false},
        {"A=B", false},
        {"A>B", false},
        {"A?B", false},
        {"A[B", false},
        {"A\\B", false},
        {"A]B", false},
        {"A|B", false},
        {"A.B|", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos_name_valid(c.name), c.valid) << "name \"" << c.name << "\"";
}

}  // namespace
