// The command line: the program takes no operands, only --help and
// --version; anything else is a usage error.
#pragma once

#include <cstdio>

constexpr int run_the_program = -1;

// Prints what the arguments ask for and returns the exit status to end with,
// or run_the_program when the run should go on. Usage errors go to `err`.
int parse_command_line(int argc, char** argv, std::FILE* out, std::FILE* err);
