// The command line, read with getopt_long: options only, no operands.
#pragma once

#include <cstdio>

constexpr int run_the_program = -1;

// What the command line asks of the run.
struct run_options {
    bool skip_menu;  // --skip-menu
    bool plan;       // --plan: print the plan and end
    bool resume;     // --resume: what velmora.cat lists counts as copied
    int format_kb;   // --format: 0 when not given
    bool check;      // --check: read the set back against velmora.cat and end
    bool short_names;  // --short-names: long names go on under their aliases alone
    bool group;        // --group: the files grouped onto the fewest diskettes first
    bool batch;        // --batch: the copy with no screen and no key, onto an image set
    bool tsv;          // --tsv: the plan as tab-separated lines, one per file
    // The options window's T, V, L, D and E, switched on as velmora.def's
    // keywords would; D given here is the user's yes to its deletions.
    bool track;
    bool verify;
    bool label;
    bool delete_files;
    bool erase;
    const char* restore_into;  // --restore DIR: the set brought back into DIR; null when not given
    bool in_place;             // --in-place: DIR may be a directory the set came from
};

// Prints what the arguments ask for and returns the exit status to end with,
// or run_the_program when the run should go on. A wrong word (an unknown
// option, a missing or unwanted option argument, an operand) is
// named on one line on `err`, with status 2, whatever else the line holds;
// otherwise --help, then --version, is printed on `out` with status 0.
int read_arguments(int argc, char** argv, std::FILE* out, std::FILE* err,
                   run_options* options);
