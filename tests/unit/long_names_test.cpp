// Long names: which names are long, which no diskette takes, how many root
// entries they take and which alias they get, each checked against what
// mtools itself writes onto an image.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "mtools_figures.h"
#include "platform/dos/dos_pattern.h"
#include "platform/dos/long_names.h"
#include "platform/drives/fat_root_names.h"
#include "support/temp_dir.h"

namespace {

const char not_utf8[] =
    "holds bytes that are not UTF-8 (from a Latin-1 disk, convmv -f latin1 -t utf8 --notest "
    "renames it)";

TEST(classify_name, tells_8_3_long_and_names_no_diskette_takes) {
    const struct {
        const char* name;
        name_kind kind;
        const char* why;
    } cases[] = {
        {"GAME1.ZIP", name_short, ""},
        {"game1.zip", name_short, ""},
        {"README", name_short, ""},
        {"doom-shareware-1.9.zip", name_long, ""},
        {"Commander Keen 4.zip", name_long, ""},
        {"caf\xC3\xA9.zip", name_long, ""},
        {"x+y.zip", name_long, ""},
        {"IT'S.ZIP", name_long, ""},  // mtools keeps an apostrophe only in long entries
        {" leading blank.zip", name_long, ""},
        {"bad\x1b[31m.zip", name_unholdable, "holds a control character"},
        {"tab\there", name_unholdable, "holds a control character"},
        {"a:b.zip", name_unholdable, "holds \":\", which no diskette takes"},
        {"a\\b.zip", name_unholdable, "holds \"\\\", which no diskette takes"},
        {"what?.zip", name_unholdable, "holds \"?\", which no diskette takes"},
        {"quote\".zip", name_unholdable, "holds \"\"\", which no diskette takes"},
        {"pipe|.zip", name_unholdable, "holds \"|\", which no diskette takes"},
        {"\xFF\xFE.zip", name_unholdable, not_utf8},
        {"\xC0\xAF.zip", name_unholdable, not_utf8},  // overlong "/"
        {"\xED\xA0\x80.zip", name_unholdable, not_utf8},  // a surrogate
        {"...", name_unholdable, "is nothing but dots and blanks"},
        {" . ", name_unholdable, "is nothing but dots and blanks"},
        {"name.", name_unholdable, "ends in a dot or a blank, which FAT drops"},
        {"name ", name_unholdable, "ends in a dot or a blank, which FAT drops"},
        // U+FFFF pads long entries: a name holding it would read back cut.
        {"a\xEF\xBF\xBF" "b.zip", name_unholdable,
         "holds the non-character U+FFFF, which no diskette takes"},
        {"\xEF\xBF\xBE.zip", name_unholdable, "holds the non-character U+FFFE, which no diskette takes"},
        {"\xEF\xB7\x90.zip", name_unholdable, "holds the non-character U+FDD0, which no diskette takes"},
        {"\xF0\x9F\xBF\xBF.zip", name_unholdable,
         "holds the non-character U+1FFFF, which no diskette takes"},
        {"\xEF\xBF\xBD.zip", name_long, ""},  // U+FFFD is a character
        // The copy refuses these, and the run names them up front itself.
        {"NUL", name_short, ""},
        {"con.tar.gz", name_long, ""},
        {"console.zip", name_short, ""},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(classify_name(c.name, &why), c.kind) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
    std::string why;
    EXPECT_EQ(classify_name(std::string(255, 'x').c_str(), &why), name_long);
    EXPECT_EQ(classify_name(std::string(256, 'x').c_str(), &why), name_unholdable);
    EXPECT_EQ(why, "is longer than 255 characters");
}

// With short names only, a name whose one fault is bytes that are not
// UTF-8 goes on under its alias; any other fault still keeps it off.
TEST(classify_name_of_any_bytes, takes_a_name_whose_only_fault_is_its_bytes_as_a_long_name) {
    const struct {
        const char* name;
        name_kind kind;
        const char* why;
    } cases[] = {
        {"caf\xE9.zip", name_long, ""},
        {"\xC9T\xC9.ZIP", name_long, ""},  // 8.3 but for its bytes: still no 8.3 name
        {"GAME1.ZIP", name_short, ""},
        {"caf\xC3\xA9.zip", name_long, ""},
        {"caf\xE9\x1b.zip", name_unholdable, "holds a control character"},
        {"caf\xE9:.zip", name_unholdable, "holds \":\", which no diskette takes"},
        {"caf\xE9.", name_unholdable, "ends in a dot or a blank, which FAT drops"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(classify_name_of_any_bytes(c.name, &why), c.kind) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
    }
}

TEST(long_name_entries, one_alias_and_one_entry_per_13_utf16_characters) {
    const struct {
        std::string name;
        int entries;
    } cases[] = {
        {"x+y.zip", 2},
        {std::string(13, 'a'), 2},
        {std::string(14, 'a'), 3},
        {std::string(26, 'a'), 3},
        {std::string(27, 'a'), 4},
        {std::string(255, 'a'), 21},
        {"caf\xC3\xA9.zip", 2},
        // 13 characters of two bytes each: still one long entry.
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
         "\xA9\xC3\xA9",
         2},
        // A character beyond the first 65536 is two UTF-16 characters.
        {"\xF0\x9F\x98\x80" + std::string(11, 'a'), 2},
        {"\xF0\x9F\x98\x80" + std::string(12, 'a'), 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(long_name_entries(c.name), c.entries) << c.name;
}

TEST(folded_name, ignores_case_accented_letters_too) {
    EXPECT_EQ(folded_name("Doom Shareware.zip"), folded_name("DOOM SHAREWARE.ZIP"));
    EXPECT_EQ(folded_name("caf\xC3\xA9.zip"), "CAF\xC3\x89.ZIP");
    EXPECT_NE(folded_name("a.zip"), folded_name("b.zip"));
}

// Each list is copied in order onto a blank image by mcopy itself; the
// alias predicted for each name, given the aliases of the names before
// it, must be what mcopy wrote.
TEST(short_alias, is_the_alias_mcopy_gives) {
    SKIP_WITHOUT_MTOOLS();
    const std::vector<std::vector<std::string>> lists = {
        {"doom-shareware-1.9.zip", "doom-shareware-2.0.zip", "Commander Keen 4.zip",
         "one.must.fall.zip", "SimCity2000.zip", "heretic-sw.zip"},
        {"a+b.zip", "a,b.zip", "a;b.zip", "a=b.zip", "a[b].zip", "it's x.zip", "a`b' c.zip"},
        {"a.b.c.d.e.f.g.h.zip", " lead.zip", "x y.zip", "file.html", "x.a b", "a b.ta+r",
         "a b", "12345678 9.zip", "1 2.3 4", "a~ b.zip", "ab~1 c.zip", "a b~1.zip",
         "a{b} c.zip", "a@b#c$ d.zip", "a%b&c(d) e.zip"},
        {"doom-shareware-1.zip", "doom-shareware-2.zip", "doom-shareware-3.zip",
         "doom-shareware-4.zip", "doom-shareware-5.zip", "doom-shareware-6.zip",
         "doom-shareware-7.zip", "doom-shareware-8.zip", "doom-shareware-9.zip",
         "doom-shareware-10.zip", "doom-shareware-11.zip", "x y1.zip", "x y2.zip", "x y3.zip",
         "x y4.zip", "x y5.zip", "x y6.zip", "x y7.zip", "x y8.zip", "x y9.zip", "x y10.zip",
         "x y11.zip"},
    };
    temp_dir dir;
    dir.write("source", "bytes");
    for (const auto& list : lists) {
        std::filesystem::remove("a.img");
        make_image("a.img", {"-f", "1440"});
        std::set<std::string> taken;
        for (const auto& name : list) {
            SCOPED_TRACE(name);
            mtools_output({"mcopy", "-i", "a.img", "source", "::" + name});
            std::vector<fat_root_name> root;
            std::string error;
            ASSERT_TRUE(fat_read_root_names("a.img", &root, &error)) << error;
            ASSERT_EQ(root.back().long_name, name);
            std::string alias = short_alias(name, [&](const std::string& a) { return taken.count(a) > 0; });
            EXPECT_EQ(alias, root.back().short_name);
            EXPECT_TRUE(dos_name_valid(alias.c_str())) << alias;
            EXPECT_EQ(root.back().entries, long_name_entries(name));
            taken.insert(root.back().short_name);
        }
    }
}

// Where mtools turns characters outside ASCII into its code page, the
// alias has "_" for each, so that it reads alike in every code page.
TEST(short_alias, has_a_blank_for_each_character_outside_ascii) {
    auto none = [](const std::string&) { return false; };
    EXPECT_EQ(short_alias("caf\xC3\xA9.zip", none), "CAF_~1.ZIP");
    EXPECT_EQ(short_alias("\xC3\xBC" "ber.zip", none), "_BER~1.ZIP");
    EXPECT_EQ(short_alias("\xCE\xB1\xCE\xB2\xCE\xB3.zip", none), "___~1.ZIP");
    EXPECT_EQ(short_alias("\xF0\x9F\x98\x80.zip", none), "__~1.ZIP");
    EXPECT_EQ(ascii_stand_in("caf\xC3\xA9 \xF0\x9F\x98\x80.zip", '+'), "caf+ ++.zip");
}

// A base that ends in a "~" alone is numbered wrongly by mtools: such a
// name goes to mtools with every "~" as the stand-in, and its alias has
// "_" for each. A "~" anywhere else, or one with digits after it, stays.
TEST(short_alias, a_base_that_ends_in_a_tilde_has_its_tildes_as_blanks) {
    auto none = [](const std::string&) { return false; };
    const struct {
        const char* name;
        const char* given;  // to mtools
        const char* alias;
    } cases[] = {
        {"backup2~old.zip", "backup2+old.zip", "BACKUP~1.ZIP"},
        {"abcdefg~hij.zip", "abcdefg+hij.zip", "ABCDEF~1.ZIP"},
        {"abc~ .zip", "abc+ .zip", "ABC_~1.ZIP"},
        {".abc~.zip", ".abc+.zip", "ABC_~1.ZIP"},
        {"a~b~ ~.z~p", "a+b+ +.z+p", "A_B__~1.Z_P"},
        {"X\xC3\xBCX__X]~abc.zip", "X+X__X]+abc.zip", "X_X__X~1.ZIP"},
        {"abcdefgh~ij.zip", "abcdefgh~ij.zip", "ABCDEF~1.ZIP"},
        {"ab~cdefghij.zip", "ab~cdefghij.zip", "AB~CDE~1.ZIP"},
        {"abcdef~9 x.zip", "abcdef~9 x.zip", "ABCDEF~9.ZIP"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mtools_stand_in(c.name, '+'), c.given) << c.name;
        EXPECT_EQ(short_alias(c.name, none), c.alias) << c.name;
    }
}

// Whatever the name, the alias is an 8.3 name not yet taken.
TEST(short_alias, is_always_an_8_3_name_not_taken) {
    std::set<std::string> taken;
    auto in_use = [&](const std::string& a) { return taken.count(a) > 0; };
    for (const char* name : {"~~~ ~.zip", "~ .zip", "a~ .b~", "~~~~~~~~~~ x", "x.~~~~", " .zip",
                             "++++++++++", "a~.b c", "~"}) {
        for (int i = 0; i < 12; ++i) {
            std::string alias = short_alias(name, in_use);
            EXPECT_TRUE(dos_name_valid(alias.c_str())) << name << " as " << alias;
            EXPECT_FALSE(in_use(alias)) << name << " as " << alias;
            taken.insert(alias);
        }
    }
}

}  // namespace
