#include "driver/copy_window.h"

#include <cstdio>

#include "driver/file_names.h"
#include "driver/windows.h"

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
constexpr int diskette_row = 0;  // a row of the window no label uses
constexpr int notice_row = 15;
constexpr int notice_col = 2;
constexpr int notice_width = 56;
constexpr size_t name_width = 12;  // of a name slot
constexpr unsigned copying_attr = 0x70;  // the name slot of the file being copied

int name_row(int k) {
    return 5 + (k - 1) % 10;
}
int name_col(int k) {
    return 2 + 14 * ((k - 1) / 10);
}

// Names and outside words come as UTF-8 and are shown in the screen's
// own characters, a line cut with a mark only where the row ends.
std::string fitted(const std::string& text, size_t width) {
    std::string line = screen_cells(text, width);
    line.resize(width, ' ');
    return line;
}

size_t characters_of(const std::string& text) {
    size_t count = 0;
    for (unsigned char byte : text)
        count += (byte & 0xC0) != 0x80;
    return count;
}

void show_count(WINDOWPTR copy_win, int field, int value) {
    char output_buffer[13];
    std::snprintf(output_buffer, sizeof output_buffer, "%d", value);
    wn_puts(copy_win, count_fields[field].row, count_fields[field].col, output_buffer);
}

}  // namespace

WINDOWPTR copy_window_open() {
    WINDOWPTR copy_win = open_window(copy_window_spec);
    if (!copy_win)
        return nullptr;
    for (const auto& label : copy_labels)
        wn_puts(copy_win, label.row, label.col, label.text);
    for (const auto& field : count_fields)
        wn_puts(copy_win, field.row, field.col, count_placeholder);
    for (int k = 1; k <= copy_name_slots; ++k)
        wn_puts(copy_win, name_row(k), name_col(k), name_placeholder);
    return copy_win;
}

void copy_window_show(WINDOWPTR copy_win, const int16* misc_data, const int16* copy_list,
                      const int16* file_index, const FILE_INFO* filelist,
                      const FILE_ORIGIN* file_origin, int16 total_files, int16 dropped) {
    show_count(copy_win, 0, total_files);
    show_count(copy_win, 1, total_files - misc_data[files_left] - dropped);
    show_count(copy_win, 2, misc_data[files_left]);
    show_count(copy_win, 3, misc_data[disk_clusters]);
    show_count(copy_win, 4, misc_data[disk_clusters] - misc_data[free_clusters]);
    show_count(copy_win, 5, copy_list[0]);
    for (int k = 1; k <= copy_list[0] && k <= copy_name_slots; ++k) {
        int16 entry = file_index[copy_list[k]];
        wn_puts(copy_win, name_row(k), name_col(k),
                slot_text(own_name(filelist[entry], file_origin[entry])).c_str());
    }
}

void copy_window_standing(WINDOWPTR copy_win, const int16* misc_data, int16 total_files,
                          int16 dropped) {
    show_count(copy_win, 0, total_files);
    show_count(copy_win, 1, total_files - misc_data[files_left] - dropped);
    show_count(copy_win, 2, misc_data[files_left]);
}

std::string slot_text(const std::string& name) {
    return screen_cells(name, name_width);
}

// A count of five digits or a sign is wider than its placeholder: the
// whole width a count can take is cleared.
void copy_window_clear(WINDOWPTR copy_win, const int16* copy_list) {
    for (const auto& field : count_fields)
        wn_puts(copy_win, field.row, field.col, count_cleared);
    for (int k = 1; k <= copy_list[0] && k <= copy_name_slots; ++k)
        wn_puts(copy_win, name_row(k), name_col(k), name_placeholder);
}

void copy_window_mark(WINDOWPTR copy_win, int k, const std::string& name, bool copying) {
    if (k < 1 || k > copy_name_slots)
        return;
    wn_putsa(copy_win, name_row(k), name_col(k), slot_text(name).c_str(),
             copying ? copying_attr : copy_window_spec.text_attr);
}

void copy_window_notice(WINDOWPTR copy_win, const std::string& line1, const std::string& line2) {
    wn_puts(copy_win, notice_row, notice_col, fitted(line1, notice_width).c_str());
    wn_puts(copy_win, notice_row + 1, notice_col, fitted(line2, notice_width).c_str());
}

void copy_window_diskette(WINDOWPTR copy_win, int32 number, const std::string& medium) {
    std::string line = "Diskette " + std::to_string(number) + ": " + medium;
    wn_puts(copy_win, diskette_row, notice_col, fitted(line, notice_width).c_str());
}

void copy_window_progress(WINDOWPTR copy_win, int k, int count, const std::string& name,
                          const std::string& below) {
    copy_window_notice(copy_win,
                       "Copying file " + std::to_string(k) + " of " + std::to_string(count) +
                           ": " + name,
                       below);
}

WINDOWPTR drive_spec_open() {
    WINDOWPTR drive_win = open_window(drive_spec_window);
    if (drive_win)
        wn_puts(drive_win, 1, 2, "Enter output drive: ");
    return drive_win;
}

std::string request_diskette_line(int32 number, int32 of, const std::string& label) {
    if (of == 0 && label.empty())
        return "";
    std::string diskette = "Diskette " + std::to_string(number);
    if (of != 0)
        diskette += " of " + std::to_string(of);
    std::string labelled = label.empty() ? "" : ", label " + label;
    // "is next" where the row has room for it: the label is what one writes
    // on the diskette's sticker, and never gives way.
    std::string line = diskette + " is next" + labelled + ".";
    return characters_of(line) <= notice_short_width ? line : diskette + labelled + ".";
}

WINDOWPTR floppy_request_open(WINDOWPTR copy_win, const copy_notice& notice,
                              const std::string& diskette_line) {
    // The request covers the middle of the copy window's notice rows; what
    // it leaves of them would show pieces of words at its sides.
    copy_window_notice(copy_win, "", "");
    WINDOWPTR request_win = open_window(floppy_request_window);
    if (!request_win)
        return nullptr;
    wn_puts(request_win, 1, 2,
            diskette_line.empty()
                ? "Please verify that the disk drive is ready."
                : screen_cells(diskette_line, notice_short_width).c_str());
    wn_puts(request_win, 2, 2, "Hit a key to continue ('Q' to quit).");
    if (!notice.empty()) {
        wn_puts(request_win, 0, 2, screen_cells(notice.line1, notice_short_width).c_str());
        wn_puts(request_win, 3, 2, screen_cells(notice.line2, notice_short_width).c_str());
    }
    return request_win;
}
