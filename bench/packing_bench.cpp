// Spreads the files of one directory over blank diskettes the way a copy
// run does, and says how many diskettes it took and how long each
// selection ran. The file list is built as the copy run builds it (sizes in
// bytes and 512-byte units, the exchange sort by bytes, the start values),
// then diskette after diskette: a blank diskette (for 1.44 MB, 2847 free
// clusters of 512 bytes and 224 free root entries), the selection within
// its clusters and its free root entries, the chosen positions marked copied,
// low_position moved up, the slots reset and files_left counted anew.
//
// Usage: packing_bench [--repeat N] [--format KB] [--verbose] DIR
//
// --format is 360, 720, 1200, 1440 (the default) or 2880, with the figures
// mformat gives a blank image of that format. Prints key=value lines, for
// bench/packers.sh and for people alike: files, clusters, lower_bound
// (clusters over one diskette's clusters, rounded up), diskettes,
// most_files_on_a_diskette, selection_mean_us and selection_max_us. Each
// diskette's selection is timed N times (default 20) from the same state,
// the first, cold one included; mean and max are over all those calls.
// --verbose adds one line per diskette. Every list is checked against
// what the copy run relies on (remaining files, no more clusters than the
// diskette has, free_clusters left as their difference, no more files than
// root entries); a list that breaks it, or a file that fits no blank
// diskette, ends the run with a message and exit status 1, and a directory
// that cannot be listed with 2.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "driver/state.h"
#include "fitting/func.h"
#include "fitting/gflst.h"
#include "platform/drives/drive.h"
#include "support/literal_selection.h"

namespace {

namespace fs = std::filesystem;

// An empty diskette of one format, with the figures a new image of it
// has (the program's own table): for 1.44 MB 2847 clusters of 512 bytes and
// a root of 224 entries, for 720 KB and 360 KB roots of 112.
struct diskette_format {
    int kilobytes;
    int clusters;
    int cluster_bytes;
    int root_entries;
};

bool format_of(int kilobytes, diskette_format* format) {
    drive_space_info space;
    if (!drive_format_space(kilobytes, &space))
        return false;
    *format = {kilobytes, static_cast<int>(space.total_clusters),
               static_cast<int>(space.sectors_per_cluster * space.bytes_per_sector),
               static_cast<int>(space.free_root_entries)};
    return true;
}

diskette_format format_1440() {
    diskette_format format{};
    format_of(1440, &format);
    return format;
}

constexpr int32 largest_file_bytes = 32767 * 512;  // what clusters, 16 bits, can count

struct found_file {
    std::string name;
    uintmax_t bytes;
};

struct run_tables {
    FILE_INFO filelist[table_size];
    FILE_ORIGIN file_origin[table_size];
    int16 file_index[table_size];
    int16 misc_data[misc_slot_count];
    int16 copy_list[table_size];
    int16 total_files;
};

struct timing {
    double total_us = 0;
    double max_us = 0;
    long calls = 0;
};

struct options {
    int repeat = 20;
    bool verbose = false;
    const char* dir = nullptr;
    diskette_format format = format_1440();
};

const char usage[] = "usage: packing_bench [--repeat N] [--format KB] [--verbose] DIR";

[[noreturn]] void fail(int status, const std::string& message) {
    std::fprintf(stderr, "packing_bench: %s\n", message.c_str());
    std::exit(status);
}

diskette_format format_named(const char* text) {
    diskette_format format{};
    char* end = nullptr;
    long kilobytes = std::strtol(text, &end, 10);
    if (*text == '\0' || *end != '\0' || kilobytes > 9999 ||
        !format_of(static_cast<int>(kilobytes), &format))
        fail(2, "--format takes 360, 720, 1200, 1440 or 2880");
    return format;
}

options parse_options(int argc, char** argv) {
    options o;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--repeat" && k + 1 < argc) {
            char* end = nullptr;
            long n = std::strtol(argv[++k], &end, 10);
            if (*end != '\0' || n < 1 || n > 100000)
                fail(2, "--repeat takes a count from 1 to 100000");
            o.repeat = static_cast<int>(n);
        } else if (a == "--format" && k + 1 < argc) {
            o.format = format_named(argv[++k]);
        } else if (o.dir == nullptr && !a.empty() && a[0] != '-') {
            o.dir = argv[k];
        } else {
            fail(2, usage);
        }
    }
    if (o.dir == nullptr)
        fail(2, usage);
    return o;
}

// The regular files of dir, by name: a directory's own order differs from
// one file system to the next, and among files of equal size it decides
// which positions the selection lists (never how many diskettes it takes).
std::vector<found_file> read_directory(const char* dir) {
    std::vector<found_file> files;
    std::error_code ec;
    fs::directory_iterator it(dir, ec);
    if (ec)
        fail(2, std::string("cannot list ") + dir + ": " + ec.message());
    for (const fs::directory_entry& e : it) {
        if (!e.is_regular_file(ec))
            continue;
        uintmax_t bytes = e.file_size(ec);
        if (ec)
            fail(2, "cannot read the size of " + e.path().string() + ": " + ec.message());
        files.push_back({e.path().filename().string(), bytes});
    }
    std::sort(files.begin(), files.end(),
              [](const found_file& a, const found_file& b) { return a.name < b.name; });
    if (files.size() > static_cast<size_t>(max_files))
        fail(2, std::string(dir) + " holds " + std::to_string(files.size()) +
                    " files; a copy run lists at most " + std::to_string(max_files));
    return files;
}

diskette_format format;  // of every diskette of the run

int cost_of(run_tables& t, int p) {
    return real_clusters(t.filelist[t.file_index[p]].clusters, t.misc_data);
}

// The file list and the start values for the first diskette, as the copy
// run sets them.
void build_list(run_tables* t, const std::vector<found_file>& files) {
    std::memset(t, 0, sizeof *t);
    t->misc_data[unit_bytes] = 512;
    int total = static_cast<int>(files.size());
    for (int e = 1; e <= total; ++e) {
        const found_file& f = files[e - 1];
        if (f.bytes > static_cast<uintmax_t>(largest_file_bytes))
            fail(1, f.name + " (" + std::to_string(f.bytes) + " bytes) fits no diskette");
        std::snprintf(t->filelist[e].filename, sizeof t->filelist[e].filename, "%s", f.name.c_str());
        t->filelist[e].filesize = static_cast<int32>(f.bytes);
        t->filelist[e].clusters = units_of(static_cast<int32>(f.bytes));
        t->file_origin[e].root_entries = 1;  // an 8.3 name
    }
    t->total_files = static_cast<int16>(total);
    order_by_size(t->file_index, t->filelist, total);
    t->misc_data[files_left] = t->total_files;
    t->misc_data[slack_clusters] = 0;
    t->misc_data[scan_position] = t->total_files;
    t->misc_data[low_position] = 1;
    t->file_index[0] = t->total_files;
    t->copy_list[0] = 0;
}

// What the space query finds on a blank diskette.
void insert_blank_diskette(run_tables* t) {
    t->misc_data[disk_clusters] = static_cast<int16>(format.clusters);
    t->misc_data[free_clusters] = static_cast<int16>(format.clusters);
    t->misc_data[cluster_bytes] = static_cast<int16>(format.cluster_bytes);
    t->misc_data[free_entries] = static_cast<int16>(format.root_entries);
}

// Runs the selection repeat times from the state it is first called in and
// keeps the last result; the selection changes neither file table, so
// putting back the slots and the count is enough between calls.
void timed_selection(run_tables* t, int repeat, timing* clock) {
    int16 start_slots[misc_slot_count];
    std::memcpy(start_slots, t->misc_data, sizeof start_slots);
    for (int r = 0; r < repeat; ++r) {
        std::memcpy(t->misc_data, start_slots, sizeof start_slots);
        t->copy_list[0] = 0;
        auto begin = std::chrono::steady_clock::now();
        get_two_limit_list(t->file_index, t->filelist, t->file_origin, t->misc_data, t->copy_list);
        auto end = std::chrono::steady_clock::now();
        double us = std::chrono::duration<double, std::micro>(end - begin).count();
        clock->total_us += us;
        clock->max_us = std::max(clock->max_us, us);
        clock->calls += 1;
    }
}

// The clusters of the listed files; ends the run if the list is not one
// the copy run could copy.
int check_list(run_tables& t, int diskette) {
    std::string where = "diskette " + std::to_string(diskette) + ": ";
    int count = t.copy_list[0];
    if (count < 0 || count > t.misc_data[files_left])
        fail(1, where + "the selection listed " + std::to_string(count) + " files of " +
                    std::to_string(t.misc_data[files_left]) + " left");
    int used = 0;
    for (int k = 1; k <= count; ++k) {
        int p = t.copy_list[k];
        if (p < 1 || p > t.total_files || t.file_index[p] == 0)
            fail(1, where + "the selection listed position " + std::to_string(p) +
                        ", which holds no file left to copy");
        if (k > 1 && p >= t.copy_list[k - 1])
            fail(1, where + "the selection listed position " + std::to_string(p) + " out of order");
        used += cost_of(t, p);
    }
    if (used > format.clusters)
        fail(1, where + "the selection listed " + std::to_string(used) + " clusters for a diskette of " +
                    std::to_string(format.clusters));
    if (count > format.root_entries)
        fail(1, where + "the selection listed " + std::to_string(count) +
                    " files for a root directory of " + std::to_string(format.root_entries));
    if (t.misc_data[free_clusters] != format.clusters - used)
        fail(1, where + "free_clusters reads " + std::to_string(t.misc_data[free_clusters]) +
                    " beside " + std::to_string(used) + " clusters listed");
    if (count == 0)
        fail(1, where + "no file left fits a blank diskette");
    return used;
}

// After a diskette's copy: the chosen files marked copied, low_position
// past the copied positions, the slots set for the next diskette.
void finish_diskette(run_tables* t) {
    int16* md = t->misc_data;
    for (int k = 1; k <= t->copy_list[0]; ++k)
        t->file_index[t->copy_list[k]] = 0;
    if (t->file_index[md[low_position]] == 0 && md[low_position] < t->total_files) {
        md[low_position] += 1;
        while (md[low_position] <= t->total_files && t->file_index[md[low_position]] == 0)
            md[low_position] += 1;
    }
    md[free_clusters] = md[disk_clusters];
    md[slack_clusters] = 0;
    md[scan_position] = t->total_files;
    t->copy_list[0] = 0;
    int left = 0;
    for (int p = 1; p <= t->total_files; ++p)
        if (t->file_index[p] != 0)
            left += 1;
    md[files_left] = static_cast<int16>(left);
}

long total_clusters(run_tables* t) {
    insert_blank_diskette(t);
    long sum = 0;
    for (int p = 1; p <= t->total_files; ++p)
        sum += cost_of(*t, p);
    return sum;
}

}  // namespace

int main(int argc, char** argv) {
    options o = parse_options(argc, argv);
    format = o.format;
    std::vector<found_file> files = read_directory(o.dir);
    static run_tables t;
    build_list(&t, files);

    long clusters = total_clusters(&t);
    long lower_bound = (clusters + format.clusters - 1) / format.clusters;
    timing clock;
    int diskettes = 0;
    int most_files = 0;
    while (t.misc_data[files_left] > 0) {
        diskettes += 1;
        insert_blank_diskette(&t);
        timed_selection(&t, o.repeat, &clock);
        int used = check_list(t, diskettes);
        most_files = std::max(most_files, static_cast<int>(t.copy_list[0]));
        if (o.verbose)
            std::printf("diskette=%d files=%d clusters=%d free=%d\n", diskettes, t.copy_list[0], used,
                        format.clusters - used);
        finish_diskette(&t);
    }

    std::printf("files=%d\n", t.total_files);
    std::printf("clusters=%ld\n", clusters);
    std::printf("lower_bound=%ld\n", lower_bound);
    std::printf("diskettes=%d\n", diskettes);
    std::printf("most_files_on_a_diskette=%d\n", most_files);
    std::printf("selection_mean_us=%.2f\n", clock.calls ? clock.total_us / clock.calls : 0.0);
    std::printf("selection_max_us=%.2f\n", clock.max_us);
    return 0;
}
