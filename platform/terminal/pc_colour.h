// PC text attributes against terminal colours. A PC attribute holds the
// foreground in bits 0 to 3 (bit 3 brightens it) and the background in bits
// 4 to 6; bit 7 (blink) is not shown. The PC numbers its colours black,
// blue, green, cyan, red, magenta, brown, light grey; curses numbers them
// black, red, green, yellow, blue, magenta, cyan, white: the same three
// bits with blue and red swapped.
#pragma once

#include <curses.h>

// The curses colour number of a PC colour 0 to 7.
int curses_colour_of_pc(int pc_colour);

struct attribute_colours {
    int foreground;  // curses colour 0 to 7
    int background;  // curses colour 0 to 7
    bool bright;     // the foreground's bright variant
};
attribute_colours pc_attribute_colours(unsigned char attr);

// How a cell is drawn with curses colour pairs. The pairs are numbered
// background * foregrounds + foreground, where foregrounds is 16 when the
// terminal has bright colours of its own (a bright foreground is then its
// colour + 8) and 8 when it has not (a bright foreground is then bold).
// Pair 0 is the terminal's own and cannot be set, so black on black, the one
// combination that falls on it, is drawn as a blank in light grey on black:
// it shows nothing but its background anyway. Its bright form (dark grey on
// black) falls there too on terminals without bright colours, and shows as
// light grey on black.
struct cell_look {
    int pair;
    bool bold;
    bool blank;
};
cell_look pc_cell_look(unsigned char attr, int foregrounds);

// The colours of a pair number that pc_cell_look() hands out, for setting up
// the pairs: false for numbers that are never used.
bool colour_pair_colours(int pair, int foregrounds, int* foreground, int* background);

// How a cell is drawn on a terminal without colours, or when the user asked
// for none: every distinction the screens make by colour must stay visible,
// so each PC background has its own mix of the attributes that terminals
// without colour still have. Dark backgrounds (black, blue) are plain; the
// highlight background cyan is bold; green, the form's fields, underlined;
// red and light grey, the windows drawn over the blue ones, reversed;
// brown, the options window's border, reversed and bold; magenta reversed
// and underlined. A bright foreground adds bold.
struct mono_look {
    bool bold;
    bool underline;
    bool reverse;
};
mono_look pc_mono_look(unsigned char attr);
// The same look as curses attributes, as the no-colour screen draws it.
attr_t pc_mono_attributes(unsigned char attr);
