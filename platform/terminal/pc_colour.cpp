#include "platform/terminal/pc_colour.h"

int curses_colour_of_pc(int pc_colour) {
    return (pc_colour & 2) | ((pc_colour & 1) << 2) | ((pc_colour & 4) >> 2);
}

attribute_colours pc_attribute_colours(unsigned char attr) {
    return {curses_colour_of_pc(attr & 7), curses_colour_of_pc((attr >> 4) & 7), (attr & 8) != 0};
}

cell_look pc_cell_look(unsigned char attr, int foregrounds) {
    attribute_colours colours = pc_attribute_colours(attr);
    int foreground = colours.foreground;
    bool bold = false;
    if (colours.bright && foregrounds >= 16)
        foreground += 8;
    else if (colours.bright)
        bold = true;
    int pair = colours.background * foregrounds + foreground;
    if (pair != 0)
        return {pair, bold, false};
    // Black on black would need pair 0. Dark grey on black, its bright form
    // on a terminal without bright colours, shows in light grey instead.
    const int light_grey_on_black = 0 * foregrounds + curses_colour_of_pc(7);
    return {light_grey_on_black, false, !bold};
}

bool colour_pair_colours(int pair, int foregrounds, int* foreground, int* background) {
    if (pair <= 0 || pair >= 8 * foregrounds)
        return false;
    *foreground = pair % foregrounds;
    *background = pair / foregrounds;
    return true;
}

namespace {

// Indexed by the PC background colour 0 to 7.
const mono_look mono_of_background[8] = {
    {false, false, false},  // black
    {false, false, false},  // blue
    {false, true, false},   // green
    {true, false, false},   // cyan
    {false, false, true},   // red
    {false, true, true},    // magenta
    {true, false, true},    // brown
    {false, false, true},   // light grey
};

}  // namespace

mono_look pc_mono_look(unsigned char attr) {
    mono_look look = mono_of_background[(attr >> 4) & 7];
    if (attr & 8)
        look.bold = true;
    return look;
}

attr_t pc_mono_attributes(unsigned char attr) {
    mono_look mono = pc_mono_look(attr);
    attr_t attrs = A_NORMAL;
    if (mono.bold)
        attrs |= A_BOLD;
    if (mono.underline)
        attrs |= A_UNDERLINE;
    if (mono.reverse)
        attrs |= A_REVERSE;
    return attrs;
}
