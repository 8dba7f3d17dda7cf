#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/dos/visible_text.h"
#include "support/case_names.h"

namespace {

struct visible_case {
    std::string raw;
    std::string shown;
};

// Restores the C locale afterwards, so the other tests see what they
// always saw.
struct locale_scope {
    explicit locale_scope(const char* name) { ok = std::setlocale(LC_CTYPE, name) != nullptr; }
    ~locale_scope() { std::setlocale(LC_CTYPE, "C"); }
    bool ok;
};

const visible_case utf8_cases[] = {
    {"A.ZIP", "A.ZIP"},
    {std::string("o\0ff", 4), "o^@ff"},
    {"\x1b]0;owned\x07", "^[]0;owned^G"},
    {"\x1b[2J\x1b[?25l", "^[[2J^[[?25l"},
    {"tab\there\r\n", "tab^Ihere^M^J"},
    {"del\x7f", "del^?"},
    {"caf\xc3\xa9", "caf\xc3\xa9"},           // a printable UTF-8 character passes
    {"bad\xff", "bad\\xff"},                  // no UTF-8 at all
    {"cut\xc3", "cut\\xc3"},                  // a sequence that never ends
    {"c1\xc2\x9b" "31m", "c1\\xc2\\x9b31m"},  // CSI as a C1 control character
    {"back\\slash", "back\\slash"},
};

TEST(visible_text, control_and_undecodable_bytes_are_shown_escaped_in_utf8) {
    locale_scope utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok);
    for (const auto& c : utf8_cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(visible_text(c.raw), c.shown);
    }
}

TEST(visible_text, in_the_c_locale_every_byte_above_ascii_is_escaped) {
    locale_scope plain("C");
    EXPECT_EQ(visible_text("caf\xc3\xa9 \x1b"), "caf\\xc3\\xa9 ^[");
    EXPECT_EQ(visible_text("plain text"), "plain text");
}

// Characters that show nothing of their own but reorder, join or hide the
// text around them: each is shown as its bytes, and the text beside it as
// it is. Their printable neighbours pass, so the ranges are no wider than
// they must be.
struct invisible_case {
    const char* name;
    std::string raw;
    std::string shown;
};

void PrintTo(const invisible_case& c, std::ostream* out) {
    *out << c.name;
}

const invisible_case invisible_cases[] = {
    {"right-to-left override", "evil\u202Efdp.exe", "evil\\xe2\\x80\\xaefdp.exe"},
    {"embeddings and their pop", "\u202A" "a" "\u202B" "b" "\u202C",
     "\\xe2\\x80\\xaaa\\xe2\\x80\\xabb\\xe2\\x80\\xac"},
    {"left-to-right override", "\u202D" "x", "\\xe2\\x80\\xadx"},
    {"isolates", "\u2066" "a" "\u2067" "b" "\u2068" "c" "\u2069",
     "\\xe2\\x81\\xa6a\\xe2\\x81\\xa7b\\xe2\\x81\\xa8c\\xe2\\x81\\xa9"},
    {"left-to-right and right-to-left marks", "\u200E" "\u200F",
     "\\xe2\\x80\\x8e\\xe2\\x80\\x8f"},
    {"arabic letter mark", "a\u061C" "b", "a\\xd8\\x9cb"},
    {"zero-width space, non-joiner and joiner", "a\u200B" "b\u200C" "c\u200D" "d",
     "a\\xe2\\x80\\x8bb\\xe2\\x80\\x8cc\\xe2\\x80\\x8dd"},
    {"word joiner and invisible plus", "\u2060" "\u2064", "\\xe2\\x81\\xa0\\xe2\\x81\\xa4"},
    {"byte order mark", "\uFEFF" "A.ZIP", "\\xef\\xbb\\xbfA.ZIP"},
    {"mongolian vowel separator", "a\u180E" "b", "a\\xe1\\xa0\\x8eb"},
    {"soft hyphen", "soft\u00AD" "hyphen", "soft\\xc2\\xadhyphen"},
    {"line and paragraph separators", "one\u2028" "two\u2029",
     "one\\xe2\\x80\\xa8two\\xe2\\x80\\xa9"},
    {"hangul filler", "\u3164" ".zip", "\\xe3\\x85\\xa4.zip"},
    {"variation selector", "a\uFE0F", "a\\xef\\xb8\\x8f"},
    {"interlinear annotation", "\uFFF9" "a\uFFFB", "\\xef\\xbf\\xb9a\\xef\\xbf\\xbb"},
    {"tag characters", "flag\U000E0067\U000E007F",
     "flag\\xf3\\xa0\\x81\\xa7\\xf3\\xa0\\x81\\xbf"},
    // Printable characters next to the ranges.
    {"hyphen, per mille sign and registered sign", "\u2010\u2030\u00AE",
     "\u2010\u2030\u00AE"},
    {"arabic and hebrew letters", "\u0627\u05D0", "\u0627\u05D0"},
};

class visible_text_invisible_test : public ::testing::TestWithParam<invisible_case> {};

TEST_P(visible_text_invisible_test, characters_that_show_nothing_are_shown_as_their_bytes) {
    locale_scope utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok);
    EXPECT_EQ(visible_text(GetParam().raw), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(characters, visible_text_invisible_test,
                         ::testing::ValuesIn(invisible_cases), case_named());

// The columns a terminal gives a text, so that a plan's sizes line up
// after names of any script.
struct columns_case {
    const char* name;
    std::string text;
    size_t columns;
};

const columns_case columns_cases[] = {
    {"ASCII", "KEEN4.ZIP", 9},
    {"a letter with an accent", "caf\u00E9.zip", 8},
    {"a combining accent takes none", "cafe\u0301.zip", 8},
    {"CJK letters take two each", "\u65E5\u672C.zip", 8},
    {"an emoji takes two", "\U0001F3AE.zip", 6},
    {"bytes shown escaped take one each", "bad\\xff", 7},
};

TEST(text_columns, wide_and_combining_characters_take_the_columns_a_terminal_gives_them) {
    locale_scope utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok);
    for (const auto& c : columns_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_columns(c.text), c.columns);
    }
}

// Cut between characters, never inside one, to what the columns hold: a
// wide character that would take the last column and one more stays out.
TEST(cut_to_columns, keeps_what_the_columns_hold_and_cuts_between_characters) {
    locale_scope utf8("C.UTF-8");
    ASSERT_TRUE(utf8.ok);
    const struct {
        const char* name;
        std::string text;
        size_t width;
        std::string kept;
    } cases[] = {
        {"shorter than the width", "KEEN4.ZIP", 20, "KEEN4.ZIP"},
        {"ASCII cut", "doom-shareware-1.9.zip", 4, "doom"},
        {"a wide letter that does not fit", "ab\u65E5\u672C", 3, "ab"},
        {"a wide letter that fits", "ab\u65E5\u672C", 4, "ab\u65E5"},
        {"an accent stays with its letter", "cafe\u0301s", 4, "cafe\u0301"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cut_to_columns(c.text, c.width), c.kept);
    }
}

}  // namespace
