// Plain questions on the controlling terminal, for a task that needs the
// user only now and then (a diskette to insert) and no screen of its own:
// the question is written to /dev/tty and the answer's line read from it,
// whatever standard input and output are.
#pragma once

#include <string>

// False, with why, when there is no terminal to ask on.
bool tty_question_open(std::string* why);
// Writes the question and reads one line (its line end cut). False when
// the terminal's input ended.
bool tty_question_ask(const std::string& question, std::string* answer);
// A line of its own on the terminal.
void tty_question_tell(const std::string& line);
void tty_question_close();
