/*
 * Turns a window_spec into an open, titled window, handing back null untitled when opening fails.
 */
#include "driver/windows.h"

WINDOWPTR open_window(const window_spec& spec) {
    WINDOWPTR window = wn_open(spec.page, spec.row, spec.col, spec.width, spec.height,
                               spec.text_attr, spec.border_attr);
    if (window)
        wn_title(window, spec.title);
    return window;
}
