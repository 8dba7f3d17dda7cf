// The tracking log velmora.out, as the copy step writes it and --resume
// reads it: DOS text (lines ended by CR LF), each diskette's lines after
// an empty line and a line of 24 asterisks, one "NAME - SIZE" line per
// file copied, NAME being the file's own name or, for a long name that
// went on under its alias alone, "NAME as ALIAS".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/state.h"

extern const char log_file_name[];  // "velmora.out"
// What comes before each diskette's lines.
extern const char log_separator[];

// One file's line, ended.
std::string log_line(const std::string& name, const std::string& alias, uint64_t size);

struct logged_file {
    std::string name;  // NAME, or "NAME as ALIAS"
    int32 size;
};

// The files of every "NAME - SIZE" line of a log's text, the size after
// the last " - " (a name may hold one); separators, empty lines and
// anything else are no file lines.
std::vector<logged_file> log_files(const std::string& text);

// Whether a logged name is the file of own name `name`: that name itself
// or, for a long name, that name with the 8.3 alias it got.
bool log_names(const std::string& logged, const std::string& name, bool long_name);
