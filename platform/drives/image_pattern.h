// The name of an image set: a path with one number field, such as
// "floppies/disk%02d.img", from which the name of each diskette's image is
// made. The field is read by our own code, so the user's text never becomes
// a printf format.
#pragma once

#include <string>

struct image_pattern {
    bool has_field;     // false: a plain path, `prefix` holds all of it
    std::string prefix; // text before the field, "%%" already made "%"
    std::string suffix; // text after the field, likewise
    int width;          // the field's minimum width, 0 for none
    bool zero_pad;      // "%0Nd": padded with zeros rather than blanks
};

// Reads `text`. A field is "%d", "%Nd" or "%0Nd" (N from 1 to 9); "%%" is a
// literal percent sign. Any other use of "%", or a second field, is an
// error that `error` explains.
bool parse_image_pattern(const std::string& text, image_pattern* pattern, std::string* error);

// The path of image `number` (1 and up) of the set (the plain path when it
// has no field).
std::string image_pattern_path(const image_pattern& pattern, int number);
