#include <gtest/gtest.h>

#include <clocale>

#include "platform/dos/long_names.h"
#include "platform/dos/visible_text.h"
#include "platform/terminal/cp437.h"

namespace {

struct glyph_case {
    unsigned char ch;
    unsigned long unicode;
    line_piece piece;
    char ascii;
};

// The window border's six characters, single lines, a tee and a cross.
const glyph_case line_cases[] = {
    {201, 0x2554, line_upper_left, '+'},  {187, 0x2557, line_upper_right, '+'},
    {205, 0x2550, line_horizontal, '-'},  {186, 0x2551, line_vertical, '|'},
    {200, 0x255A, line_lower_left, '+'},  {188, 0x255D, line_lower_right, '+'},
    {218, 0x250C, line_upper_left, '+'},  {191, 0x2510, line_upper_right, '+'},
    {192, 0x2514, line_lower_left, '+'},  {217, 0x2518, line_lower_right, '+'},
    {196, 0x2500, line_horizontal, '-'},  {179, 0x2502, line_vertical, '|'},
    {204, 0x2560, line_tee_right, '+'},   {185, 0x2563, line_tee_left, '+'},
    {203, 0x2566, line_tee_down, '+'},    {202, 0x2569, line_tee_up, '+'},
    {197, 0x253C, line_cross, '+'},       {216, 0x256A, line_cross, '+'},
    {219, 0x2588, line_block, '#'},       {177, 0x2592, line_shade, '#'},
};

// Single and double lines share their pieces: 201 and 218 differ in Unicode but are both
// line_upper_left, and 197 and 216 are both line_cross.
TEST(cp437, line_characters_in_unicode_and_in_plain_line_drawing) {
    for (const auto& c : line_cases) {
        SCOPED_TRACE(static_cast<int>(c.ch));
        EXPECT_EQ(cp437_to_unicode(c.ch), c.unicode);
        EXPECT_EQ(cp437_line_piece(c.ch), c.piece);
        EXPECT_EQ(cp437_ascii(c.ch), c.ascii);
    }
}

const glyph_case text_cases[] = {
    {'A', 'A', line_none, 'A'},         {'z', 'z', line_none, 'z'},
    {'~', '~', line_none, '~'},         {' ', 0x20, line_none, ' '},
    {0, 0x20, line_none, ' '},          {1, 0x263A, line_none, '?'},
    {27, 0x2190, line_none, '<'},       {127, 0x2302, line_none, '^'},
    {0x80, 0x00C7, line_none, 'C'},     {0x82, 0x00E9, line_none, 'e'},
    {0x9A, 0x00DC, line_none, 'U'},     {0xA4, 0x00F1, line_none, 'n'},
    {0xE1, 0x00DF, line_none, 'B'},     {0xE3, 0x03C0, line_none, 'p'},
    {0xF8, 0x00B0, line_none, 'o'},     {0xFF, 0x00A0, line_none, ' '},
};

TEST(cp437, text_characters) {
    for (const auto& c : text_cases) {
        SCOPED_TRACE(static_cast<int>(c.ch));
        EXPECT_EQ(cp437_to_unicode(c.ch), c.unicode);
        EXPECT_EQ(cp437_line_piece(c.ch), c.piece);
        EXPECT_EQ(cp437_ascii(c.ch), c.ascii);
    }
}

TEST(cp437, every_character_but_zero_comes_back_from_its_unicode) {
    // Zero is left out because 0 and 32 both become 0x20, which can lead back to one of them only.
    // The counter is an int, since an unsigned char would wrap to 0 and never reach 256.
    for (int ch = 1; ch < 256; ++ch)
        EXPECT_EQ(cp437_from_unicode(cp437_to_unicode(static_cast<unsigned char>(ch))), ch)
            << "character " << ch;
}

TEST(cp437, unicode_outside_the_code_page_has_no_character) {
    EXPECT_EQ(cp437_from_unicode(0x20AC), -1);   // euro sign
    EXPECT_EQ(cp437_from_unicode(0x00C0), -1);   // A grave
    EXPECT_EQ(cp437_from_unicode(0x1F600), -1);  // beyond 16 bits
    // This is 0x12554, whose low 16 bits are the 0x2554 of character 201; a lookup that cut its
    // argument to 16 bits would return 201 here.
    EXPECT_EQ(cp437_from_unicode(0x10000 + 0x2554), -1);
}

TEST(cp437, plain_stand_ins_are_printable_ascii) {
    for (int ch = 0; ch < 256; ++ch) {
        char ascii = cp437_ascii(static_cast<unsigned char>(ch));
        EXPECT_GE(ascii, 0x20) << "character " << ch;
        EXPECT_LE(ascii, 0x7E) << "character " << ch;
    }
}

// Every box-drawing character has a piece to draw; nothing else but the
// blocks and shades has one.
TEST(cp437, line_pieces_cover_the_box_drawing_range_only) {
    for (int ch = 0; ch < 256; ++ch) {
        unsigned long unicode = cp437_to_unicode(static_cast<unsigned char>(ch));
        bool box = unicode >= 0x2500 && unicode <= 0x257F;
        bool block = unicode >= 0x2580 && unicode <= 0x259F;
        line_piece piece = cp437_line_piece(static_cast<unsigned char>(ch));
        if (box) {
            EXPECT_NE(piece, line_none) << "character " << ch;
        } else if (!block) {
            // Characters from the block range are checked in neither branch: 219 and 177 have
            // pieces, and line_cases is what fixes them.
            EXPECT_EQ(piece, line_none) << "character " << ch;
        }
    }
}

// The screen draws a cell as the glyph of its PC character and nothing
// else, so whatever text was put in the cells, no character that
// reorders or hides the text around it reaches the terminal from there.
TEST(cp437, no_glyph_is_a_character_that_shows_nothing) {
    // The loop works on UTF-8 text, so a missing locale stops the test here instead of giving
    // misleading failures. The "C" locale is set again after the loop for later tests.
    ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    for (int ch = 0; ch < 256; ++ch) {
        std::u16string glyph(1, static_cast<char16_t>(cp437_to_unicode(static_cast<unsigned char>(ch))));
        std::string text = utf8_of(glyph);
        EXPECT_EQ(visible_text(text), text) << "character " << ch;
    }
    std::setlocale(LC_CTYPE, "C");
}

}  // namespace
