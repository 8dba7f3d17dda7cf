// Code page 437, the PC's character set, against Unicode and against the
// plain ASCII and line-drawing characters of terminals without UTF-8.
#pragma once

// The Unicode character that shows a PC character. The control range 1 to 31
// and 127 give their usual PC glyphs (1 is a smiling face); 0 shows a blank,
// as on the PC screen.
unsigned long cp437_to_unicode(unsigned char ch);

// The PC character of a Unicode character, or -1 when code page 437 has none.
// Space gives 32, never 0.
int cp437_from_unicode(unsigned long code);

// The pieces of a line drawing that terminals without UTF-8 can draw through
// their alternate character set. Those sets have single lines only, so a
// double or mixed line of the PC maps to the single-line piece of its shape.
enum line_piece {
    line_none,
    line_vertical,
    line_horizontal,
    line_upper_left,
    line_upper_right,
    line_lower_left,
    line_lower_right,
    line_tee_right,  // vertical line with a branch to the right
    line_tee_left,   // vertical line with a branch to the left
    line_tee_down,   // horizontal line with a branch downwards
    line_tee_up,     // horizontal line with a branch upwards
    line_cross,
    line_block,
    line_shade,
};
line_piece cp437_line_piece(unsigned char ch);

// A printable ASCII character (32 to 126) close to the PC character: itself
// for ASCII, the base letter for accented ones, '|', '-' and '+' for lines,
// '?' where nothing is close.
char cp437_ascii(unsigned char ch);
