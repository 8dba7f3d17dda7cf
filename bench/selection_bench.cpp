// The copy-list selection on the inputs it meets: many equal files, split
// archives, mixed sizes, on 1.44 MB and 720 KB diskettes; and beside it the
// search's own steps on the sizes where those still end within seconds.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fitting/gflst.h"
#include "support/literal_selection.h"

namespace {

struct diskette {
    const char* name;
    int free;
    int cluster_size;
    int root_entries;
};

const diskette diskettes[] = {
    {"1.44M", 2847, 512, 224},
    {"720K", 713, 1024, 112},
};

// Far beyond any diskette: the most free clusters the state record holds.
const diskette largest_room = {"32767_clusters", 32767, 512, 512};

typedef selection_tables tables;

void set_up(tables* t, const std::vector<int32>& sizes, const diskette& d) {
    record_found_files(t, sizes);
    int total = static_cast<int>(sizes.size());
    t->misc_data[disk_clusters] = static_cast<int16>(d.free);
    t->misc_data[free_clusters] = static_cast<int16>(d.free);
    t->misc_data[cluster_bytes] = static_cast<int16>(d.cluster_size);
    t->misc_data[unit_bytes] = 512;
    t->misc_data[scan_position] = static_cast<int16>(total);
    t->misc_data[low_position] = 1;
    t->misc_data[files_left] = static_cast<int16>(total);
    t->misc_data[free_entries] = static_cast<int16>(d.root_entries);
}

// Put back what a selection changes, as the diskette loop does between
// diskettes; the file tables are never changed by it.
void restore(tables* t, const tables& start) {
    std::memcpy(t->misc_data, start.misc_data, sizeof t->misc_data);
    t->copy_list[0] = 0;
}

std::vector<int32> equal_files(int count, int32 bytes) {
    return std::vector<int32>(count, bytes);
}

// A split archive: full volumes of one size and a shorter last one.
std::vector<int32> split_archive(int volumes, int32 volume_bytes, int32 last_bytes) {
    std::vector<int32> sizes(volumes - 1, volume_bytes);
    sizes.push_back(last_bytes);
    return sizes;
}

std::vector<int32> random_files(int count, uint64_t seed) {
    std::vector<int32> sizes;
    uint64_t state = seed;
    for (int k = 0; k < count; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        sizes.push_back(10 * 1024 + static_cast<int32>((state >> 33) % (690 * 1024)));
    }
    return sizes;
}

void run_fast(benchmark::State& state, std::vector<int32> sizes, diskette d) {
    static tables start;
    static tables t;
    set_up(&start, sizes, d);
    t = start;
    for (auto _ : state) {
        restore(&t, start);
        get_copy_list(t.file_index, t.filelist, t.misc_data, t.copy_list);
        benchmark::DoNotOptimize(t.copy_list[0]);
        benchmark::ClobberMemory();
    }
    state.counters["listed"] = t.copy_list[0];
    state.counters["free_left"] = t.misc_data[free_clusters];
}

// The choice a run without G makes: the same list where the names fit the
// root directory, the fill of both limits where they do not.
void run_two_limit(benchmark::State& state, std::vector<int32> sizes, diskette d) {
    static tables start;
    static tables t;
    set_up(&start, sizes, d);
    t = start;
    for (auto _ : state) {
        restore(&t, start);
        get_two_limit_list(t.file_index, t.filelist, t.file_origin, t.misc_data, t.copy_list);
        benchmark::DoNotOptimize(t.copy_list[0]);
        benchmark::ClobberMemory();
    }
    state.counters["listed"] = t.copy_list[0];
    state.counters["free_left"] = t.misc_data[free_clusters];
}

std::vector<int32> small_files(int count, uint64_t seed) {
    std::vector<int32> sizes;
    uint64_t state = seed;
    for (int k = 0; k < count; ++k) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        sizes.push_back(100 + static_cast<int32>((state >> 33) % (8 * 1024 - 100 + 1)));
    }
    return sizes;
}

void run_literal(benchmark::State& state, std::vector<int32> sizes, diskette d) {
    static tables start;
    static tables t;
    set_up(&start, sizes, d);
    t = start;
    literal_outcome outcome{};
    for (auto _ : state) {
        restore(&t, start);
        outcome = literal_selection(t.file_index, t.filelist, t.misc_data, t.copy_list, LONG_MAX);
        benchmark::DoNotOptimize(t.copy_list[0]);
        benchmark::ClobberMemory();
    }
    if (outcome.end != literal_end::finished)
        state.SkipWithError("the search's steps met a situation they have no rule for");
    state.counters["listed"] = t.copy_list[0];
    state.counters["free_left"] = t.misc_data[free_clusters];
    state.counters["iterations"] = static_cast<double>(outcome.iterations);
}

void add(const std::string& name, void (*run)(benchmark::State&, std::vector<int32>, diskette),
         const std::vector<int32>& sizes, const diskette& d, benchmark::TimeUnit unit) {
    std::string full = name + "/" + d.name;
    benchmark::RegisterBenchmark(full.c_str(), run, sizes, d)->Unit(unit);
}

void register_all() {
    struct file_set {
        const char* name;
        std::vector<int32> sizes;
    };
    const file_set large_sets[] = {
        {"equal_255x20000", equal_files(255, 20000)},
        {"split_60x200000", equal_files(60, 200000)},
        {"split_30x1457664", split_archive(30, 1457664, 600000)},
        {"random_255", random_files(255, 1)},
    };
    for (const auto& d : diskettes)
        for (const auto& s : large_sets)
            add("get_copy_list/" + std::string(s.name), run_fast, s.sizes, d, benchmark::kMicrosecond);
    add("get_copy_list/random_255", run_fast, random_files(255, 1), largest_room, benchmark::kMicrosecond);
    // With the root directory's entries: the first three fit them, the
    // small files do not.
    const file_set entry_sets[] = {
        {"equal_255x20000", equal_files(255, 20000)},
        {"random_255", random_files(255, 1)},
        {"split_60x200000", equal_files(60, 200000)},
        {"small_255_100B_to_8KiB", small_files(255, 5)},
    };
    for (const auto& d : diskettes)
        for (const auto& s : entry_sets)
            add("get_two_limit_list/" + std::string(s.name), run_two_limit, s.sizes, d,
                benchmark::kMicrosecond);

    // Small sets, both ways. Equal volumes are the search's worst case: every
    // cluster of allowance repeats the whole search under the first file.
    const file_set small_sets[] = {
        {"split_12x200000", equal_files(12, 200000)},
        {"split_16x200000", equal_files(16, 200000)},
        {"split_20x200000", equal_files(20, 200000)},
        {"split_24x200000", equal_files(24, 200000)},
        {"split_28x200000", equal_files(28, 200000)},
        {"random_12", random_files(12, 2)},
        {"random_16", random_files(16, 3)},
        {"random_20", random_files(20, 4)},
    };
    for (const auto& d : diskettes)
        for (const auto& s : small_sets) {
            add("get_copy_list/" + std::string(s.name), run_fast, s.sizes, d, benchmark::kMicrosecond);
            add("search_steps/" + std::string(s.name), run_literal, s.sizes, d, benchmark::kMicrosecond);
        }
}

}  // namespace

int main(int argc, char** argv) {
    register_all();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
