// The volume label that "Label diskettes" gives each diskette: a name, a
// blank and the diskette's number, in DOS's 11 characters.
#pragma once

#include <string>

constexpr size_t label_length = 11;

// The name is the VOLUME value when there is one, else the last part of
// the current directory's path, in capitals, each character a label does
// not take made "_", and cut so that the blank and the number (two
// digits, three past 99) still fit: "GAMES 01", "MY GAMES 01".
std::string diskette_label(const char* volume_name, const char* directory_path, int number);
