#include <gtest/gtest.h>

#include "platform/dos/dos_pattern.h"

namespace {

struct match_case {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(dos_match, follows_the_dos_wildcard_rules) {
    const match_case cases[] = {
        // letters match regardless of case, both ways
        {"*.zip", "A.ZIP", true},
        {"*.ZIP", "a.zip", true},
        {"*.zip", "a.zap", false},
        {"*.zip", "A.ZI", false},
        {"*.zip", "A", false},
        // "*.*" finds every name, "*" only names without an extension
        {"*.*", "README", true},
        {"*.*", "A.B", true},
        {"*", "README", true},
        {"*", "A.TXT", false},
        {"*.", "README", true},
        {"*.", "A.TXT", false},
        // "*" ends its part: what follows it in the same part is ignored
        {"A*B.TXT", "AXYZ.TXT", true},
        {"A*B.TXT", "A.TXT", true},
        {"A*B.TXT", "B.TXT", false},
        {"*Z.TXT", "A.TXT", true},
        {"A.T*X", "A.TQQ", true},
        // "?" is one character, or none at the end of its part only
        {"A?.TXT", "A.TXT", true},
        {"A?.TXT", "AB.TXT", true},
        {"A?.TXT", "ABC.TXT", false},
        {"A??.T?", "A.T", true},
        {"A?C.TXT", "AC.TXT", false},
        {"A?C.TXT", "ABC.TXT", true},
        {"????????.???", "ABCDEFGH.XYZ", true},
        // parts longer than 8 and 3 are cut, as DOS does
        {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT", true},
        {"ABC.TEXT", "ABC.TEX", true},
        {"ABCDEFGHIJ", "ABCDEFGH", true},
        // exact names
        {"DATA.ZIP", "data.zip", true},
        {"DATA.ZIP", "DATA1.ZIP", false},
        {"DATA", "DATA.ZIP", false},
        // patterns that match nothing
        {"", "A", false},
        {"*.*.*", "A.B", false},
        {"A.B.C", "A.B", false},
        {".ZIP", "A.ZIP", false},
        // names without an 8.3 form are matched through their cut form, so
        // that the passed-over ones can be counted
        {"*.zip", "verylongname.zip", true},
        {"*.zip", "verylongname.txt", false},
        {"*.zip", "a.b.zip", true},
        {"*.zip", "a b.zip", true},
        {"*.zip", "archive.zipx", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(dos_match(c.pattern, c.name), c.matches)
            << "pattern \"" << c.pattern << "\", name \"" << c.name << "\"";
}

struct name_case {
    const char* name;
    bool valid;
};

TEST(dos_name_valid, accepts_only_names_a_diskette_can_hold) {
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
