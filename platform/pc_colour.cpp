#include "platform/pc_colour.h"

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
