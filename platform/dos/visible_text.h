// Outside text (file names, words of a settings file, the system's error
// texts) made safe to print on a terminal. A byte that the terminal would
// act on instead of showing never passes: control bytes become ^@ .. ^_
// and ^?, and a byte that is not part of a printable character of the
// locale's encoding becomes \xNN. So do the bytes of a character that
// shows nothing of its own but reorders, joins or hides the text around
// it (the bidirectional controls such as U+202E, zero-width characters,
// the byte order mark, tags, line and paragraph separators): a name must
// not read as another. A backslash stays a backslash: the form is for
// reading, not for reversing.
#pragma once

#include <string>

std::string visible_text(const std::string& text);

// The terminal columns a visible text takes in the locale (wcwidth): two
// for a wide character such as a CJK letter or most emoji, none for a
// combining mark, one for a byte that is no character.
size_t text_columns(const std::string& text);
// As much of the text as `width` terminal columns hold, cut between
// characters.
std::string cut_to_columns(const std::string& text, size_t width);
