// What the end-to-end tests of the copy share besides the sources and the
// log (e2e/sources.h): a replay of
// everything the program wrote, for screens that stand only for a moment;
// and the cells of the copy window, the Floppy Request and the Drive Spec
// prompt as they must look.
#pragma once

#include <vterm.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e/harness.h"
#include "e2e/mtools_support.h"
#include "e2e/screens.h"
#include "e2e/sources.h"

namespace copy_support {

using namespace mtools_support;
using namespace sources_support;
using namespace screens;

namespace fs = std::filesystem;

// Copying a diskette's megabyte and more through mtools, with the read back
// of verification, takes a moment on a loaded machine.
constexpr int copy_timeout_ms = 30000;

// --- the screen as it must look ------------------------------------------------

const window_shape copy_window = {3, 8, 60, 17, 0x17, 0x4F, "Copy Menu"};
const window_shape drive_spec_window = {19, 25, 24, 3, 0x40, 0x30, "Drive Spec"};
const window_shape floppy_request_window = {18, 15, 47, 4, 0x40, 0x30, "Floppy Request"};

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
    // The top row names the diskette in the drive; its own tests read it.
    for (int col = 0; col < w.width; ++col)
        s->cells[w.row + 1][w.col + 1 + col].set = false;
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
        // Between diskettes the run's own counts stand (their tests read
        // them); the diskette's wait for it to be measured.
        for (int row = 1; row <= 3; ++row) {
            for (int col = 16; col < 28; ++col)
                s->cells[w.row + 1 + row][w.col + 1 + col].set = false;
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
// request's free top and bottom rows; the copy window's two notice rows,
// mostly under the request, are blank, so that no piece of their words
// shows beside it. Only the start of a notice's line may be given (a
// reason in the system's words is read apart); with no notice those rows
// are blank.
// The row above the prompt names the diskette where the run knows of how
// many it is or its label, and asks the user to verify the drive
// otherwise; it is looked at only where `diskette_line` is given.
inline screen_want floppy_request_screen(const std::string& notice1 = "",
                                         const std::string& notice2 = "",
                                         const char* diskette_line = nullptr) {
    screen_want s;
    want_copy_window(&s, nullptr);
    const window_shape& w = floppy_request_window;
    want_window(&s, w);
    if (diskette_line)
        want_text(&s, w, 1, 2, fitted(diskette_line, 45), w.attr);
    else
        for (int col = 2; col < 2 + 45; ++col)
            s.cells[w.row + 2][w.col + 1 + col].set = false;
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

// --- the cases ---------------------------------------------------------------------

// A parameterised case's part of the test name: its own name.
template <class Case>
std::string case_name(const ::testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// A case of a copy onto image drives: skipped without mtools, run in a
// work directory of its own.
template <class Case>
class copy_case_test : public ::testing::TestWithParam<Case> {
protected:
    work_directory dir;

    void SetUp() override { SKIP_WITHOUT_MTOOLS(); }
};

// --- running the program and what it leaves --------------------------------------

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

// From the first Floppy Request of a run that fits one diskette: the key
// that goes on, the diskette's counts and names drawn while its files are
// copied, and the end of the run with status 0.
inline ::testing::AssertionResult copies_one_diskette(terminal_program* p,
                                                      const diskette_display& shown,
                                                      const std::string& name) {
    send_key(p, " ");
    screen_replay replay;
    ::testing::AssertionResult ok =
        wait_for_drawn(p, &replay, display_screen(shown), name, copy_timeout_ms);
    if (!ok)
        return ok;
    exit_result result;
    if (!(ok = wait_for_exit(p, &result, copy_timeout_ms)))
        return ok;
    if (!result.exited)
        return ::testing::AssertionFailure() << "ended by signal " << result.signal << "\n"
                                             << screen_dump(p);
    if (result.status != 0)
        return ::testing::AssertionFailure() << "ended with status " << result.status << "\n"
                                             << screen_dump(p);
    return ::testing::AssertionSuccess();
}

}  // namespace copy_support
