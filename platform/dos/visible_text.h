// Outside text (file names, words of a settings file, the system's error
// texts) made safe to print on a terminal. A byte that the terminal would
// act on instead of showing never passes: control bytes become ^@ .. ^_
// and ^?, and a byte that is not part of a printable character of the
// locale's encoding becomes \xNN. A backslash stays a backslash: the form
// is for reading, not for reversing.
#pragma once

#include <string>

std::string visible_text(const std::string& text);
