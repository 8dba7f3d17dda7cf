// Runs a command in a pseudo-terminal of 80x25, types a fixed string of
// keys into it and throws away what it draws, so that a whole interactive
// run can be timed from outside like any other command.
//
// Usage: keys_in_pty KEYS COMMAND [ARG...]
//
// KEYS are typed at once, before the command reads any: the program takes
// them one by one as it asks, as a user who typed ahead. The terminal
// starts without echo and line editing, so none of them waits for a
// newline. TERM is xterm-256color unless already set. Exits with the
// command's status (128 + the signal that ended it), 2 when it cannot run.
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool write_all(int fd, const char* bytes, size_t size) {
    while (size > 0) {
        ssize_t wrote = write(fd, bytes, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes += wrote;
        size -= static_cast<size_t>(wrote);
    }
    return true;
}

// Until the command and whatever shares its terminal closed it.
void drain(int master) {
    char buffer[65536];
    for (;;) {
        ssize_t got = read(master, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: keys_in_pty KEYS COMMAND [ARG...]\n");
        return 2;
    }
    termios modes{};
    cfmakeraw(&modes);
    modes.c_oflag |= OPOST | ONLCR;
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    int master = -1;
    pid_t child = forkpty(&master, nullptr, &modes, &size);
    if (child < 0) {
        std::perror("keys_in_pty: forkpty");
        return 2;
    }
    if (child == 0) {
        setenv("TERM", "xterm-256color", 0);
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "keys_in_pty: cannot run %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    if (!write_all(master, argv[1], std::strlen(argv[1])))
        std::perror("keys_in_pty: typing the keys");
    drain(master);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    close(master);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}
