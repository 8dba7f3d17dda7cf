// The names of a listed file, as the log, the report, the plan and the
// copy window give them.
#pragma once

#include <string>

#include "driver/state.h"

// The file's own name: its long name, or its 8.3 name as it was found.
std::string own_name(const FILE_INFO& file, const FILE_ORIGIN& origin);

// The name as the spec found it: below the current directory with its
// directory part ("sub/doom-shareware-1.9.zip").
std::string listed_name(const FILE_INFO& file, const FILE_ORIGIN& origin);

// A text as the screen's cells show it, one PC character a character ("?"
// where the PC has none, and for bytes that are no text); when it is
// longer than `width` cells it is cut there, its last cell marking the cut.
std::string screen_cells(const std::string& text, size_t width);
