/*
 * Keeps one descriptor for /dev/tty, shared by the questions, the answers and the told lines.
 * Until opening succeeds, asking returns false and telling does nothing; closing resets the
 * descriptor, so the terminal can be opened again.
 */
#include "platform/terminal/tty_question.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

int tty = -1;

// write() may take only part of the text, so each pass goes on from the count already written.
void put(const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t wrote = write(tty, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        done += static_cast<size_t>(wrote);
    }
}

}  // namespace

bool tty_question_open(std::string* why) {
    if (tty >= 0)
        return true;
    tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0)
        *why = std::string("there is no terminal to ask on: ") + std::strerror(errno);
    return tty >= 0;
}

bool tty_question_ask(const std::string& question, std::string* answer) {
    answer->clear();
    if (tty < 0)
        return false;
    put(question);
    for (;;) {
        char c;
        ssize_t got = read(tty, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        if (c == '\n')
            break;
        // Beyond 256 characters the line is still read to its end, so the excess does not become
        // the next answer.
        if (answer->size() < 256)
            *answer += c;
    }
    if (!answer->empty() && answer->back() == '\r')
        answer->pop_back();
    return true;
}

void tty_question_tell(const std::string& line) {
    if (tty >= 0)
        put(line + "\n");
}

void tty_question_close() {
    if (tty >= 0)
        close(tty);
    tty = -1;
}
