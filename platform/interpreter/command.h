// The command runner: our own interpreter of the copy and erase lines the
// program builds. No line ever reaches a shell. It understands
//   copy SOURCE D: [/V]   SOURCE ("QUOTED" when it holds blanks) from the
//                         current directory, or a directory
//                         below it (SUB\NAME or SUB/NAME), onto the current
//                         diskette of drive D (A: or B:) under its own
//                         name, replacing a file of that name that was
//                         there before this diskette; /V reads the copy
//                         back and compares
//   erase NAME, del NAME  removes NAME from the current directory
//   > FILE                sends the command's messages to FILE in the
//                         current directory, replacing it
// and answers in the DOS manner.
#pragma once

#include <cstdint>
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
    command_name_taken,     // "Duplicate file name": copied onto this diskette already
    command_access_denied,  // "Access denied": the source cannot be read
    command_source_changed, // "File changed": not the file that was listed
    command_bad_name,       // "Invalid filename": no diskette takes the name
    command_onto_itself,    // "File cannot be copied onto itself"
    command_interrupted,    // a termination signal came during the copy
    command_failed,         // anything else, with its reason
};

// A failure of the file rather than of the diskette: copying the same file
// onto another diskette would fail again. A target that is the source
// itself is the diskette's: another diskette takes the file.
bool command_failure_of_the_file(command_failure failure);

// The file a copy must find under its source's name: the one that was
// listed, by device and inode, and of the size it had. `digest`: the
// SHA-256 of the bytes copied is wanted; it costs a second reading of
// every byte, so it is left out where nothing would read it.
struct command_source {
    uint64_t device;
    uint64_t inode;
    int64_t size;
    bool digest;
};

struct command_result {
    command_failure failure;
    std::string message;         // what the command said, line ends included
    std::string reason;          // a short reason for the user, when it failed
    std::string redirect_error;  // the redirection's file could not be written
    uint64_t copied_bytes;       // the size a copy really copied
    // Of a copy that succeeded: the SHA-256 of the bytes copied (empty when
    // it was not asked for or they could not be read again) and its
    // source's time of last change.
    std::string sha256;
    int64_t source_mtime_seconds;
    int32_t source_mtime_nanoseconds;
    // A copy that replaced a file of its name on the diskette: that file's
    // name there and its size.
    bool replaced;
    std::string replaced_name;
    uint64_t replaced_bytes;
    std::string stored_name;     // the name the copy has on the diskette
};

// Runs one line and waits for it to end. True when the command did what it
// was asked; the result says what went wrong otherwise. The source of a
// copy is opened once, without waiting on a FIFO, and copied from that
// open file; with `listed` it must be that file, or the copy fails before
// anything is written.
bool run_command(const char* command_string, const command_source* listed,
                 command_result* result);
bool run_command(const char* command_string, command_result* result);
