// What the end-to-end tests of the copy share: the mtools programs, run
// the way a user would look into a diskette image; a replay of everything
// the program wrote, for screens that stand only for a moment; and the
// cells of the copy window, the Floppy Request and the Drive Spec prompt as
// they must look.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"

extern char** environ;

namespace copy_support {

namespace fs = std::filesystem;

// --- mtools ----------------------------------------------------------------

struct tool_result {
    bool ok = false;  // exited with status 0
    std::string output;
    std::string errors;
};

inline std::vector<char*> argument_pointers(std::vector<std::string>* texts) {
    std::vector<char*> pointers;
    for (auto& text : *texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Reads both pipes until the child has closed them, so that neither can
// fill up and stop it.
inline void collect_output(int out_fd, int err_fd, tool_result* result) {
    int fds[2] = {out_fd, err_fd};
    std::string* into[2] = {&result->output, &result->errors};
    while (fds[0] >= 0 || fds[1] >= 0) {
        pollfd polled[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
        if (poll(polled, 2, -1) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i] < 0 || polled[i].revents == 0)
                continue;
            char buffer[65536];
            ssize_t got = read(fds[i], buffer, sizeof buffer);
            if (got > 0) {
                into[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(fds[i]);
                fds[i] = -1;
            }
        }
    }
}

// Runs one mtools program with an argument vector, never through a shell,
// with MTOOLS_SKIP_CHECK=1 so that an image's geometry draws no complaint.
inline tool_result run_tool(std::vector<std::string> arguments) {
    tool_result result;
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "MTOOLS_SKIP_CHECK=", 18) != 0)
            environment.push_back(*entry);
    environment.push_back("MTOOLS_SKIP_CHECK=1");
    std::vector<char*> argv = argument_pointers(&arguments);
    std::vector<char*> envp = argument_pointers(&environment);
    int out_pipe[2];
    int err_pipe[2];
    if (pipe2(out_pipe, O_CLOEXEC) != 0)
        return result;
    if (pipe2(err_pipe, O_CLOEXEC) != 0) {
        close(out_pipe[0]);
        close(out_pipe[1]);
        return result;
    }
    pid_t pid = fork();
    if (pid == 0) {
        int null_fd = open("/dev/null", O_RDONLY);
        dup2(null_fd, STDIN_FILENO);
        dup2(out_pipe[1], STDOUT_FILENO);
        dup2(err_pipe[1], STDERR_FILENO);
        execvpe(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (pid < 0) {
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }
    collect_output(out_pipe[0], err_pipe[0], &result);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return result;
}

inline bool mtools_installed() {
    return run_tool({"mformat", "--version"}).ok;
}

// A blank image of the format (720, 1440 ...), as the program makes one.
inline ::testing::AssertionResult format_image(const fs::path& image, int kilobytes) {
    fs::create_directories(image.parent_path());
    write_file(image, std::string(static_cast<size_t>(kilobytes) * 1024, '\0'));
    tool_result run =
        run_tool({"mformat", "-i", image.string(), "-f", std::to_string(kilobytes), "::"});
    if (!run.ok)
        return ::testing::AssertionFailure() << "mformat " << image << ": " << run.errors;
    return ::testing::AssertionSuccess();
}

// Puts files on an image under their own names; what does not fit is
// left off, which is what a test that fills an image wants.
inline tool_result put_on_image(const fs::path& image, const std::vector<fs::path>& sources) {
    std::vector<std::string> arguments = {"mcopy", "-i", image.string(), "-o"};
    for (const auto& source : sources)
        arguments.push_back(source.string());
    arguments.push_back("::");
    return run_tool(arguments);
}

// The names in the image's root directory, as "mdir -b" lists them.
inline std::set<std::string> image_names(const fs::path& image) {
    tool_result run = run_tool({"mdir", "-b", "-i", image.string(), "::"});
    std::set<std::string> names;
    if (!run.ok) {
        ADD_FAILURE() << "mdir " << image << ": " << run.errors;
        return names;
    }
    size_t start = 0;
    while (start < run.output.size()) {
        size_t end = run.output.find('\n', start);
        if (end == std::string::npos)
            end = run.output.size();
        std::string line = run.output.substr(start, end - start);
        if (line.rfind("::/", 0) == 0)
            line.erase(0, 3);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            names.insert(line);
        start = end + 1;
    }
    return names;
}

// A file of the image, read back byte for byte.
inline std::string image_file(const fs::path& image, const std::string& name) {
    tool_result run = run_tool({"mtype", "-i", image.string(), "::" + name});
    if (!run.ok)
        ADD_FAILURE() << "mtype " << image << " " << name << ": " << run.errors;
    return run.output;
}

// --- files -------------------------------------------------------------------

// Bytes that a text-mode copy would change: NULs, Ctrl-Z, CR and LF among
// them; the seed makes files of equal size differ.
inline std::string file_bytes(size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251 + seed * 13) & 0xFF);
    return bytes;
}

struct source_file {
    std::string name;
    size_t size;
};

inline void write_sources(const fs::path& directory, const std::vector<source_file>& files) {
    unsigned seed = 1;
    for (const auto& file : files)
        write_file(directory / file.name, file_bytes(file.size, seed++));
}

// The tracking log's group of one diskette: an empty line, the asterisks,
// and one line per copied file, each line ended by CR LF.
inline std::string log_group(const std::vector<source_file>& copied) {
    std::string text = "\r\n************************\r\n";
    for (const auto& file : copied)
        text += file.name + " - " + std::to_string(file.size) + "\r\n";
    return text;
}

// --- the screen as it must look ------------------------------------------------

struct window_shape {
    int row;  // the border's upper-left corner
    int col;
    int width;  // the interior
    int height;
    int attr;
    int battr;
    const char* title;
};

const window_shape copy_window = {3, 8, 60, 17, 0x17, 0x4F, "Copy Menu"};
const window_shape drive_spec_window = {19, 25, 24, 3, 0x40, 0x30, "Drive Spec"};
const window_shape floppy_request_window = {18, 15, 47, 4, 0x40, 0x30, "Floppy Request"};

struct wanted_cell {
    int row;
    int col;
    uint32_t ch;
    int attr;
};

// The cells a screen must hold; cells not named are not looked at. Texts
// are compared before borders and blanks, since they are what changes from
// one moment to the next and so tell a wrong screen soonest.
struct screen_want {
    struct slot {
        bool set = false;
        bool text = false;
        uint32_t ch = ' ';
        int attr = 0;
    };
    slot cells[25][80];
};

inline void want_cell(screen_want* s, int row, int col, uint32_t ch, int attr, bool text) {
    if (row < 0 || row >= 25 || col < 0 || col >= 80)
        return;
    s->cells[row][col] = {true, text, ch, attr};
}

// A double-line border around blanks, the title centred on the top border.
inline void want_window(screen_want* s, const window_shape& w) {
    int bottom = w.row + w.height + 1;
    int right = w.col + w.width + 1;
    for (int row = w.row; row <= bottom; ++row)
        for (int col = w.col; col <= right; ++col) {
            bool top_or_bottom = row == w.row || row == bottom;
            bool side = col == w.col || col == right;
            uint32_t ch = U' ';
            if (top_or_bottom && side)
                ch = row == w.row ? (col == w.col ? 0x2554 : 0x2557)
                                  : (col == w.col ? 0x255A : 0x255D);
            else if (top_or_bottom)
                ch = 0x2550;
            else if (side)
                ch = 0x2551;
            want_cell(s, row, col, ch, top_or_bottom || side ? w.battr : w.attr, false);
        }
    int length = static_cast<int>(std::strlen(w.title));
    int first = w.col + 1 + (w.width - length) / 2;
    for (int i = 0; i < length; ++i)
        want_cell(s, w.row, first + i, static_cast<unsigned char>(w.title[i]), w.battr, true);
}

// Text at an interior position, cut at the interior's right edge.
inline void want_text(screen_want* s, const window_shape& w, int row, int col,
                      const std::string& text, int attr) {
    for (size_t i = 0; i < text.size() && col + static_cast<int>(i) < w.width; ++i)
        want_cell(s, w.row + 1 + row, w.col + 1 + col + static_cast<int>(i),
                  static_cast<unsigned char>(text[i]), attr, true);
}

// A count as its field shows it: the digits over the placeholder "____".
inline std::string count_text(int value) {
    std::string text = std::to_string(value);
    if (text.size() < 4)
        text += std::string(4 - text.size(), '_');
    return text;
}

// A name over its slot's twelve underscores.
inline std::string name_text(const std::string& name) {
    return name.size() < 12 ? name + std::string(12 - name.size(), '_') : name;
}

// The counts and names of one diskette, as the copy window shows them while
// its files are copied. Clusters left empty are not looked at (a mounted
// directory's figures are its file system's).
struct diskette_display {
    int total_files;
    int files_copied;
    int files_left;
    std::string disk_clusters;
    std::string clusters_in_copy;
    int files_to_copy;
    std::vector<std::string> names;  // in the order of choice
    std::string notice1 = "";        // the notice rows, blank when empty
    std::string notice2 = "";
};

inline int name_row(int k) {
    return 5 + (k - 1) % 10;
}
inline int name_col(int k) {
    return 2 + 14 * ((k - 1) / 10);
}

inline std::string fitted(const std::string& text, size_t width) {
    std::string line = text.substr(0, width);
    line.resize(width, ' ');
    return line;
}

// The copy window, with the counts and names of `shown`, or at rest (every
// field its placeholder) when `shown` is null.
inline void want_copy_window(screen_want* s, const diskette_display* shown) {
    const window_shape& w = copy_window;
    want_window(s, w);
    want_text(s, w, 1, 2, "Total Files:  ", w.attr);
    want_text(s, w, 2, 2, "Files Copied: ", w.attr);
    want_text(s, w, 3, 2, "Files Left:   ", w.attr);
    want_text(s, w, 1, 30, "Clusters on Disk:   ", w.attr);
    want_text(s, w, 2, 30, "Clusters in Copy:   ", w.attr);
    want_text(s, w, 3, 30, "Files to be Copied: ", w.attr);
    for (int k = 1; k <= 40; ++k)
        want_text(s, w, name_row(k), name_col(k), "____________", w.attr);
    const std::string placeholder = "____";
    if (!shown) {
        for (int row = 1; row <= 3; ++row) {
            want_text(s, w, row, 16, placeholder, w.attr);
            want_text(s, w, row, 52, placeholder, w.attr);
        }
        want_text(s, w, 15, 2, std::string(56, ' '), w.attr);
        want_text(s, w, 16, 2, std::string(56, ' '), w.attr);
        return;
    }
    want_text(s, w, 1, 16, count_text(shown->total_files), w.attr);
    want_text(s, w, 2, 16, count_text(shown->files_copied), w.attr);
    want_text(s, w, 3, 16, count_text(shown->files_left), w.attr);
    want_text(s, w, 3, 52, count_text(shown->files_to_copy), w.attr);
    // A field not looked at is taken out again, with the text after it.
    auto cluster_field = [&](int row, const std::string& text) {
        if (!text.empty()) {
            want_text(s, w, row, 52, text, w.attr);
            return;
        }
        for (int col = 52; col < w.width; ++col)
            s->cells[w.row + 1 + row][w.col + 1 + col].set = false;
    };
    cluster_field(1, shown->disk_clusters);
    cluster_field(2, shown->clusters_in_copy);
    for (size_t k = 1; k <= shown->names.size() && k <= 40; ++k)
        want_text(s, w, name_row(static_cast<int>(k)), name_col(static_cast<int>(k)),
                  name_text(shown->names[k - 1]), w.attr);
    want_text(s, w, 15, 2, fitted(shown->notice1, 56), w.attr);
    want_text(s, w, 16, 2, fitted(shown->notice2, 56), w.attr);
}

// The Floppy Request over the copy window at rest. A notice stands on the
// copy window's two notice rows, mostly under the request, and again on
// the request's free top and bottom rows. Only the start of a notice's
// line may be given (a reason in the system's words is read apart); with
// no notice those rows are blank.
inline screen_want floppy_request_screen(const std::string& notice1 = "",
                                         const std::string& notice2 = "") {
    screen_want s;
    want_copy_window(&s, nullptr);
    if (!notice1.empty()) {
        want_text(&s, copy_window, 15, 2, fitted(notice1, 56), copy_window.attr);
        want_text(&s, copy_window, 16, 2, notice2, copy_window.attr);
        for (int col = 2 + static_cast<int>(notice2.size()); col < 58; ++col)
            s.cells[copy_window.row + 17][copy_window.col + 1 + col].set = false;
    }
    const window_shape& w = floppy_request_window;
    want_window(&s, w);
    want_text(&s, w, 1, 2, "Please verify that the disk drive is ready.", w.attr);
    want_text(&s, w, 2, 2, "Hit a key to continue ('Q' to quit).", w.attr);
    if (!notice1.empty()) {
        want_text(&s, w, 0, 2, notice1, w.attr);
        want_text(&s, w, 3, 2, notice2, w.attr);
        // The rest of the second line is not looked at here.
        for (int col = 2 + static_cast<int>(notice2.size()); col < w.width; ++col)
            s.cells[w.row + 4][w.col + 1 + col].set = false;
    }
    return s;
}

inline screen_want drive_spec_screen() {
    screen_want s;
    want_copy_window(&s, nullptr);
    want_window(&s, drive_spec_window);
    want_text(&s, drive_spec_window, 1, 2, "Enter output drive: ", drive_spec_window.attr);
    return s;
}

inline screen_want display_screen(const diskette_display& shown) {
    screen_want s;
    want_copy_window(&s, &shown);
    return s;
}

// The wanted cells in the order they are compared.
inline std::vector<wanted_cell> cells_of(const screen_want& s) {
    std::vector<wanted_cell> texts;
    std::vector<wanted_cell> rest;
    for (int row = 0; row < 25; ++row)
        for (int col = 0; col < 80; ++col) {
            const auto& slot = s.cells[row][col];
            if (slot.set)
                (slot.text ? texts : rest).push_back({row, col, slot.ch, slot.attr});
        }
    texts.insert(texts.end(), rest.begin(), rest.end());
    return texts;
}

inline bool screen_matches(terminal_program* p, const std::vector<wanted_cell>& cells) {
    for (const auto& want : cells) {
        cell_info got = read_cell(p, want.row, want.col);
        if (got.ch != want.ch || got.attribute != want.attr)
            return false;
    }
    return true;
}

inline std::string describe_cell(uint32_t ch, int attr) {
    char text[48];
    std::snprintf(text, sizeof text, "U+%04X '%s' attr %s%02X", ch, utf8(ch).c_str(),
                  attr < 0 ? "-" : "0x", attr < 0 ? 0 : attr);
    return text;
}

// The cells that differ, at most twenty of them.
inline std::string screen_differences(terminal_program* p, const std::vector<wanted_cell>& cells) {
    std::string listing;
    int count = 0;
    for (const auto& want : cells) {
        cell_info got = read_cell(p, want.row, want.col);
        if (got.ch == want.ch && got.attribute == want.attr)
            continue;
        if (++count <= 20)
            listing += "  row " + std::to_string(want.row) + " col " + std::to_string(want.col) +
                       ": got " + describe_cell(got.ch, got.attribute) + ", want " +
                       describe_cell(want.ch, want.attr) + "\n";
    }
    if (count > 20)
        listing += "  and " + std::to_string(count - 20) + " more\n";
    return listing;
}

// The characters of cells in a row, as UTF-8.
inline std::string cells_text(terminal_program* p, int row, int col, int length) {
    std::string text;
    for (int i = 0; i < length; ++i)
        text += utf8(read_cell(p, row, col + i).ch);
    return text;
}

// Waits until the live screen holds the cells.
inline ::testing::AssertionResult wait_for_screen(terminal_program* p, const screen_want& wanted,
                                                  const std::string& name,
                                                  int timeout_ms = default_timeout_ms) {
    std::vector<wanted_cell> cells = cells_of(wanted);
    ::testing::AssertionResult shown =
        wait_for(p, [&] { return screen_matches(p, cells); }, "waiting for " + name, timeout_ms);
    if (!shown)
        shown << "cells that differ:\n" << screen_differences(p, cells);
    return shown;
}

// --- the replay ----------------------------------------------------------------

inline void discard_answers(const char*, size_t, void*) {}

// A second emulator that is given the program's output again, one byte at a
// time, so that a screen that stood only between two drawings (the names of
// a diskette while its files are copied) can be found in it: the program
// draws every frame whole before the next, so each frame is on this screen
// at the byte where its drawing ends, whatever the timing of the run.
struct screen_replay {
    terminal_program emulator;  // an emulator only; no program behind it
    size_t fed = 0;

    screen_replay() {
        emulator.rows = 25;
        emulator.cols = 80;
        emulator.vt = vterm_new(25, 80);
        vterm_set_utf8(emulator.vt, 1);
        vterm_output_set_callback(emulator.vt, discard_answers, nullptr);
        emulator.screen = vterm_obtain_screen(emulator.vt);
        vterm_screen_enable_altscreen(emulator.screen, 1);
        vterm_screen_reset(emulator.screen, 1);
    }

    bool gone_first = false;  // the screen sought held where the search began

    // Feeds the output from where the last search stopped, and stops right
    // after the byte at which the cells all hold. A screen that already
    // holds there (two diskettes may look alike) must first be drawn over,
    // so that each search finds a drawing of its own.
    bool find(const std::string& output, const std::vector<wanted_cell>& cells) {
        if (!gone_first && screen_matches(&emulator, cells))
            gone_first = true;
        while (fed < output.size()) {
            vterm_input_write(emulator.vt, output.data() + fed, 1);
            ++fed;
            bool holds = screen_matches(&emulator, cells);
            if (gone_first) {
                gone_first = holds;
                continue;
            }
            if (holds)
                return true;
        }
        return false;
    }
};

// Waits until the program has drawn the screen at some moment after the
// last one found in the replay.
inline ::testing::AssertionResult wait_for_drawn(terminal_program* p, screen_replay* replay,
                                                 const screen_want& wanted,
                                                 const std::string& name,
                                                 int timeout_ms = default_timeout_ms) {
    std::vector<wanted_cell> cells = cells_of(wanted);
    ::testing::AssertionResult drawn = wait_for(
        p, [&] { return replay->find(p->output, cells); }, "waiting for " + name + " drawn",
        timeout_ms);
    if (!drawn)
        drawn << "the replay's screen at its end:\n"
              << screen_dump(&replay->emulator) << "cells that differ there:\n"
              << screen_differences(&replay->emulator, cells);
    return drawn;
}

// Whether the cells all held at any moment of the output.
inline bool ever_drawn(const std::string& output, const screen_want& wanted) {
    screen_replay replay;
    return replay.find(output, cells_of(wanted));
}

// --- running the program ---------------------------------------------------------

// The velmora binary in the test's directory, with the drives' settings.
inline program_options velmora_options(
    const work_directory& dir,
    std::vector<std::pair<std::string, std::optional<std::string>>> environment) {
    program_options options;
    options.working_directory = dir.path;
    options.environment = {{"VELMORA_DRIVE_A", std::nullopt},
                           {"VELMORA_DRIVE_B", std::nullopt},
                           {"VELMORA_FORMAT", std::nullopt}};
    options.environment.insert(options.environment.end(), environment.begin(),
                               environment.end());
    return options;
}

inline void send_keys(terminal_program* p, const std::vector<std::string>& keys) {
    for (const auto& k : keys)
        send_key(p, k);
}

// The names of the source files, sorted.
inline std::set<std::string> names_of(const std::vector<source_file>& files) {
    std::set<std::string> names;
    for (const auto& file : files)
        names.insert(file.name);
    return names;
}

}  // namespace copy_support
