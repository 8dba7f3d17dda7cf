// The command runner: our own interpreter of the copy and erase lines the
// program builds. No line ever reaches a shell. It understands
//   copy SOURCE D: [/V]   SOURCE from the current directory onto the current
//                         diskette of drive D (A: or B:), replacing a file
//                         of that name; /V reads the copy back and compares
//   erase NAME, del NAME  removes NAME from the current directory
//   > FILE                sends the command's messages to FILE in the
//                         current directory, replacing it
// and answers in the DOS manner.
#pragma once

#include <string>

enum command_failure {
    command_ok,
    command_bad_command,    // "Bad command or file name"
    command_invalid_drive,  // the target is not A: or B:
    command_file_not_found, // "File not found - NAME"
    command_not_ready,      // "Drive not ready"
    command_disk_full,      // "Insufficient disk space"
    command_write_protected,
    command_verify_error,   // "Verify error"
    command_interrupted,    // a termination signal came during the copy
    command_failed,         // anything else, with its reason
};

struct command_result {
    command_failure failure;
    std::string message;         // what the command said, line ends included
    std::string reason;          // a short reason for the user, when it failed
    std::string redirect_error;  // the redirection's file could not be written
};

// Runs one line and waits for it to end. True when the command did what it
// was asked; the result says what went wrong otherwise.
bool run_command(const char* command_string, command_result* result);
