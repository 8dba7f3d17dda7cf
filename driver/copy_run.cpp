#include "driver/copy_run.h"

#include <cstdio>
#include <cstring>

#include "driver/copy_notice.h"
#include "driver/copy_step.h"
#include "driver/diskette_pass.h"
#include "driver/filelist.h"
#include "driver/run_report.h"
#include "fitting/func.h"
#include "fitting/gflst.h"
#include "platform/console.h"
#include "platform/drive.h"
#include "platform/keys.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "platform/wn.h"

namespace {

struct screen_text {
    int row;
    int col;
    const char* text;
};

const screen_text copy_labels[] = {
    {1, 2, "Total Files:  "},       {2, 2, "Files Copied: "},       {3, 2, "Files Left:   "},
    {1, 30, "Clusters on Disk:   "}, {2, 30, "Clusters in Copy:   "}, {3, 30, "Files to be Copied: "},
};

struct count_field {
    int row;
    int col;
};

// In the order the counts are shown: total files, files copied, files left,
// clusters on disk, clusters in copy, files to be copied.
const count_field count_fields[] = {{1, 16}, {2, 16}, {3, 16}, {1, 52}, {2, 52}, {3, 52}};

const char count_placeholder[] = "____";
const char count_cleared[] = "____  ";  // as wide as "-32768"
const char name_placeholder[] = "____________";
constexpr int name_slots = 40;
constexpr int diskette_row = 0;  // a row of the window no label uses
constexpr int notice_row = 15;
constexpr int copying_attr = 0x70;  // the name slot of the file being copied
constexpr int notice_col = 2;
constexpr int notice_width = 56;

int name_row(int k) {
    return 5 + (k - 1) % 10;
}
int name_col(int k) {
    return 2 + 14 * ((k - 1) / 10);
}

// What the run keeps between diskettes besides the tables.
struct copy_state {
    WINDOWPTR copy_win;
    int16* copy_list;
    int copying;         // k of the file being copied, 0 between copies
    bool images_told;    // the images passed over were told
    char drive_char[4];
    copy_notice notice;  // shown until a newer one replaces it
    int16 dropped;       // files left out after a failure of their own
    run_report report;
    FILE_INFO* filelist;
    FILE_ORIGIN* file_origin;
    int16* file_index;
    int16 total_files;
};

int floppy_drive_of(const copy_state* state) {
    return state->drive_char[0] == 'A' ? 1 : 2;
}

// The name as the spec found it: below the current directory with its
// directory part.
std::string listed_name(const copy_state* state, int16 entry) {
    const FILE_ORIGIN& origin = state->file_origin[entry];
    std::string directory = origin.directory[0] ? std::string(origin.directory) + "/" : "";
    return directory + state->filelist[entry].filename;
}

// The run under way, for the copy step's progress calls.
copy_state* running = nullptr;

// The report is kept up to date after every change, so that whatever ends
// the run (a quit, a signal, the last diskette) prints it as it stands.
void update_report(const copy_state* state) {
    con_closing_text(report_text(state->report, state->file_index, state->filelist,
                                 state->file_origin, state->total_files));
}

WINDOWPTR open_copy_window() {
    WINDOWPTR copy_win = wn_open(800, 3, 8, 60, 17, 0x17, 0x4F);
    if (!copy_win) {
        con_message("Unable to open window.");
        end_program(1);
    }
    wn_title(copy_win, "Copy Menu");
    for (const auto& label : copy_labels)
        wn_puts(copy_win, label.row, label.col, label.text);
    for (const auto& field : count_fields)
        wn_puts(copy_win, field.row, field.col, count_placeholder);
    for (int k = 1; k <= name_slots; ++k)
        wn_puts(copy_win, name_row(k), name_col(k), name_placeholder);
    return copy_win;
}

// A window of the copy phase that cannot be opened: the copy window goes,
// the kit puts the screen back, and the run ends.
[[noreturn]] void prompt_failed(WINDOWPTR copy_win, int status) {
    wn_close(copy_win);
    wn_exit();
    con_message("Unable to open window.");
    end_program(status);
}

[[noreturn]] void quit_run(WINDOWPTR drive_win, WINDOWPTR copy_win) {
    wn_close(drive_win);
    wn_close(copy_win);
    wn_exit();
    end_program(0);
}

// Only A or B is a drive, in either case; Esc ends the run as a quit at
// the Floppy Request does. Any other key beeps and is ignored, a key of
// two codes with both of them, so that its scan code is not read as a
// drive or as the key of the next screen.
int16 read_drive_key(WINDOWPTR drive_win, WINDOWPTR copy_win) {
    for (;;) {
        int key = con_getch();
        if (key == 27)
            quit_run(drive_win, copy_win);
        int letter = key & 0xDF;
        if (key != 0 && (letter == 'A' || letter == 'B'))
            return static_cast<int16>(letter);
        if (key == 0)
            con_getch();
        con_beep();
    }
}

void ask_drive(int16* misc_data, WINDOWPTR copy_win) {
    if (misc_data[drive_given])
        return;
    WINDOWPTR drive_win = wn_open(800, 19, 25, 24, 3, 0x40, 0x30);
    if (!drive_win)
        prompt_failed(copy_win, 1);
    wn_title(drive_win, "Drive Spec");
    wn_puts(drive_win, 1, 2, "Enter output drive: ");
    misc_data[drive_letter] = read_drive_key(drive_win, copy_win);
    wn_close(drive_win);
}

std::string fitted(const std::string& text, size_t width) {
    std::string line = text.substr(0, width);
    line.resize(width, ' ');
    return line;
}

void show_notice(copy_state* state, const copy_notice& notice) {
    state->notice = notice;
    wn_puts(state->copy_win, notice_row, notice_col, fitted(notice.line1, notice_width).c_str());
    wn_puts(state->copy_win, notice_row + 1, notice_col,
            fitted(notice.line2, notice_width).c_str());
}

// A pass's notices speak of that diskette only; the next one starts clean.
void clear_notice(copy_state* state) {
    if (!state->notice.empty())
        show_notice(state, copy_notice{});
}

// A notice gives way only to one of at least its weight: the one that
// asks something of the user is never hidden by another.
void replace_notice(copy_state* state, const copy_notice& notice) {
    if (!notice.empty() && (state->notice.empty() || notice.weight >= state->notice.weight))
        show_notice(state, notice);
}

// Which diskette the next pass takes, on a row above the Floppy Request:
// its number in this run and, where it has one, the medium's name.
void show_next_diskette(copy_state* state) {
    int drive = floppy_drive_of(state);
    std::string line = "Diskette " + std::to_string(state->report.diskettes_used + 1) + ": " +
                       drive_medium_path(drive);
    wn_puts(state->copy_win, diskette_row, notice_col, fitted(line, notice_width).c_str());
}

// Told once, at the first Floppy Request: the images that a run before
// this one filled are left as they are.
void tell_images_passed(copy_state* state, int drive) {
    std::string first, last;
    if (state->report.diskettes_used > 0 || state->images_told ||
        !drive_passed_images(drive, &first, &last))
        return;
    state->images_told = true;
    replace_notice(state, notice_images_passed(first, last, drive_medium_path(drive)));
}

void show_slot(copy_state* state, const int16* copy_list, int k, int attr) {
    if (k < 1 || k > copy_list[0] || k > name_slots)
        return;
    const char* name = state->filelist[state->file_index[copy_list[k]]].filename;
    wn_putsa(state->copy_win, name_row(k), name_col(k), name, attr);
}

// A diskette takes half a minute on a real drive: the file under way is
// marked in its slot, and the notice rows, free while no Floppy Request is
// shown, say which of how many it is.
void show_copying(int k) {
    copy_state* state = running;
    const int16* copy_list = state->copy_list;
    show_slot(state, copy_list, state->copying, 0x17);
    state->copying = k;
    if (k == 0) {
        show_notice(state, state->notice);
        return;
    }
    show_slot(state, copy_list, k, copying_attr);
    const char* name = state->filelist[state->file_index[copy_list[k]]].filename;
    std::string line = "Copying file " + std::to_string(k) + " of " +
                       std::to_string(copy_list[0]) + ": " + name;
    wn_puts(state->copy_win, notice_row, notice_col, fitted(line, notice_width).c_str());
    wn_puts(state->copy_win, notice_row + 1, notice_col, fitted("", notice_width).c_str());
    screen_present();
}

// The Floppy Request window lies over the copy window's notice rows, so
// the notice is repeated on its own free top and bottom rows: the user
// decides here, and must see why.
void floppy_request(copy_state* state) {
    WINDOWPTR drive_win = wn_open(0, 18, 15, 47, 4, 0x40, 0x30);
    if (!drive_win)
        prompt_failed(state->copy_win, 0);
    wn_title(drive_win, "Floppy Request");
    wn_puts(drive_win, 1, 2, "Please verify that the disk drive is ready.");
    wn_puts(drive_win, 2, 2, "Hit a key to continue ('Q' to quit).");
    if (!state->notice.empty()) {
        wn_puts(drive_win, 0, 2, state->notice.line1.c_str());
        wn_puts(drive_win, 3, 2, state->notice.line2.c_str());
    }
    int key = con_getch();
    wn_close(drive_win);
    if (key == 3 || key == 27 || key == 'Q' || key == 'q') {
        wn_close(state->copy_win);
        wn_exit();
        end_program(0);
    }
}

void show_count(WINDOWPTR copy_win, int field, int value) {
    char output_buffer[13];
    std::snprintf(output_buffer, sizeof output_buffer, "%d", value);
    wn_puts(copy_win, count_fields[field].row, count_fields[field].col, output_buffer);
}

// Files left out after a failure of their own are neither copied nor
// left, so the count of files copied leaves them out.
void show_diskette(WINDOWPTR copy_win, const int16* misc_data, const int16* copy_list,
                   const int16* file_index, const FILE_INFO* filelist, int16 total_files,
                   int16 dropped) {
    show_count(copy_win, 0, total_files);
    show_count(copy_win, 1, total_files - misc_data[files_left] - dropped);
    show_count(copy_win, 2, misc_data[files_left]);
    show_count(copy_win, 3, misc_data[disk_clusters]);
    show_count(copy_win, 4, misc_data[disk_clusters] - misc_data[free_clusters]);
    show_count(copy_win, 5, copy_list[0]);
    for (int k = 1; k <= copy_list[0] && k <= name_slots; ++k)
        wn_puts(copy_win, name_row(k), name_col(k), filelist[file_index[copy_list[k]]].filename);
}

// A count of five digits or a sign is wider than its placeholder: the
// whole width a count can take is cleared.
void clear_diskette(WINDOWPTR copy_win, const int16* copy_list) {
    for (const auto& field : count_fields)
        wn_puts(copy_win, field.row, field.col, count_cleared);
    for (int k = 1; k <= copy_list[0] && k <= name_slots; ++k)
        wn_puts(copy_win, name_row(k), name_col(k), name_placeholder);
}

// Only the files really copied are marked; a file whose copy failed
// through the diskette's fault keeps its position and is offered again on
// the next diskette. One that failed through its own fault would fail on
// every diskette and hold its room there: it leaves the run, and the
// report says why.
void mark_copied(copy_state* state, const int16* copy_list, const copy_outcome& outcome) {
    int32 copied = 0;
    for (int k = 1; k <= copy_list[0]; ++k) {
        int16 entry = state->file_index[copy_list[k]];
        if (outcome.result[k] == copy_done) {
            ++copied;
        } else if (outcome.result[k] == copy_file_failed) {
            report_left_out(&state->report, listed_name(state, entry),
                            "its copy failed: " + outcome.reason[k]);
            ++state->dropped;
        } else {
            continue;
        }
        state->file_index[copy_list[k]] = 0;
    }
    report_diskette(&state->report, copied, drive_medium_path(floppy_drive_of(state)));
}

// The selection took nothing although files are left: when none of them
// would fit even on an empty diskette of this size, waiting for more of
// the same is pointless, and the user is told.
bool nothing_fits_this_size(int16* misc_data, const int16* file_index, const FILE_INFO* filelist,
                            int16 total_files) {
    for (int p = 1; p <= total_files; ++p)
        if (file_index[p] != 0 &&
            real_clusters(filelist[file_index[p]].clusters, misc_data) <= misc_data[disk_clusters])
            return false;
    return true;
}

bool copy_interrupted() {
    return termination_signal_pending() != 0;
}

// Where every diskette the drive can get is alike (an image set), a file
// larger than an empty one will never be copied: it is told at the first
// Floppy Request and left out at once, instead of being waited for.
void leave_out_the_too_large(copy_state* state, int16* misc_data) {
    drive_space_info empty;
    int drive = floppy_drive_of(state);
    if (!drive_empty_space(drive, &empty))
        return;
    std::string why = "larger than an empty " + std::to_string(drive_format_kb(drive)) +
                      " KB diskette";
    int16 count = drop_larger_than_empty(empty, state->filelist, state->file_index, misc_data,
                                         state->total_files, [&](int16 entry) {
                                             report_left_out(&state->report,
                                                             listed_name(state, entry), why);
                                         });
    state->dropped += count;
    if (count > 0)
        replace_notice(state, notice_never_fit(count, drive_format_kb(drive)));
}

// The space query says "Drive A: (where) is not ready: why".
std::string reason_only(const std::string& why) {
    const std::string marker = " is not ready: ";
    size_t at = why.find(marker);
    return at == std::string::npos ? why : why.substr(at + marker.size());
}

// The report, kept up to date, is written once the terminal is given back.
// A run that could not copy every matching file ends with status 3, so
// that a script can tell.
[[noreturn]] void finish(copy_state* state) {
    wn_close(state->copy_win);
    wn_exit();
    final_erase();
    end_program(state->report.names.empty() ? 0 : 3);
}

// Copies that failed through the diskette wait for the next one and may
// well arrive there; what went wrong is still worth reading afterwards.
void note_diskette_failures(copy_state* state, const int16* copy_list,
                            const copy_outcome& outcome) {
    int waiting = outcome.failed - outcome.file_failures;
    for (int k = 1; waiting > 0 && k <= copy_list[0]; ++k) {
        if (outcome.result[k] != copy_diskette_failed)
            continue;
        const char* name = state->filelist[state->file_index[copy_list[k]]].filename;
        std::string count = waiting == 1 ? "a copy" : std::to_string(waiting) + " copies";
        report_note(&state->report,
                    "On " + drive_medium_path(floppy_drive_of(state)) + " " + count +
                        " failed, the first " + name + ": " + outcome.reason[k]);
        return;
    }
}

// The notice of a pass, and the whole of its failures for the report.
void tell_copy_outcome(copy_state* state, const int16* copy_list, const copy_outcome& outcome) {
    if (!outcome.scratch_error.empty()) {
        replace_notice(state, notice_scratch_failed(outcome.scratch_error));
        report_note(&state->report, "The copy messages could not be kept: " + outcome.scratch_error);
    }
    if (!outcome.log_error.empty()) {
        replace_notice(state, notice_log_failed(outcome.log_error));
        report_note(&state->report, "The log velmora.out could not be written: " + outcome.log_error);
    }
    if (outcome.failed > 0) {
        int16 entry = state->file_index[copy_list[outcome.first_failed]];
        replace_notice(state, notice_failed_copies(outcome, state->filelist[entry].filename));
    }
    note_diskette_failures(state, copy_list, outcome);
}

void one_diskette(copy_state* state, int16* misc_data, FILE_INFO* filelist, int16* file_index,
                  int16* copy_list, int16 total_files) {
    int drive = floppy_drive(misc_data);
    drive_next_diskette(drive);
    show_next_diskette(state);
    tell_images_passed(state, drive);
    floppy_request(state);
    clear_notice(state);
    // Every file was left out when the list was made: the request told so,
    // and no diskette is needed.
    if (misc_data[files_left] == 0 && state->dropped > 0)
        return;
    if (!get_floppy(misc_data)) {
        show_notice(state, notice_not_ready(static_cast<char>('A' + drive - 1),
                                            drive_usable(drive), reason_only(floppy_error()),
                                            drive_medium_path(drive)));
        report_note(&state->report, floppy_error());
        update_report(state);
        return;
    }
    choose_files(file_index, filelist, misc_data, copy_list);
    show_diskette(state->copy_win, misc_data, copy_list, file_index, filelist, total_files,
                  state->dropped);
    if (copy_list[0] == 0 && misc_data[files_left] > 0) {
        if (nothing_fits_this_size(misc_data, file_index, filelist, total_files))
            show_notice(state, notice_nothing_fits(misc_data[files_left]));
        else
            show_notice(state, notice_nothing_copied(misc_data[free_clusters]));
    }
    screen_present();  // the names stay in view while their files are copied

    // Large enough for the stack to be a poor place for it.
    static copy_outcome outcome;
    outcome = copy_outcome{};
    copy_step(copy_list, file_index, filelist, state->file_origin, state->drive_char, misc_data,
              &outcome, show_copying);
    if (outcome.interrupted || termination_signal_pending())
        end_on_signal();
    tell_copy_outcome(state, copy_list, outcome);
    mark_copied(state, copy_list, outcome);
    update_report(state);

    advance_low_position(misc_data, file_index, total_files);
    clear_diskette(state->copy_win, copy_list);
    prepare_next_diskette(misc_data, copy_list, file_index, total_files);
}

}  // namespace

void copy_run(int16* misc_data, file_spec_entry* file_spec, FILE_INFO* filelist,
              FILE_ORIGIN* file_origin, int16* file_index, int16* copy_list, int16* total_files,
              const std::vector<logged_file>* earlier) {
    static copy_state state;
    state = copy_state{};
    state.filelist = filelist;
    state.file_origin = file_origin;
    state.file_index = file_index;
    state.copy_list = copy_list;
    running = &state;
    state.copy_win = open_copy_window();
    ask_drive(misc_data, state.copy_win);
    state.drive_char[0] = static_cast<char>(misc_data[drive_letter]);
    state.drive_char[1] = '\0';

    list_report report{};
    build_file_list(file_spec, filelist, file_origin, file_index, copy_list, misc_data,
                    total_files, &report);
    state.total_files = *total_files;
    replace_notice(&state, notice_passed_over(report));
    report_passed_over(&state.report, report);
    if (earlier)
        state.report.copied_earlier =
            mark_copied_earlier(*earlier, filelist, file_index, misc_data, *total_files);
    leave_out_the_too_large(&state, misc_data);
    update_report(&state);
    set_drive_interrupt_check(copy_interrupted);

    do
        one_diskette(&state, misc_data, filelist, file_index, copy_list, *total_files);
    while (misc_data[files_left] >= 1);
    finish(&state);
}
