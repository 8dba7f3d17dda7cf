#include "driver/plan.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "driver/diskette_label.h"
#include "driver/diskette_pass.h"
#include "driver/file_names.h"
#include "driver/filelist.h"
#include "driver/grouping_watch.h"
#include "driver/plan_rows.h"
#include "driver/run_report.h"
#include "driver/set_names.h"
#include "fitting/diskette_names.h"
#include "fitting/func.h"
#include "fitting/grouping.h"
#include "platform/dos/dirsearch.h"
#include "platform/dos/long_names.h"
#include "platform/dos/visible_text.h"
#include "platform/drives/drive.h"
#include "platform/terminal/console.h"

namespace {

constexpr int default_format_kb = 1440;

struct plan_format {
    drive_space_info space;
    std::string what;  // where the figures come from, for the first line
    int format_kb;     // 0 when they come from a medium of its own size
};

// --format, then the image set's format, then what a single image or
// device holds when empty, and the default format where nothing tells.
plan_format choose_format(int drive, int format_kb) {
    plan_format chosen{};
    std::string where = visible_text(drive_medium_kind(drive) == medium_image_set
                                         ? drive_setting_text(drive)
                                         : drive_medium_path(drive));
    if (format_kb != 0) {
        drive_format_space(format_kb, &chosen.space);
        chosen.format_kb = format_kb;
        chosen.what = "as --format asks";
        return chosen;
    }
    if (drive_medium_kind(drive) == medium_image_set && drive_format_kb(drive) != 0) {
        chosen.format_kb = drive_format_kb(drive);
        drive_format_space(chosen.format_kb, &chosen.space);
        chosen.what = "the format of the image set " + where;
        return chosen;
    }
    std::string why;
    if (drive_medium_capacity(drive, &chosen.space, &why)) {
        chosen.what = "what " + where + " holds when empty";
        return chosen;
    }
    chosen.format_kb = default_format_kb;
    drive_format_space(default_format_kb, &chosen.space);
    chosen.what = where + " cannot tell (" + visible_text(why) + "); 1440 KB assumed, "
                  "--format chooses another";
    return chosen;
}

int64_t cluster_size(const drive_space_info& space) {
    return static_cast<int64_t>(space.sectors_per_cluster * space.bytes_per_sector);
}

// What a run refuses before any file is copied: the drive itself, or the
// figures of the one image or device it stands for (whatever --format
// says of new images). False, with why, for such a drive.
bool run_takes_the_drive(int16* misc_data, int drive, std::string* why) {
    if (drive_refused(drive, why))
        return false;
    drive_space_info medium;
    std::string unknown;
    return !drive_medium_capacity(drive, &medium, &unknown) ||
           set_diskette_figures(misc_data, medium, why);
}

// The files of the list that no diskette takes, named as the run's report
// names them, and its notes on the specs (the names past those kept, a
// spec reaching outside, a directory that cannot be read).
void passed_over(const list_report& report, std::vector<std::string>* left_out,
                 std::vector<std::string>* notes) {
    run_report listing{};
    report_passed_over(&listing, report);
    for (size_t i = 0; i < listing.names.size(); ++i)
        left_out->push_back(visible_text(listing.names[i]) + ": " + listing.reasons[i]);
    for (const auto& note : listing.notes)
        notes->push_back(visible_text(note));
}

// The empty diskette of this run: a label takes one entry of a root
// directory of fixed size, as it does on the diskettes of a run before
// they are measured. The run's groups, the plan's and the plan's
// diskettes all take these figures, so that a diskette of the run has the
// room its group was made for.
drive_space_info empty_diskette_of_run(drive_space_info space, bool labelled) {
    if (labelled && space.free_root_entries != no_entry_limit && space.free_root_entries > 0)
        --space.free_root_entries;
    return space;
}

// "Label diskettes": the label of each diskette, empty when the drive
// takes none.
struct plan_labels {
    bool labelling;  // "Label diskettes" on, and the drive takes a label
    const char* volume_name;
    std::string directory;

    std::string of(int number) const {
        return labelling ? diskette_label(volume_name, directory.c_str(), number) : "";
    }
};

bool labels_diskettes(const int16* misc_data, int drive) {
    return misc_data[label_option] == 1 && drive_takes_label(drive);
}

plan_labels labels_of(const int16* misc_data, int drive, const char* volume_name) {
    plan_labels labels{labels_diskettes(misc_data, drive),
                       volume_name ? volume_name : "", ""};
    char path[4096] = "";
    get_current_dir(path, sizeof path);
    labels.directory = path;
    return labels;
}

// What the options that act on the diskettes and the sources will do.
void print_option_lines(std::FILE* out, const int16* misc_data, int drive) {
    if (misc_data[label_option] == 1 && !drive_takes_label(drive))
        std::fprintf(out, "Label diskettes: %s is a directory, which takes no label.\n",
                     visible_text(drive_medium_path(drive)).c_str());
    if (misc_data[delete_option] == 1)
        std::fprintf(out, "Delete files on diskette: what each diskette holds is deleted "
                          "first, after a warning, but never files velmora.cat lists as "
                          "copied.\n");
    if (misc_data[erase_option] == 1)
        std::fprintf(out, "Erase files after copy: the sources of the files copied will be "
                          "erased, each once its copy is read back equal and its lines are in "
                          "velmora.out and velmora.cat (E turns tracking on).\n");
}

// The file as the plan names it: by its path as listed, as the report
// does, escaped for the terminal the plan is read on.
std::string plan_name(const FILE_INFO* filelist, const FILE_ORIGIN* file_origin, int16 entry) {
    return visible_text(listed_name(filelist[entry], file_origin[entry]));
}

std::string size_of(const plan_format& format) {
    return format.format_kb ? std::to_string(format.format_kb) + " KB diskette" : "diskette";
}

void print_head(std::FILE* out, const plan_format& format) {
    std::string size = size_of(format) + "s";
    std::fprintf(out, "velmora: a plan for %s of %llu clusters of %lld bytes (%s).\n",
                 size.c_str(), static_cast<unsigned long long>(format.space.total_clusters),
                 static_cast<long long>(cluster_size(format.space)), format.what.c_str());
}

// The grouping of the plan and what it proved. Without G a small slice of
// the grouping's work tells whether grouping would need fewer diskettes
// and gives the bound, at little more cost than the plan itself.
struct plan_grouping {
    group_figures figures;
    std::string stopped;  // how it ended early, "" when it did not
    // Two of the bounds it counts, which the Total line can name.
    long entries;         // root entries of the files
    int entry_room;       // of an empty diskette
    int one_name;         // the most files of one name
};

struct plan_totals {
    int files;
    long long bytes;
    long long clusters;
    int diskettes;
};


void print_diskette(std::FILE* out, int number, const int16* copy_list, const int16* file_index,
                    const FILE_INFO* filelist, const FILE_ORIGIN* file_origin,
                    const int16* misc_data, const std::string& label,
                    std::set<std::string>* set_names) {
    int used = misc_data[disk_clusters] - misc_data[free_clusters];
    std::string labelled = label.empty() ? "" : ", label \"" + visible_text(label) + "\"";
    std::fprintf(out, "Diskette %d: %d %s, %d clusters used, %d left%s\n", number, copy_list[0],
                 copy_list[0] == 1 ? "file" : "files", used, misc_data[free_clusters],
                 labelled.c_str());
    std::vector<std::string> aliases =
        misc_data[short_names] != 0
            ? predicted_aliases(copy_list, file_index, filelist, file_origin, set_names)
            : std::vector<std::string>(static_cast<size_t>(copy_list[0]) + 1);
    // The sizes stand in one column on the terminal whatever the names:
    // as wide as the columns the widest name takes there.
    std::vector<std::string> names(static_cast<size_t>(copy_list[0]) + 1);
    size_t width = 12;
    for (int k = 1; k <= copy_list[0]; ++k) {
        std::string& name = names[static_cast<size_t>(k)];
        name = plan_name(filelist, file_origin, file_index[copy_list[k]]);
        if (!aliases[static_cast<size_t>(k)].empty())
            name += " as " + aliases[static_cast<size_t>(k)];
        width = std::max(width, text_columns(name));
    }
    for (int k = 1; k <= copy_list[0]; ++k) {
        int16 entry = file_index[copy_list[k]];
        const std::string& name = names[static_cast<size_t>(k)];
        std::fprintf(out, "  %s%*s %10ld\n", name.c_str(),
                     static_cast<int>(width - text_columns(name)), "",
                     static_cast<long>(filelist[entry].filesize));
    }
}

void count_diskette(const int16* copy_list, const int16* file_index, const FILE_INFO* filelist,
                    const int16* misc_data, plan_totals* totals) {
    for (int k = 1; k <= copy_list[0]; ++k)
        totals->bytes += filelist[file_index[copy_list[k]]].filesize;
    totals->files += copy_list[0];
    totals->clusters += misc_data[disk_clusters] - misc_data[free_clusters];
    ++totals->diskettes;
}

// At least the total clusters over one diskette's, rounded up.
long long lower_bound(long long clusters, uint64_t per_diskette) {
    long long each = static_cast<long long>(per_diskette);
    return each > 0 ? (clusters + each - 1) / each : 0;
}

const char* diskettes_word(int count) {
    return count == 1 ? "diskette" : "diskettes";
}

// Why no plan can need fewer: the clusters, the root entries or the
// names that may not share a diskette, whichever gives the bound, else the
// grouping's own bound.
std::string why_at_least(long long bound, const plan_totals& totals, const plan_format& format,
                         const plan_grouping& grouping) {
    if (bound == lower_bound(totals.clusters, format.space.total_clusters))
        return std::to_string(totals.clusters) + " clusters over " +
               std::to_string(format.space.total_clusters);
    if (bound == grouping.one_name)
        return std::to_string(grouping.one_name) + " files of one name";
    if (grouping.entry_room > 0 && bound == lower_bound(grouping.entries, grouping.entry_room))
        return std::to_string(grouping.entries) + " root entries over " +
               std::to_string(grouping.entry_room);
    return "by the grouping's bound";
}

// With the files grouped, the count and whether it is the fewest
// possible; otherwise the best bound the program has, and the grouping's
// count when it found fewer.
void print_total(std::FILE* out, const plan_totals& totals, const plan_format& format,
                 bool grouped, const plan_grouping& grouping) {
    const group_figures& groups = grouping.figures;
    std::fprintf(out, "Total: %d %s, %lld bytes, %d %s", totals.files,
                 totals.files == 1 ? "file" : "files", totals.bytes, totals.diskettes,
                 diskettes_word(totals.diskettes));
    std::string stopped = grouping.stopped.empty() ? "" : "; " + grouping.stopped;
    if (grouped && groups.lower_bound >= totals.diskettes)
        std::fprintf(out, " (the fewest possible)\n");
    else if (grouped)
        std::fprintf(out, " (at least %d%s)\n", groups.lower_bound, stopped.c_str());
    if (grouped)
        return;
    std::string fewer = groups.diskettes < totals.diskettes
                            ? "; --group needs " + std::to_string(groups.diskettes)
                            : "";
    long long bound = std::max<long long>(lower_bound(totals.clusters, format.space.total_clusters),
                                          groups.lower_bound);
    std::fprintf(out, "; at least %lld (%s)%s\n", bound,
                 why_at_least(bound, totals, format, grouping).c_str(), fewer.c_str());
}

// The tables a plan works on, as a run does.
struct plan_tables {
    int16* misc_data;
    FILE_INFO* filelist;
    FILE_ORIGIN* file_origin;
    int16* file_index;
    int16* copy_list;
    int16 total_files;
};

// What no diskette of the plan takes, named as the run's report names it:
// what the list passed over, DOS device names and files larger than an
// empty diskette.
void leave_out_what_no_diskette_takes(const plan_tables& t, const list_report& report,
                                      const plan_format& format,
                                      std::vector<std::string>* left_out,
                                      std::vector<std::string>* notes) {
    passed_over(report, left_out, notes);
    drop_device_names(t.filelist, t.file_origin, t.file_index, t.misc_data, t.total_files,
                      [&](int16 entry) {
                          left_out->push_back(plan_name(t.filelist, t.file_origin, entry) +
                                              ": " + device_name_reason);
                      });
    drop_larger_than_empty(format.space, t.filelist, t.file_index, t.misc_data, t.total_files,
                           [&](int16 entry) {
                               left_out->push_back(plan_name(t.filelist, t.file_origin, entry) +
                                                   ": larger than an empty " + size_of(format));
                           });
}

plan_grouping group_for_the_plan(const plan_tables& t, const plan_format& format,
                                 const plan_labels& labels) {
    std::string not_a_diskette;
    plan_grouping grouping = {{0, 0, pack_proven}, "", 0, 0, 0};
    bool grouped = t.misc_data[group_option] == 1;
    static int16 class_of[table_size];
    grouping.one_name =
        name_classes(t.file_index, t.filelist, t.file_origin, t.total_files, class_of);
    for (int p = 1; p <= t.total_files; ++p)
        if (t.file_index[p] != 0)
            grouping.entries += t.file_origin[t.file_index[p]].root_entries;
    if (set_diskette_figures(t.misc_data, empty_diskette_of_run(format.space, labels.labelling),
                             &not_a_diskette)) {
        grouping.entry_room = t.misc_data[free_entries];
        grouping_watch watch{};
        watch.show = show_grouping_on_stderr;
        watch_grouping(&watch, t.misc_data[files_left]);
        long work = grouped ? pack_full_work : pack_plan_work;
        grouping.figures = group_files(t.file_index, t.filelist, t.file_origin, t.misc_data,
                                       watched_budget(&watch, work));
        con_progress("");
        grouping.stopped = grouping_stop_words(watch);
    }
    if (!grouped)
        forget_groups();
    return grouping;
}

// Where the plan goes: for a person all on `words`; with `rows`, each
// file as a line of its own there and the rest on `words`.
struct plan_streams {
    std::FILE* words;
    std::FILE* rows;  // null for the plan a person reads
    bool fat;         // the drive writes FAT media, not a directory
};

// The files of the next empty diskette, in copy_list; false when none is
// left or nothing left fits.
bool choose_the_next_diskette(const plan_tables& t, const drive_space_info& empty) {
    std::string why;
    // The figures of an empty diskette go through the check the space
    // query makes: the plan refuses what the run refuses. None of the
    // formats a plan assumes fails it.
    if (t.misc_data[files_left] == 0 || !set_diskette_figures(t.misc_data, empty, &why))
        return false;
    choose_files(t.file_index, t.filelist, t.file_origin, t.misc_data, t.copy_list);
    return t.copy_list[0] > 0;
}

// Its files placed, as a run marks those copied.
void take_the_diskette(const plan_tables& t) {
    for (int k = 1; k <= t.copy_list[0]; ++k)
        t.file_index[t.copy_list[k]] = 0;
    advance_low_position(t.misc_data, t.file_index, t.total_files);
    prepare_next_diskette(t.misc_data, t.copy_list, t.file_index, t.total_files);
}

// Diskette after diskette as a run fills empty ones, each printed; what
// fits on none is left out.
void place_files(const plan_streams& out, const plan_tables& t, const plan_format& format,
                 const plan_labels& labels, int first_number, std::set<std::string>* set_names,
                 plan_totals* totals, std::vector<std::string>* left_out) {
    int16* misc_data = t.misc_data;
    drive_space_info empty = empty_diskette_of_run(format.space, labels.labelling);
    while (choose_the_next_diskette(t, empty)) {
        int number = first_number + totals->diskettes;
        if (out.rows)
            print_plan_rows(out.rows, number, labels.of(number), t.copy_list, t.file_index,
                            t.filelist, t.file_origin, misc_data, out.fat, set_names);
        else
            print_diskette(out.words, number, t.copy_list, t.file_index, t.filelist,
                           t.file_origin, misc_data, labels.of(number), set_names);
        count_diskette(t.copy_list, t.file_index, t.filelist, misc_data, totals);
        take_the_diskette(t);
    }
    for (int p = 1; p <= t.total_files; ++p)
        if (t.file_index[p] != 0)
            left_out->push_back(plan_name(t.filelist, t.file_origin, t.file_index[p]) +
                                ": fits on no diskette of this size");
}

// What the plan makes of the earlier run (--resume).
struct plan_earlier {
    const earlier_run* run;  // null without --resume
    std::vector<std::string> copied;    // each file that counts as copied, with where
    std::vector<std::string> not_held;  // listed, but its diskette no longer holds it
};

// A run lists at most 255 files; what matched past them is for the runs of
// --resume that follow, 255 a run.
void print_runs_left(std::FILE* out, int32 over_limit) {
    if (over_limit <= 0)
        return;
    int32 runs = (over_limit + max_files - 1) / max_files;
    std::fprintf(out, "%d %s past the 255th wait for later runs: %d more of velmora --resume "
                      "after this one.\n",
                 over_limit, over_limit == 1 ? "file" : "files", runs);
}

void print_lines(std::FILE* out, const char* heading, const std::vector<std::string>& lines) {
    if (!lines.empty())
        std::fprintf(out, "%s\n", heading);
    for (const auto& line : lines)
        std::fprintf(out, "  %s\n", visible_text(line).c_str());
}

// What the earlier run copied, the options' lines, what is not copied and
// the notes, after the totals.
void print_the_rest(std::FILE* out, const int16* misc_data, int drive, const plan_earlier& earlier,
                    const std::vector<std::string>& left_out,
                    const std::vector<std::string>& notes, int32 over_limit) {
    size_t done_earlier = earlier.copied.size();
    if (done_earlier > 0)
        std::fprintf(out, "Copied by the earlier run: %zu %s\n", done_earlier,
                     done_earlier == 1 ? "file" : "files");
    for (const auto& line : earlier.copied)
        std::fprintf(out, "  %s\n", visible_text(line).c_str());
    print_lines(out, listed_not_held_heading, earlier.not_held);
    print_option_lines(out, misc_data, drive);
    if (!left_out.empty())
        std::fprintf(out, "Not copied:\n");
    for (const auto& line : left_out)
        std::fprintf(out, "  %s\n", line.c_str());
    print_runs_left(out, over_limit);
    for (const auto& note : notes)
        std::fprintf(out, "%s\n", note.c_str());
    if (earlier.run)
        for (const auto& note : earlier.run->notes)
            std::fprintf(out, "%s\n", visible_text(note).c_str());
}

}  // namespace

int plan_run(int16* misc_data, file_spec_entry* file_spec, FILE_INFO* filelist,
             FILE_ORIGIN* file_origin, int16* file_index, int16* copy_list, int16* total_files,
             int format_kb, const earlier_run* earlier, std::FILE* out,
             const char* volume_name, std::FILE* rows) {
    int drive = floppy_drive(misc_data);
    plan_streams streams{out, rows, drive_medium_kind(drive) != medium_directory};
    std::string refused;
    if (!run_takes_the_drive(misc_data, drive, &refused)) {
        std::fprintf(out, "velmora: no plan: a run would refuse drive %s: %s.\n",
                     visible_text(drive_describe(drive)).c_str(), visible_text(refused).c_str());
        return 1;
    }
    plan_format format = choose_format(drive, format_kb);
    plan_labels labels = labels_of(misc_data, drive, volume_name);
    print_head(out, format);
    if (rows)
        print_plan_rows_head(rows);

    list_report report{};
    plan_earlier resumed{earlier, {}, {}};
    copied_test copied_before;
    if (earlier)
        copied_before = [&](const FILE_INFO& file, const FILE_ORIGIN& origin) {
            return copied_earlier(*earlier, file, origin, &resumed.copied, &resumed.not_held);
        };
    build_file_list(file_spec, filelist, file_origin, file_index, copy_list, misc_data, total_files,
                    &report, copied_before);
    plan_tables tables{misc_data, filelist, file_origin, file_index, copy_list, *total_files};
    int first_number = earlier ? earlier->last_diskette + 1 : 1;
    std::vector<std::string> left_out, notes;
    leave_out_what_no_diskette_takes(tables, report, format, &left_out, &notes);
    plan_grouping groups = group_for_the_plan(tables, format, labels);
    plan_totals totals{};
    // The aliases the run gives: unique across the set, as it makes them.
    std::set<std::string> set_names;
    for (const auto& name : names_of_the_set(earlier, filelist, file_origin, *total_files))
        set_names.insert(folded_name(name));
    place_files(streams, tables, format, labels, first_number, &set_names, &totals, &left_out);
    print_total(out, totals, format, misc_data[group_option] == 1, groups);
    print_the_rest(out, misc_data, drive, resumed, left_out, notes, report.over_limit);
    // As a run that leaves files out ends: a script can tell from the
    // status alone that the plan does not take every matching file.
    return left_out.empty() ? 0 : 3;
}

int plan_diskette_count(int drive, const int16* misc_data, const int16* file_index,
                        FILE_INFO* filelist, FILE_ORIGIN* file_origin, int16 total_files) {
    int16 slots[misc_slot_count];
    std::memcpy(slots, misc_data, sizeof slots);
    static int16 index[table_size];
    static int16 list[table_size];
    std::memcpy(index, file_index, sizeof index);
    list[0] = 0;
    plan_tables t{slots, filelist, file_origin, index, list, total_files};
    drive_space_info empty = empty_diskette_of_run(choose_format(drive, 0).space,
                                                   labels_diskettes(misc_data, drive));
    int count = 0;
    for (; choose_the_next_diskette(t, empty); ++count)
        take_the_diskette(t);
    return count;
}

bool plan_empty_diskette(int drive, int16* misc_data) {
    std::string why;
    return set_diskette_figures(
        misc_data,
        empty_diskette_of_run(choose_format(drive, 0).space, labels_diskettes(misc_data, drive)),
        &why);
}
