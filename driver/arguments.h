// The command line: the program takes no operands, only --help, --version
// and --skip-menu; anything else is a usage error.
#pragma once

#include <cstdio>

constexpr int run_the_program = -1;

// Prints what the arguments ask for and returns the exit status to end with,
// or run_the_program when the run should go on. Usage errors go to `err`.
// --skip-menu sets *skip_menu.
int parse_command_line(int argc, char** argv, std::FILE* out, std::FILE* err, bool* skip_menu);
