// The reader of the keyword file of defaults, "velmora.def".
#pragma once

#include "driver/state.h"

// Reads "velmora.def" from the current directory and sets from it the
// output drive, five options and the file specs, and into `volume_name`
// (volume_name_size characters; left alone when null or when the file has
// no VOLUME) the name that "Label diskettes" labels the diskettes with. A missing file changes
// nothing and says nothing; a file that cannot be read, or is not a regular
// file, is reported on standard error and changes nothing. Only its first
// 64 KiB are read; a longer file is told so on standard error. Bad tokens
// are reported on standard output with "invalid option detected %s", one
// after another on one line, their bytes made visible and a token over 29
// bytes cut to its first 29 and "...". LABEL, TRACK and VERIFY are off
// with OFF and on with any other value; DELETE and ERASE, which destroy
// files, take ON or OFF alone, and any other value is reported with its
// keyword ("invalid option detected ERASE 0") and leaves the option off.
// With `message_lines` (where no screen follows: a plan, a run without a
// screen) each bad token is a line of its own on standard error instead,
// "velmora: velmora.def: " and the token (a keyword's value with its
// keyword) and why: "FILESPEC doom-shareware*.zip: longer than 12
// characters", "VOLUME takes one word: Games is not a keyword".
void default_file_read(int16* misc_data, file_spec_entry* file_spec,
                       char* volume_name = nullptr, bool message_lines = false);
