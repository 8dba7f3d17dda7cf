#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/dos/visible_text.h"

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

}  // namespace
