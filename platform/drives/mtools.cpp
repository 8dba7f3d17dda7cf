#include "platform/drives/mtools.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dos/text_file.h"

extern char** environ;

namespace {

constexpr int poll_interval_ms = 100;
// How long a stopped child gets to tidy up after SIGTERM before SIGKILL.
constexpr int stop_grace_polls = 20;

struct child_pipes {
    int error_read = -1, error_write = -1;
    int output_read = -1, output_write = -1;
    int exec_read = -1, exec_write = -1;
};

void close_fd(int* fd) {
    if (*fd >= 0)
        close(*fd);
    *fd = -1;
}

void close_all(child_pipes* pipes) {
    close_fd(&pipes->error_read);
    close_fd(&pipes->error_write);
    close_fd(&pipes->output_read);
    close_fd(&pipes->output_write);
    close_fd(&pipes->exec_read);
    close_fd(&pipes->exec_write);
}

// When the program was started with standard input, output or error
// closed, a new descriptor can be 0, 1 or 2, and the child's dup2 calls
// would overwrite one with another. Moving every descriptor the child uses
// above 2 keeps them apart.
int above_standard(int fd) {
    if (fd < 0 || fd > 2)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    close(fd);
    return moved;
}

bool open_pipe(int* read_end, int* write_end) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    *read_end = above_standard(ends[0]);
    *write_end = above_standard(ends[1]);
    return *read_end >= 0 && *write_end >= 0;
}

// The environment is built before vfork, so the child only has to exec.
std::vector<std::string> child_environment() {
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        if (std::strncmp(*entry, "MTOOLS_SKIP_CHECK=", 18) == 0 ||
            std::strncmp(*entry, "MTOOLS_NO_VFAT=", 15) == 0 ||
            std::strncmp(*entry, "MTOOLS_NAME_NUMERIC_TAIL=", 25) == 0)
            continue;
        entries.push_back(*entry);
    }
    entries.push_back("MTOOLS_SKIP_CHECK=1");
    entries.push_back("MTOOLS_NO_VFAT=0");
    entries.push_back("MTOOLS_NAME_NUMERIC_TAIL=1");
    return entries;
}

std::vector<char*> pointers_to(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// The child shares the program's memory until it execs (vfork), so it
// starts with every signal blocked: no handler of the program's may run in
// it. Each one the program catches is put back to the default before the
// signals are let through; the exec would do so itself, but too late.
void default_caught_signals() {
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction action;
        if (sigaction(sig, nullptr, &action) == 0 && action.sa_handler != SIG_DFL &&
            action.sa_handler != SIG_IGN)
            signal(sig, SIG_DFL);
    }
}

// In the child, between vfork and exec: only async-signal-safe calls, and
// nothing written that the program reads, since its memory is the
// program's.
[[noreturn]] void exec_child(char** argv, char** envp, int input_fd, int medium_fd, int null_fd,
                             const child_pipes& pipes, pid_t parent) {
    default_caught_signals();
    // The child ends with the program, however the program ends: one that
    // went on after a SIGKILL would finish a write no log tells of, and
    // hold the medium's lock meanwhile. What mtools keeps in memory (the
    // FAT, the directory) is then never written, so the medium stays as it
    // was. A parent gone before the request took effect is seen at once.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
        _exit(127);
    // Its own process group keeps a terminal's interrupt key away from the
    // child; the program decides when a copy is abandoned.
    setpgid(0, 0);
    const int reset[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD};
    for (int sig : reset)
        signal(sig, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    dup2(input_fd >= 0 ? input_fd : null_fd, 0);
    dup2(pipes.output_write >= 0 ? pipes.output_write : null_fd, 1);
    dup2(pipes.error_write, 2);
    // Descriptor 3 last: what stood there before is close-on-exec and has
    // been copied to 0, 1 or 2 already. A medium that is 3 itself keeps it
    // only once its close-on-exec flag is cleared.
    if (medium_fd == 3)
        fcntl(3, F_SETFD, 0);
    else if (medium_fd >= 0)
        dup2(medium_fd, 3);
    execvpe(argv[0], argv, envp);
    int error = errno;
    ssize_t ignored = write(pipes.exec_write, &error, sizeof error);
    (void)ignored;
    _exit(127);
}

// vfork: the child borrows the program's memory until its exec instead of
// a copy of it, which for each of a run's many children cost more than the
// rest of the program's part in the copy. A function of its own, so that
// nothing the caller keeps in registers lives across the vfork. -1 with
// the errno when no child could be started.
pid_t start_child(char** argv, char** envp, int input_fd, int medium_fd, int null_fd,
                  const child_pipes& pipes) {
    pid_t parent = getpid();
    sigset_t all, before;
    sigfillset(&all);
    sigprocmask(SIG_SETMASK, &all, &before);
    pid_t pid = vfork();
    if (pid == 0)
        exec_child(argv, envp, input_fd, medium_fd, null_fd, pipes, parent);
    int start_error = errno;
    sigprocmask(SIG_SETMASK, &before, nullptr);
    errno = start_error;
    return pid;
}

// Whether a file of that name is on PATH at all. execvp reports EACCES as
// soon as one PATH directory cannot be searched, so its error alone does
// not tell a missing program from one that cannot be run.
bool on_path(const std::string& name) {
    struct stat info;
    if (name.find('/') != std::string::npos)
        return stat(name.c_str(), &info) == 0;
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/bin:/usr/bin";
    size_t start = 0;
    for (;;) {
        size_t end = directories.find(':', start);
        std::string directory = directories.substr(start, end == std::string::npos ? end : end - start);
        std::string candidate = (directory.empty() ? std::string(".") : directory) + "/" + name;
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode))
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

void sleep_one_poll() {
    timespec pause{0, poll_interval_ms * 1000000L};
    nanosleep(&pause, nullptr);
}

// Stops the child: SIGTERM to let it finish its write, SIGKILL when it does
// not end within the grace time. Returns its wait status.
int stop_child(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < stop_grace_polls; ++i) {
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return status;
        if (done < 0 && errno != EINTR)
            return status;
        sleep_one_poll();
    }
    kill(pid, SIGKILL);
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

int wait_child(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return 0;
    }
    return status;
}

// Reads what is there on one pipe; closes it at end of file.
void drain(int* fd, std::string* into) {
    char buffer[8192];
    ssize_t got = read(*fd, buffer, sizeof buffer);
    if (got > 0) {
        into->append(buffer, static_cast<size_t>(got));
    } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
        close_fd(fd);
    }
}

// Collects the child's output until both pipes close. False when `pending`
// asked for the run to be abandoned first.
bool collect(child_pipes* pipes, bool (*pending)(), std::string* output, std::string* errors) {
    while (pipes->error_read >= 0 || pipes->output_read >= 0) {
        if (pending && pending())
            return false;
        pollfd fds[2];
        int count = 0;
        if (pipes->error_read >= 0)
            fds[count++] = {pipes->error_read, POLLIN, 0};
        if (pipes->output_read >= 0)
            fds[count++] = {pipes->output_read, POLLIN, 0};
        int ready = poll(fds, count, poll_interval_ms);
        if (ready <= 0)
            continue;  // a timeout or a signal: look at `pending` again
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == pipes->error_read)
                drain(&pipes->error_read, errors);
            else
                drain(&pipes->output_read, output);
        }
    }
    return !(pending && pending());
}

std::string trimmed(const std::string& text) {
    std::string joined;
    for (const std::string& line : text_lines(text)) {
        size_t first = line.find_first_not_of(" \t\r");
        size_t last = line.find_last_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        if (!joined.empty())
            joined += "; ";
        joined += line.substr(first, last - first + 1);
    }
    return joined;
}

// The exec pipe closes on a successful exec; otherwise the child sends
// the reason first. This tells a program that is not there from one that
// ran and exited with status 127. True, the child waited for and the
// pipes closed, when the exec failed.
bool exec_failed(child_pipes* pipes, pid_t pid, const std::string& program, mtools_run* run) {
    int exec_error = 0;
    ssize_t got;
    while ((got = read(pipes->exec_read, &exec_error, sizeof exec_error)) < 0 && errno == EINTR) {
    }
    close_fd(&pipes->exec_read);
    if (got != static_cast<ssize_t>(sizeof exec_error))
        return false;
    wait_child(pid);
    close_all(pipes);
    run->not_installed = !on_path(program);
    run->errors = "cannot start " + program + ": " + std::strerror(exec_error);
    return true;
}

}  // namespace

bool run_mtools(const std::vector<std::string>& arguments, bool keep_output, bool (*pending)(),
                mtools_run* run, int input, int medium) {
    *run = mtools_run{false, false, false, -1, "", ""};
    if (arguments.empty())
        return false;
    std::vector<std::string> argument_texts = arguments;
    std::vector<std::string> environment = child_environment();
    std::vector<char*> argv = pointers_to(argument_texts);
    std::vector<char*> envp = pointers_to(environment);

    child_pipes pipes;
    int null_fd = above_standard(open("/dev/null", O_RDWR | O_CLOEXEC));
    // Moved above 2 like the pipes, so that the child's dup2 calls cannot
    // overwrite it before it becomes standard input.
    int input_fd = input >= 0 ? fcntl(input, F_DUPFD_CLOEXEC, 3) : -1;
    int medium_fd = medium >= 0 ? fcntl(medium, F_DUPFD_CLOEXEC, 3) : -1;
    bool ready = null_fd >= 0 && (input < 0 || input_fd >= 0) &&
                 (medium < 0 || medium_fd >= 0) && open_pipe(&pipes.error_read, &pipes.error_write) &&
                 open_pipe(&pipes.exec_read, &pipes.exec_write) &&
                 (!keep_output || open_pipe(&pipes.output_read, &pipes.output_write));
    pid_t pid = ready ? start_child(argv.data(), envp.data(), input_fd, medium_fd, null_fd, pipes)
                      : -1;
    int start_error = errno;
    close_fd(&null_fd);
    close_fd(&input_fd);
    close_fd(&medium_fd);
    close_fd(&pipes.error_write);
    close_fd(&pipes.output_write);
    close_fd(&pipes.exec_write);
    if (pid < 0) {
        close_all(&pipes);
        run->errors = std::string("cannot start ") + arguments[0] + ": " + std::strerror(start_error);
        return false;
    }

    if (exec_failed(&pipes, pid, arguments[0], run))
        return false;
    run->started = true;

    std::string errors;
    bool finished = collect(&pipes, pending, &run->output, &errors);
    close_all(&pipes);
    int status = finished ? wait_child(pid) : stop_child(pid);
    run->interrupted = !finished;
    run->errors = trimmed(errors);
    if (WIFEXITED(status))
        run->exit_status = WEXITSTATUS(status);
    return finished && run->exit_status == 0;
}

bool mtools_program_found(const std::string& program) {
    return on_path(program);
}

std::vector<std::string> mtools_lines(const std::string& output) {
    std::vector<std::string> lines = text_lines(output);
    for (std::string& line : lines)
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
    return lines;
}

std::string mtools_failure_text(const std::vector<std::string>& arguments, const mtools_run& run) {
    std::string program = arguments.empty() ? "mtools" : arguments[0];
    if (run.not_installed)
        return "mtools is not installed (" + program + " not found)";
    if (run.interrupted)
        return program + " was interrupted";
    if (!run.errors.empty())
        return run.errors;
    if (run.exit_status >= 0)
        return program + " failed with exit status " + std::to_string(run.exit_status);
    return program + " was ended by a signal";
}
