// Runs one of the mtools programs (mcopy, mdel, mformat, mtype, mdir) as a
// child process: an argument vector handed to execvp, never a shell, with
// /dev/null as its standard input so that a question it might ask is
// answered by end of file instead of waiting for a terminal it must not use.
#pragma once

#include <string>
#include <vector>

struct mtools_run {
    bool started;         // false: the program could not be started at all
    bool not_installed;   // ... because it was not found on PATH
    bool interrupted;     // abandoned because the interrupt check said so
    int exit_status;      // the exit status, or -1 when ended by a signal
    std::string errors;   // its standard error, trimmed, lines joined by "; "
    std::string output;   // its standard output, when asked for
};

// Runs arguments[0] with the arguments given, in the caller's environment
// plus MTOOLS_SKIP_CHECK=1 (no geometry complaints about images),
// MTOOLS_NO_VFAT=0 and MTOOLS_NAME_NUMERIC_TAIL=1, whatever a user's
// mtools settings say: a long name then always gets its long entries and
// an alias with "~N" (MTOOLS_NO_VFAT=1 would only store a name of mixed
// case such as "Readme.txt", which the program never gives, as an 8.3 one
// of a single case). Standard output is kept in run->output
// when keep_output is set and discarded otherwise, so that nothing reaches
// the screen. `pending`, when not null, is polled while the child runs;
// once it returns true the child is stopped and waited for and the run is
// marked interrupted. True when the program ran and exited with status 0.
// `input`, when not -1, is the child's standard input instead of
// /dev/null: an open file it can read as /dev/fd/0 whatever becomes of
// the file's name meanwhile. The child never outlives the calling
// process: when that ends, however (SIGKILL too), the child is killed, so
// that no write goes on that the program cannot tell of, and no lock the
// child shares stays held. `medium`, when not -1, is open in the child
// as descriptor 3, so that "-i" mtools_medium_path names the very image or
// device the caller opened, whatever stands under its name by then.
bool run_mtools(const std::vector<std::string>& arguments, bool keep_output, bool (*pending)(),
                mtools_run* run, int input = -1, int medium = -1);

// The lines of what a program wrote (mdir's listing), each without the
// "\r" and blanks at its end.
std::vector<std::string> mtools_lines(const std::string& output);

// The name of the `medium` of run_mtools in the child.
inline const char mtools_medium_path[] = "/dev/fd/3";

// What went wrong with a run that did not succeed, in a few words for the
// user: "mtools is not installed (mcopy not found)", the program's own
// messages, or how it ended.
std::string mtools_failure_text(const std::vector<std::string>& arguments, const mtools_run& run);

// Whether the program is on PATH; a drive that needs mtools is not ready
// without it, which is better told before a diskette is filled than by
// every copy failing.
bool mtools_program_found(const std::string& program);
