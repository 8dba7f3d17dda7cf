#include "driver/copy_run.h"

#include <cstring>
#include <ctime>

#include "driver/catalogue.h"
#include "driver/catalogued_diskettes.h"
#include "driver/copy_notice.h"
#include "driver/copy_step.h"
#include "driver/copy_window.h"
#include "driver/diskette_label.h"
#include "driver/diskette_pass.h"
#include "driver/file_names.h"
#include "driver/filelist.h"
#include "driver/plan.h"
#include "driver/run_grouping.h"
#include "driver/run_report.h"
#include "driver/set_names.h"
#include "fitting/func.h"
#include "fitting/grouping.h"
#include "platform/dos/file_lock.h"
#include "platform/dos/dirsearch.h"
#include "platform/dos/visible_text.h"
#include "platform/drives/drive.h"
#include "platform/screen/keys.h"
#include "platform/screen/screen.h"
#include "platform/screen/wn.h"
#include "platform/terminal/console.h"
#include "platform/terminal/terminal.h"

namespace {

// What the run keeps between diskettes besides the tables.
struct copy_state {
    WINDOWPTR copy_win;
    int16* copy_list;
    int copying;         // k of the file being copied, 0 between copies
    bool images_told;    // the images passed over were told
    char drive_char[4];  // the drive's letter, A or B, as the copy lines and notices name it
    copy_notice notice;  // shown until a newer one replaces it
    int16 dropped;       // files left out after a failure of their own
    run_report report;
    FILE_INFO* filelist;
    FILE_ORIGIN* file_origin;
    int16* file_index;
    int16 total_files;
    std::string started;  // the run's start, for the catalogue
    const char* volume_name;          // VOLUME of velmora.def, "" when none
    std::string directory;            // the current directory, for labels
    std::vector<file_identity> keep;  // what deleting a diskette's files never takes
    bool short_names;    // long names go on under their aliases alone
    copy_outcome outcome;  // of the pass under way
    run_grouping grouping;
    // The number of the set's last diskette where the run knows it, 0
    // where it does not (diskettes_known), as it stands at this pass.
    int32 of_how_many;
    // What the next Floppy Request must show before anything is changed,
    // however much else it has to tell.
    std::vector<copy_notice> warnings;
    run_mode mode;
    // What the Floppy Request says of the diskette it asks for: of how
    // many, and its label.
    std::string request_line;
};

int floppy_drive_of(const copy_state* state) {
    return drive_number_of(state->drive_char[0]);
}

// The file as the report names it: by its path as listed.
std::string report_name(const copy_state* state, int16 entry) {
    return listed_name(state->filelist[entry], state->file_origin[entry]);
}

std::string own_name(const copy_state* state, int16 entry) {
    return own_name(state->filelist[entry], state->file_origin[entry]);
}

// The report is kept up to date after every change, so that whatever ends
// the run (a quit, a signal, the last diskette) prints it as it stands.
void update_report(const copy_state* state) {
    con_closing_text(report_text(state->report, state->file_index, state->filelist,
                                 state->file_origin, state->total_files));
}

// Two runs in one directory would share its velmora.out and velmora.bb:
// the log lines of both would run into each other and each copy's
// messages would replace the other's. The run that comes second stops
// before its copy begins; the first goes on. A file system without locks
// lets every run go on, as before there were any.
void hold_the_current_directory() {
    std::string why;
    if (lock_directory(".", &why) != lock_held_elsewhere)
        return;
    wn_exit();
    con_message("velmora: another velmora is copying from this directory (with its velmora.out "
                "and velmora.bb); this run stops.\n");
    end_program(1);
}

WINDOWPTR open_copy_window() {
    WINDOWPTR copy_win = copy_window_open();
    if (!copy_win) {
        con_message("Unable to open window.");
        end_program(1);
    }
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
    WINDOWPTR drive_win = drive_spec_open();
    if (!drive_win)
        prompt_failed(copy_win, 1);
    misc_data[drive_letter] = read_drive_key(drive_win, copy_win);
    wn_close(drive_win);
}

void show_notice(copy_state* state, const copy_notice& notice) {
    state->notice = notice;
    copy_window_notice(state->copy_win, notice.line1, notice.line2);
}

// A pass's notices speak of that diskette only; the next one starts clean.
void clear_notice(copy_state* state) {
    if (!state->notice.empty())
        show_notice(state, copy_notice{});
}

void replace_notice(copy_state* state, const copy_notice& notice) {
    if (notice_gives_way(state->notice, notice))
        show_notice(state, notice);
}

// Diskettes are numbered on from the earlier run that --resume goes on
// with, so that a set keeps one numbering however often it was resumed.
int32 next_number(const copy_state* state) {
    return state->report.diskettes_before + state->report.diskettes_used + 1;
}

// A log that could not be written says so by the status, whatever way the
// run ends: a script must know that what --resume reads is incomplete.
int ending_status(const copy_state* state, int status) {
    return state->report.log_failed ? 1 : status;
}

// Which diskette the next pass takes, on a row above the Floppy Request.
void show_next_diskette(copy_state* state) {
    copy_window_diskette(state->copy_win, next_number(state),
                         drive_medium_path(floppy_drive_of(state)));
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

// Images of the set that are not the set's to fill (a link, a FIFO,
// another run's image) are named in the report with why, and told at the
// next Floppy Request.
void tell_images_refused(copy_state* state, int drive) {
    std::vector<drive_passed_image> refused = drive_take_refused_images(drive);
    if (refused.empty())
        return;
    for (const auto& image : refused)
        report_note(&state->report, image.path + " was passed over: " + image.why);
    replace_notice(state, notice_images_refused(refused[0].path, refused[0].why,
                                                static_cast<int>(refused.size()),
                                                drive_medium_path(drive)));
    update_report(state);
}

void show_slot(copy_state* state, const int16* copy_list, int k, bool copying) {
    if (k < 1 || k > copy_list[0])
        return;
    copy_window_mark(state->copy_win, k, own_name(state, state->file_index[copy_list[k]]), copying);
}

// "2 of 3" where the run knows the count (diskettes_known), "2" otherwise.
std::string diskette_of_how_many(const copy_state* state) {
    std::string number = std::to_string(next_number(state));
    if (state->of_how_many == 0)
        return number;
    return number + " of " + std::to_string(state->of_how_many);
}

// A diskette takes half a minute on a real drive: the file under way is
// marked in its slot, and the notice rows, free while no Floppy Request is
// shown, say which of how many it is and, where files were left out, how
// many: the counts above stand meanwhile, and every file is accounted for.
void show_copying(void* context, int k) {
    copy_state* state = static_cast<copy_state*>(context);
    const int16* copy_list = state->copy_list;
    show_slot(state, copy_list, state->copying, false);
    state->copying = k;
    if (k == 0) {
        show_notice(state, state->notice);
        return;
    }
    show_slot(state, copy_list, k, true);
    int16 entry = state->file_index[copy_list[k]];
    copy_window_progress(state->copy_win, k, copy_list[0], own_name(state, entry),
                         notice_dropped_so_far(state->dropped));
    screen_present();
    if (state->mode.no_screen)
        // The name last: where the terminal is narrow, it is what is cut.
        con_progress(visible_text("velmora: diskette " + diskette_of_how_many(state) +
                                  " (" + drive_medium_path(floppy_drive_of(state)) + "), file " +
                                  std::to_string(k) + " of " + std::to_string(copy_list[0]) +
                                  ", " + std::to_string(state->filelist[entry].filesize) +
                                  " bytes: " + own_name(state, entry)));
}

// The Floppy Request window lies over the copy window's notice rows, so
// the notice is repeated on its own free top and bottom rows: the user
// decides here, and must see why.
// Without a screen nobody reads the request, and the run goes on as after
// a key: what it would have told is in the report, and what it would have
// asked was refused before the run began.
void floppy_request(copy_state* state) {
    if (state->mode.no_screen)
        return;
    WINDOWPTR drive_win = floppy_request_open(state->copy_win, state->notice, state->request_line);
    if (!drive_win)
        prompt_failed(state->copy_win, 0);
    int key = con_getch();
    wn_close(drive_win);
    if (key == 3 || key == 27 || key == 'Q' || key == 'q') {
        wn_close(state->copy_win);
        wn_exit();
        end_program(ending_status(state, 0));
    }
}

// With short names only, the report says which alias each long name got.
void note_alias(copy_state* state, int16 entry, const std::string& stored) {
    if (state->short_names && state->file_origin[entry].long_name[0] != '\0')
        report_alias(&state->report, report_name(state, entry), stored);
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
            if (state->report.erasing)
                report_erasure(&state->report, report_name(state, entry), outcome.moved[k],
                               outcome.kept[k]);
            note_alias(state, entry, outcome.stored[k]);
        } else if (outcome.result[k] == copy_file_failed) {
            report_left_out(&state->report, report_name(state, entry),
                            "its copy failed: " + outcome.reason[k]);
            ++state->dropped;
        } else {
            continue;
        }
        state->file_index[copy_list[k]] = 0;
    }
    report_diskette(&state->report, copied, drive_medium_path(floppy_drive_of(state)));
}

bool copy_interrupted() {
    return termination_signal_pending() != 0;
}

// The run a signal ends, for its report to say which signal it was.
copy_state* stopped_state = nullptr;

void tell_the_signal(int signal_number) {
    stopped_state->report.stopped_by = signal_number;
    update_report(stopped_state);
}

// Where every diskette the drive can get is alike (an image set), a file
// larger than an empty one will never be copied: it is left out at once,
// instead of being waited for. Returns how many.
int16 leave_out_the_too_large(copy_state* state, int16* misc_data) {
    drive_space_info empty;
    int drive = floppy_drive_of(state);
    if (!drive_empty_space(drive, &empty))
        return 0;
    std::string why = "larger than an empty " + std::to_string(drive_format_kb(drive)) +
                      " KB diskette";
    return drop_larger_than_empty(empty, state->filelist, state->file_index, misc_data,
                                  state->total_files, [&](int16 entry) {
                                      report_left_out(&state->report, report_name(state, entry),
                                                      why);
                                  });
}

// Every file that will not be copied, whatever the reason, is known
// before the first diskette: the report names each, and the first Floppy
// Request counts them.
void leave_out_what_no_diskette_takes(copy_state* state, int16* misc_data,
                                      const list_report& list) {
    report_passed_over(&state->report, list);
    int16 devices = drop_device_names(state->filelist, state->file_origin, state->file_index, misc_data,
                                      state->total_files, [&](int16 entry) {
                                          report_left_out(&state->report,
                                                          report_name(state, entry),
                                                          device_name_reason);
                                      });
    int16 too_large = leave_out_the_too_large(state, misc_data);
    state->dropped += devices + too_large;
    replace_notice(state, notice_left_out(list, devices, too_large));
}

// With G on, the files are grouped before the first copy for empty
// diskettes of the drive's format, as a plan groups them, and the first
// Floppy Request tells how many that takes.
void group_before_copy(copy_state* state, int16* misc_data) {
    copy_notice grouped =
        group_for_the_run(&state->grouping, state->copy_win, floppy_drive_of(state),
                          state->file_index, state->filelist, state->file_origin, misc_data);
    if (grouped.empty())
        return;
    show_notice(state, state->notice);  // its rows showed the grouping's progress
    // Never hidden: where another notice stands, it gets a Floppy Request
    // of its own before that one.
    state->warnings.push_back(grouped);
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
    end_program(ending_status(state, state->report.names.empty() ? 0 : 3));
}

// Without a screen nobody changes the diskette: a single image is the one
// diskette of the run, and a diskette that took no file would be taken
// again and again. The run ends there, the files left named in the report
// as not copied yet, with status 3. Empty while it can go on.
std::string why_it_cannot_go_on_alone(const copy_state* state, const int16* misc_data,
                                      int16 files_left_before) {
    int drive = floppy_drive_of(state);
    std::string medium = drive_medium_path(drive);
    if (!state->mode.no_screen || misc_data[files_left] == 0)
        return "";
    if (drive_medium_kind(drive) != medium_image_set)
        return "The run ended after " + medium + ", the one image it fills: the files left "
               "need another diskette, which a run without a screen cannot ask for";
    if (misc_data[files_left] == files_left_before)
        return "The run ended at " + medium + ", which took no file: a run without a "
               "screen does not take a diskette again";
    return "";
}

[[noreturn]] void end_alone(copy_state* state, const std::string& why) {
    report_note(&state->report, why);
    update_report(state);
    wn_close(state->copy_win);
    wn_exit();
    final_erase();
    end_program(ending_status(state, 3));
}

// Copies that failed through the diskette wait for the next one and may
// well arrive there; what went wrong is still worth reading afterwards.
void note_diskette_failures(copy_state* state, const int16* copy_list,
                            const copy_outcome& outcome) {
    int waiting = outcome.failed - outcome.file_failures;
    for (int k = 1; waiting > 0 && k <= copy_list[0]; ++k) {
        if (outcome.result[k] != copy_diskette_failed)
            continue;
        std::string name = own_name(state, state->file_index[copy_list[k]]);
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
        state->report.log_failed = true;
    }
    if (!outcome.catalogue_error.empty()) {
        replace_notice(state, notice_catalogue_failed(outcome.catalogue_error));
        report_note(&state->report,
                    "The catalogue velmora.cat could not be written: " + outcome.catalogue_error);
        state->report.log_failed = true;
    }
    for (const auto& replaced : outcome.replaced)
        report_note(&state->report, replaced);
    replace_notice(state, notice_replaced(outcome.replaced));
    if (outcome.failed > 0) {
        int16 entry = state->file_index[copy_list[outcome.first_failed]];
        replace_notice(state, notice_failed_copies(outcome, own_name(state, entry).c_str()));
    }
    note_diskette_failures(state, copy_list, outcome);
}

// What the catalogue's lines say of the diskette the pass fills.
catalogue_diskette diskette_in(const copy_state* state, int drive) {
    catalogue_diskette diskette{state->started, next_number(state), state->drive_char[0],
                                drive_medium_path(drive), "", ""};
    drive_volume(drive, &diskette.label, &diskette.serial);
    return diskette;
}

// The second warning, naming what the diskette holds: a directory drive
// by the directory it leads to.
void ask_before_deleting(copy_state* state, int drive, const drive_contents& held,
                         const std::string& medium) {
    std::string directory = drive_resolved_directory(drive);
    show_notice(state, directory.empty()
                           ? notice_diskette_holds(state->drive_char[0], held.files,
                                                   held.directories, medium)
                           : notice_directory_holds(directory, held.files));
    floppy_request(state);
    clear_notice(state);
}

// Told at a Floppy Request of its own: the next pass's warning would hide
// it. False: the diskette is not filled.
bool tell_not_deleted(copy_state* state, const std::string& medium, const std::string& why) {
    show_notice(state, notice_not_deleted(why, medium));
    report_note(&state->report, "Nothing was copied onto " + medium +
                                    ": its files could not be deleted: " + why);
    update_report(state);
    floppy_request(state);
    clear_notice(state);
    return false;
}

// How many files of the diskette in the drive velmora.cat lists as copied
// (and no later line copied again): with E such a file may be on that
// diskette alone, so D clears no such diskette. A catalogue that cannot
// be read as this directory's lists none.
int catalogued_files_held(int drive) {
    catalogue read;
    std::string why;
    if (catalogue_read(&read, &why) != catalogue_read_well)
        return 0;
    std::vector<catalogue_line> lines = lines_in_force(read);
    std::vector<std::string> names;
    if (lines.empty() || !drive_names_held(drive, &names, &why))
        return 0;
    std::string label, serial;
    drive_volume(drive, &label, &serial);
    return listed_files_held(lines, drive_medium_path(drive), serial, names);
}

// A diskette that holds files the catalogue lists is not cleared, and a
// Floppy Request of its own says so. False: the diskette is not filled.
bool tell_catalogued_kept(copy_state* state, int drive, int listed, const std::string& medium) {
    bool directory = drive_medium_kind(drive) == medium_directory;
    show_notice(state, notice_catalogued_kept(state->drive_char[0], listed,
                                              directory ? "" : medium));
    report_note(&state->report, "Nothing was copied onto " + medium + ": it holds files "
                                "velmora.cat lists as copied, which D never deletes");
    update_report(state);
    floppy_request(state);
    clear_notice(state);
    return false;
}

// With tracking on, the catalogue learns that the files its earlier
// lines put on the diskette are gone, so that --check does not take them
// for lost.
void record_the_clear(copy_state* state, bool tracking, const catalogue_diskette& cleared) {
    std::string why;
    if (!tracking || catalogue_record_clear(cleared, &why))
        return;
    report_note(&state->report, "The catalogue velmora.cat could not be written: " + why);
    state->report.log_failed = true;
}

// "Delete files on diskette": what the diskette holds is counted, told,
// and deleted only after a second key; Q there quits with nothing
// deleted. False when the diskette must not be filled: it could not be
// read, or its files could not all be deleted.
bool delete_diskette_files(copy_state* state, int drive, bool tracking) {
    drive_contents held;
    std::string why;
    std::string medium = drive_medium_path(drive);
    if (!drive_contents_of(drive, &held, &why)) {
        show_notice(state, notice_not_ready(state->drive_char[0], drive_usable(drive), why, medium));
        report_note(&state->report, "What " + medium + " holds could not be read: " + why);
        return false;
    }
    if (held.files + held.directories == 0)
        return true;
    // What must stay is told at once, without asking for a key first.
    if (drive_delete_refused(drive, state->keep, &why))
        return tell_not_deleted(state, medium, why);
    int listed = catalogued_files_held(drive);
    if (listed > 0)
        return tell_catalogued_kept(state, drive, listed, medium);
    ask_before_deleting(state, drive, held, medium);
    catalogue_diskette cleared = diskette_in(state, drive);
    if (!drive_delete_files(drive, state->keep, &why))
        return tell_not_deleted(state, medium, why);
    record_the_clear(state, tracking, cleared);
    return true;
}

// "Label diskettes": the label names the diskette by its number in this
// run, as the row above the Floppy Request does.
void label_diskette(copy_state* state, int drive) {
    if (!drive_takes_label(drive))
        return;
    std::string label = diskette_label(state->volume_name, state->directory.c_str(),
                                       next_number(state));
    std::string why;
    if (drive_write_label(drive, label, &why))
        return;
    std::string medium = drive_medium_path(drive);
    replace_notice(state, notice_label_failed(why, medium));
    report_note(&state->report, "No volume label could be written on " + medium + ": " + why);
}

// Told at the first Floppy Request only: a directory takes no label.
void tell_no_label(copy_state* state, const int16* misc_data, int drive) {
    if (misc_data[label_option] != 1 || drive_takes_label(drive) ||
        state->report.diskettes_used > 0)
        return;
    replace_notice(state, notice_no_label(state->drive_char[0]));
}

// The diskette measured, or told as not ready: false when it is not.
bool measure_diskette(copy_state* state, int16* misc_data, int drive) {
    bool measured = get_floppy(misc_data);
    tell_images_refused(state, drive);
    if (measured)
        return true;
    show_notice(state, notice_not_ready(state->drive_char[0], drive_usable(drive),
                                        reason_only(floppy_error()), drive_medium_path(drive)));
    report_note(&state->report, floppy_error());
    update_report(state);
    return false;
}

// The files chosen for the diskette, shown with its counts; where none is,
// the notice says why.
void choose_and_show(copy_state* state, int16* misc_data, FILE_INFO* filelist,
                     int16* file_index, int16* copy_list, int16 total_files) {
    watch_the_next_choice(&state->grouping, misc_data[files_left]);
    choose_files(file_index, filelist, state->file_origin, misc_data, copy_list);
    copy_window_show(state->copy_win, misc_data, copy_list, file_index, filelist,
                     state->file_origin, total_files, state->dropped);
    if (copy_list[0] == 0 && misc_data[files_left] > 0) {
        if (nothing_fits_this_size(misc_data, file_index, filelist, total_files))
            show_notice(state, notice_nothing_fits(misc_data[files_left]));
        else
            show_notice(state, notice_nothing_copied(misc_data[free_clusters]));
    }
    screen_present();  // the names stay in view while their files are copied
}

// Copies the chosen files, tells how it went and marks those copied.
void copy_the_choice(copy_state* state, int16* misc_data, FILE_INFO* filelist,
                     int16* file_index, int16* copy_list, int drive) {
    copy_outcome& outcome = state->outcome;
    outcome = copy_outcome{};
    catalogue_diskette diskette = diskette_in(state, drive);
    copy_progress progress{show_copying, state};
    copy_step(copy_list, file_index, filelist, state->file_origin, state->drive_char, misc_data,
              &outcome, &progress, &diskette);
    tell_copy_outcome(state, copy_list, outcome);
    mark_copied(state, copy_list, outcome);
    update_report(state);
    // What the pass copied before a signal stopped it is on the diskette
    // and in the log: the report counts it.
    if (outcome.interrupted || termination_signal_pending())
        end_on_signal();
}

// The warnings of the Floppy Request: the last of them stands on the
// request itself, unless D's warning, which every request shows, comes
// after them; each other one gets a request of its own before it, so that
// none hides another. What the request had to tell besides comes back
// after each.
void tell_warnings(copy_state* state, bool deleting) {
    std::vector<copy_notice> warnings;
    warnings.swap(state->warnings);
    for (size_t i = 0; i < warnings.size(); ++i) {
        bool last = i + 1 == warnings.size() && !deleting;
        if (last && notice_gives_way(state->notice, warnings[i])) {
            show_notice(state, warnings[i]);
            return;
        }
        copy_notice told = state->notice;
        show_notice(state, warnings[i]);
        floppy_request(state);
        show_notice(state, told);
    }
}

// The number of the set's last diskette, where the run knows it: with G
// the groups still to be handed out, and otherwise, where every diskette
// of the drive is an empty one of its format (an image set), what a plan
// of the files left takes, counted on copies of the tables (with G a
// choice would take the groups). 0 where diskettes of other room may come.
int32 diskettes_known(const copy_state* state, const int16* misc_data, int drive) {
    int left = -1;
    drive_space_info empty;
    if (misc_data[group_option] == 1)
        left = groups_left(state->file_index, state->filelist, state->file_origin);
    else if (drive_empty_space(drive, &empty))
        left = plan_diskette_count(drive, misc_data, state->file_index, state->filelist,
                                   state->file_origin, state->total_files);
    return left > 0 ? next_number(state) - 1 + left : 0;
}

// The label "Label diskettes" will give the diskette, "" for none.
std::string label_to_come(const copy_state* state, const int16* misc_data, int drive) {
    if (misc_data[label_option] != 1 || !drive_takes_label(drive))
        return "";
    return diskette_label(state->volume_name, state->directory.c_str(), next_number(state));
}

// With D an image set takes the images that hold files again, but never
// one that holds files velmora.cat lists (the set that --resume goes on
// with above all): it is passed over, and a Floppy Request of its own
// says so before the one that warns of D.
void pass_over_catalogued_images(copy_state* state, int drive) {
    if (drive_medium_kind(drive) != medium_image_set)
        return;
    std::string first, last;
    while (catalogued_files_held(drive) > 0) {
        std::string image = drive_medium_path(drive);
        if (first.empty())
            first = image;
        last = image;
        report_note(&state->report, image + " was passed over: it holds files velmora.cat "
                                            "lists as copied, which D never deletes");
        drive_next_diskette(drive);
        if (drive_medium_path(drive) == image)
            break;
    }
    // First: it says why the diskette named above is the one it is.
    if (!first.empty())
        state->warnings.insert(state->warnings.begin(),
                               notice_catalogued_passed(first, last, drive_medium_path(drive)));
}

// One pass: the Floppy Request, the diskette measured, its files chosen
// and copied. A run with nothing to copy, because no file matched or
// because every match was left out when the list was made, makes this one
// pass all the same: the diskette is measured, the log gets its separator,
// and the run ends as after a last diskette.
void one_diskette(copy_state* state, int16* misc_data, FILE_INFO* filelist, int16* file_index,
                  int16* copy_list, int16 total_files) {
    int drive = floppy_drive(misc_data);
    drive_next_diskette(drive);
    bool deleting = misc_data[delete_option] == 1 && misc_data[files_left] > 0;
    if (deleting)
        pass_over_catalogued_images(state, drive);
    show_next_diskette(state);
    copy_window_standing(state->copy_win, misc_data, state->total_files, state->dropped);
    state->of_how_many = diskettes_known(state, misc_data, drive);
    state->request_line = request_diskette_line(next_number(state), state->of_how_many,
                                                label_to_come(state, misc_data, drive));
    tell_images_passed(state, drive);
    tell_images_refused(state, drive);
    tell_no_label(state, misc_data, drive);
    if (misc_data[files_left] > 0)
        tell_warnings(state, deleting);
    if (deleting)
        replace_notice(state, notice_delete_warning(state->drive_char[0],
                                                    drive_resolved_directory(drive)));
    floppy_request(state);
    clear_notice(state);
    if (deleting && !delete_diskette_files(state, drive, misc_data[track_option] == 1)) {
        update_report(state);
        return;
    }
    if (misc_data[label_option] == 1)
        label_diskette(state, drive);
    if (!measure_diskette(state, misc_data, drive))
        return;
    choose_and_show(state, misc_data, filelist, file_index, copy_list, total_files);
    copy_the_choice(state, misc_data, filelist, file_index, copy_list, drive);
    advance_low_position(misc_data, file_index, total_files);
    copy_window_clear(state->copy_win, copy_list);
    prepare_next_diskette(misc_data, copy_list, file_index, total_files);
}


// The run's sources and the directories they are found in, which no
// deletion of a diskette's files may take: a directory drive can be one of
// them.
void keep_the_sources(copy_state* state, file_spec_entry* file_spec) {
    for (int entry = 1; entry <= state->total_files; ++entry)
        state->keep.push_back({state->file_origin[entry].device, state->file_origin[entry].inode});
    file_identity id;
    if (path_identity(".", &id))
        state->keep.push_back(id);
    for (int i = 0; i < file_spec_count_max; ++i) {
        char directory[file_spec_size];
        spec_directory(file_spec[i], directory);
        if (file_spec[i][0] != '\0' && directory[0] != '\0' && path_identity(directory, &id))
            state->keep.push_back(id);
    }
}

// A source erased must be found again: in the log and the catalogue, so
// "Erase files after copy" turns tracking on, and the report says so.
void track_what_is_erased(copy_state* state, int16* misc_data) {
    if (misc_data[erase_option] != 1 || misc_data[track_option] == 1)
        return;
    misc_data[track_option] = 1;
    report_note(&state->report, "Erase files after copy turned tracking on: every source erased "
                                "is in velmora.out and velmora.cat");
}

// A set that --resume goes on with is one catalogue: a resumed run that
// left no lines would leave its diskettes unknown to the next --resume
// and to --check. So --resume turns tracking on, and the report says so.
void track_what_is_resumed(copy_state* state, int16* misc_data) {
    if (misc_data[track_option] == 1)
        return;
    misc_data[track_option] = 1;
    report_note(&state->report, "--resume turned tracking on: every file copied is in "
                                "velmora.out and velmora.cat");
}

// A catalogue the copies cannot add to is told before the first diskette
// is touched, not after the first pass: with D its files would be gone.
void tell_catalogue_refused(copy_state* state, const int16* misc_data) {
    std::string why;
    if (misc_data[track_option] != 1 || !catalogue_refused_for_writing(&why))
        return;
    state->warnings.push_back(notice_catalogue_failed(why));
    report_note(&state->report, "The catalogue velmora.cat could not be written: " + why);
}

// What the options that change the diskettes and the sources need before
// the first Floppy Request.
void prepare_options(copy_state* state, int16* misc_data, file_spec_entry* file_spec) {
    int drive = floppy_drive(misc_data);
    state->report.erasing = misc_data[erase_option] == 1;
    track_what_is_erased(state, misc_data);
    tell_catalogue_refused(state, misc_data);
    if (state->report.erasing)
        state->warnings.push_back(notice_erase_warning());
    drive_take_filled_images(drive, misc_data[delete_option] == 1);
    keep_the_sources(state, file_spec);
    char path[4096] = "";
    get_current_dir(path, sizeof path);
    state->directory = path;
    if (misc_data[label_option] == 1 && !drive_takes_label(drive))
        report_note(&state->report, drive_describe(drive) +
                                        " is a directory, which takes no volume label: "
                                        "no diskette was labelled");
}

}  // namespace

void copy_run(int16* misc_data, file_spec_entry* file_spec, FILE_INFO* filelist,
              FILE_ORIGIN* file_origin, int16* file_index, int16* copy_list, int16* total_files,
              const earlier_run* earlier, const char* volume_name, run_mode mode) {
    // The run ends in end_program, never here: what the state holds
    // lives as long as the run.
    copy_state state{};
    state.filelist = filelist;
    state.file_origin = file_origin;
    state.file_index = file_index;
    state.copy_list = copy_list;
    state.started = utc_time(std::time(nullptr), 0, false);
    state.volume_name = volume_name ? volume_name : "";
    state.mode = mode;
    state.grouping.no_screen = mode.no_screen;
    hold_the_current_directory();
    state.short_names = misc_data[short_names] != 0;
    drive_set_short_names(state.short_names);
    state.copy_win = open_copy_window();
    ask_drive(misc_data, state.copy_win);
    state.drive_char[0] = static_cast<char>(misc_data[drive_letter]);
    state.drive_char[1] = '\0';

    list_report report{};
    copied_test copied_before;
    if (earlier)
        copied_before = [&](const FILE_INFO& file, const FILE_ORIGIN& origin) {
            return copied_earlier(*earlier, file, origin, &state.report.earlier_files,
                                  &state.report.listed_not_held);
        };
    build_file_list(file_spec, filelist, file_origin, file_index, copy_list, misc_data,
                    total_files, &report, copied_before);
    state.total_files = *total_files;
    if (earlier) {
        state.report.copied_earlier = static_cast<int32>(state.report.earlier_files.size());
        state.report.diskettes_before = earlier->last_diskette;
        for (const auto& note : earlier->notes)
            report_note(&state.report, note);
        track_what_is_resumed(&state, misc_data);
    }
    drive_set_names_held(names_of_the_set(earlier, filelist, file_origin, *total_files));
    prepare_options(&state, misc_data, file_spec);
    state.report.tracking = misc_data[track_option] == 1;
    stopped_state = &state;
    set_signal_ending_hook(tell_the_signal);
    leave_out_what_no_diskette_takes(&state, misc_data, report);
    if (*total_files == 0 && state.notice.empty())
        replace_notice(&state, notice_no_match());
    group_before_copy(&state, misc_data);
    update_report(&state);
    set_drive_interrupt_check(copy_interrupted);

    do {
        int16 files_left_before = misc_data[files_left];
        one_diskette(&state, misc_data, filelist, file_index, copy_list, *total_files);
        std::string why = why_it_cannot_go_on_alone(&state, misc_data, files_left_before);
        if (!why.empty())
            end_alone(&state, why);
    } while (misc_data[files_left] >= 1);
    finish(&state);
}

std::string no_screen_refusal(const int16* misc_data, const run_mode& mode) {
    int drive = floppy_drive(misc_data);
    std::string medium = drive_describe(drive);
    std::string why;
    if (!misc_data[drive_given])
        return "no output drive is given: DRIVE a or DRIVE b in velmora.def names it";
    if (drive_refused(drive, &why))
        return "a run would refuse drive " + medium + ": " + why;
    if (drive_changed_by_hand(drive))
        return "drive " + medium + " is " +
               (drive_medium_kind(drive) == medium_directory ? "a directory" : "a device") +
               ", whose diskettes a person changes; without a screen only an image set or one "
               "image is filled";
    if (misc_data[delete_option] == 1 && !mode.delete_given)
        return "D (delete files on diskette) is on in velmora.def; without a screen to warn on, "
               "a diskette's files are deleted only with --delete on the command line";
    if (misc_data[erase_option] == 1 && !mode.erase_given)
        return "E (erase files after copy) is on in velmora.def; without a screen to warn on, "
               "sources are erased only with --erase on the command line";
    bool tracking = misc_data[track_option] == 1 || misc_data[erase_option] == 1;
    if (tracking && catalogue_refused_for_writing(&why))
        return "the catalogue velmora.cat could not be written: " + why;
    return "";
}
