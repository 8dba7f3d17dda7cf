// The grouping's solver on families of random sets of fixed seeds: the
// published families of the field (uniform sizes, triplets that fill every
// bin exactly), files of a fifth to three fifths of a diskette, and the
// file sets of diskettes (archives, sizes even in log, small files on
// 720 KB, mixed small files and archives). Per family: the sets, the sum
// of the lower bounds, of the bins of G, of the diskettes of the choice
// without G (the selection diskette after diskette), of first-fit and of
// best-fit decreasing; the share of sets G proves the fewest possible,
// the median and the worst time of G and its worst work.
//
// Usage: solver_bench [--sets-scale PERCENT] [--plan] [--family WORD]
//                     [--names PERCENT]
//
// --plan packs with the plan's slice of work instead of the full one;
// --family runs only the families whose name holds WORD; --names gives
// that share of the files of each set a name that one other file of the
// set has too (two files that may not share a bin).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "driver/state.h"
#include "fitting/bin_packing.h"
#include "fitting/gflst.h"
#include "support/literal_selection.h"
#include "support/random_source.h"

namespace {

struct file_set {
    std::vector<int16> cost;
    std::vector<int16> entries;
    std::vector<int16> name_class;
    int room;
    int entry_room;
};

constexpr int kb = 1024;

// A diskette of 1.44 MB and one of 720 KB, in their clusters.
constexpr int f1440_clusters = 2847, f1440_cluster = 512, f1440_entries = 224;
constexpr int f720_clusters = 713, f720_cluster = 1024, f720_entries = 112;

file_set of_bytes(const std::vector<long>& sizes, int clusters, int cluster, int entries) {
    file_set s{{}, {}, {}, clusters, entries};
    for (long b : sizes) {
        s.cost.push_back(static_cast<int16>((b + cluster - 1) / cluster));
        s.entries.push_back(1);
    }
    return s;
}

file_set of_sizes(const std::vector<int>& sizes, int room) {
    file_set s{{}, {}, {}, room, 224};
    for (int c : sizes) {
        s.cost.push_back(static_cast<int16>(c));
        s.entries.push_back(1);
    }
    return s;
}

file_set uniform(random_source* r, int items) {
    std::vector<int> sizes(items);
    for (auto& c : sizes)
        c = static_cast<int>(r->between(20, 100));
    return of_sizes(sizes, 150);
}

file_set uniform_120(random_source* r) { return uniform(r, 120); }
file_set uniform_250(random_source* r) { return uniform(r, 250); }

// Three sizes that fill a bin of 1000: the first of 380 to 490, the
// second of 250 up to what leaves 250 for the third, the third the rest;
// the order shuffled.
file_set triplets(random_source* r, int items) {
    std::vector<int> sizes;
    for (int t = 0; t < items / 3; ++t) {
        int first = static_cast<int>(r->between(380, 490));
        int second = static_cast<int>(r->between(250, 1000 - first - 250));
        sizes.push_back(first);
        sizes.push_back(second);
        sizes.push_back(1000 - first - second);
    }
    for (size_t i = sizes.size(); i > 1; --i)
        std::swap(sizes[i - 1], sizes[static_cast<size_t>(r->below(static_cast<long>(i)))]);
    return of_sizes(sizes, 1000);
}

file_set triplets_60(random_source* r) { return triplets(r, 60); }
file_set triplets_120(random_source* r) { return triplets(r, 120); }

file_set fractions(random_source* r) {
    std::vector<long> sizes(r->between(20, 150));
    double bytes = static_cast<double>(f1440_clusters) * f1440_cluster;
    for (auto& b : sizes)
        b = static_cast<long>(bytes * (0.2 + 0.4 * r->unit()));
    return of_bytes(sizes, f1440_clusters, f1440_cluster, f1440_entries);
}

file_set archives(random_source* r) {
    std::vector<long> sizes(r->between(20, 60));
    for (auto& b : sizes)
        b = r->between(20 * kb, 1400 * kb);
    return of_bytes(sizes, f1440_clusters, f1440_cluster, f1440_entries);
}

file_set log_even(random_source* r) {
    std::vector<long> sizes(r->between(50, 150));
    for (auto& b : sizes)
        b = static_cast<long>(1024.0 * std::pow(1024.0, r->unit()));
    return of_bytes(sizes, f1440_clusters, f1440_cluster, f1440_entries);
}

file_set small_720(random_source* r) {
    std::vector<long> sizes(r->between(200, 255));
    for (auto& b : sizes)
        b = r->between(100, 8 * kb);
    return of_bytes(sizes, f720_clusters, f720_cluster, f720_entries);
}

// Small files of 5 to 300 KB and archives of 0.3 to 1.4 MB, in shares
// that change from set to set.
file_set mixed(random_source* r) {
    std::vector<long> sizes(r->between(20, 255));
    int small_share = static_cast<int>(r->between(20, 80));
    for (auto& b : sizes)
        b = r->chance(small_share) ? r->between(5 * kb, 300 * kb) : r->between(300 * kb, 1400 * kb);
    return of_bytes(sizes, f1440_clusters, f1440_cluster, f1440_entries);
}

// Every name shared by two files of the set, for a share of its files.
void add_names(file_set* s, random_source* r, int percent) {
    size_t n = s->cost.size();
    s->name_class.assign(n, 0);
    int16 next = 1;
    for (size_t i = 0; i + 1 < n; ++i) {
        if (s->name_class[i] != 0 || !r->chance(percent))
            continue;
        size_t j = i + 1 + static_cast<size_t>(r->below(static_cast<long>(n - i - 1)));
        if (s->name_class[j] != 0)
            continue;
        s->name_class[i] = s->name_class[j] = next++;
    }
}

struct family {
    const char* name;
    int sets;
    uint64_t seed;
    file_set (*make)(random_source*);
};

struct figures {
    long bound = 0, grouped = 0, selection = 0, ffd = 0, bfd = 0;
    int proven = 0, over_bfd = 0;
    long worst_work = 0;
    std::vector<double> ms;
};

double since_ms(std::chrono::steady_clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
}

void pack(const file_set& s, long work, figures* f) {
    int n = static_cast<int>(s.cost.size());
    PACK_FILES files = {n, s.cost.data(), s.entries.data(),
                        s.name_class.empty() ? nullptr : s.name_class.data(), s.room, s.entry_room};
    static PACKING p;
    auto begin = std::chrono::steady_clock::now();
    pack_fewest(files, {work, nullptr, nullptr}, &p);
    f->ms.push_back(since_ms(begin));
    int grouped = p.bins;
    f->grouped += grouped;
    f->bound += p.lower_bound;
    f->proven += p.lower_bound == p.bins;
    f->worst_work = std::max(f->worst_work, p.work);
    pack_first_fit_decreasing(files, &p);
    f->ffd += p.bins;
    pack_best_fit_decreasing(files, &p);
    f->bfd += p.bins;
    f->over_bfd += grouped > p.bins;
    f->selection += selection_diskettes(s.cost, s.entries, s.room, s.entry_room);
}

void report(const char* name, int sets, figures* f) {
    std::sort(f->ms.begin(), f->ms.end());
    double median = f->ms[f->ms.size() / 2];
    std::printf("| %s | %d | %ld | %ld | %ld | %ld | %ld | %.1f %% | %.1f / %.1f ms | %.1f M |\n",
                name, sets, f->bound, f->grouped, f->selection, f->ffd, f->bfd,
                100.0 * f->proven / sets, median, f->ms.back(), f->worst_work / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
    int scale = 100;
    long work = pack_full_work;
    const char* only = "";
    int names = 0;
    int over_bfd = 0;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "--sets-scale" && k + 1 < argc)
            scale = std::atoi(argv[++k]);
        else if (a == "--plan")
            work = pack_plan_work;
        else if (a == "--family" && k + 1 < argc)
            only = argv[++k];
        else if (a == "--names" && k + 1 < argc)
            names = std::atoi(argv[++k]);
        else {
            std::fprintf(stderr, "usage: solver_bench [--sets-scale PERCENT] [--plan] "
                                 "[--family WORD] [--names PERCENT]\n");
            return 2;
        }
    }
    const family families[] = {
        {"uniform 20–100 in 150, 120 items", 100, 11, uniform_120},
        {"uniform 20–100 in 150, 250 items", 100, 12, uniform_250},
        {"triplets in 1000, 60 items", 100, 13, triplets_60},
        {"triplets in 1000, 120 items", 100, 14, triplets_120},
        {"20–150 files of 0.2–0.6 of a diskette", 300, 15, fractions},
        {"20–60 archives of 20 KB–1.4 MB", 500, 101, archives},
        {"50–150 files of 1 KB–1 MB, even in log size", 300, 202, log_even},
        {"200–255 files of 100 B–8 KB on 720 KB", 300, 404, small_720},
        {"mixed: 20–255 small files and archives", 1000, 16, mixed},
    };
    std::printf("work per set: %ld steps%s\n\n", work, names ? ", files with names" : "");
    std::printf("| family | sets | bound | G | G off | FFD | BFD | G proven | G time median / worst | "
                "G worst work |\n");
    std::printf("| --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: |\n");
    for (const auto& fam : families) {
        if (!std::strstr(fam.name, only))
            continue;
        int sets = std::max(1, fam.sets * scale / 100);
        random_source r{fam.seed};
        random_source name_source{fam.seed + 1000};
        figures f;
        for (int s = 0; s < sets; ++s) {
            file_set set = fam.make(&r);
            if (names > 0)
                add_names(&set, &name_source, names);
            pack(set, work, &f);
        }
        report(fam.name, sets, &f);
        over_bfd += f.over_bfd;
    }
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    std::printf("\nSets where G needs more bins than best-fit decreasing: %d.\n", over_bfd);
    std::printf("Largest memory of the whole bench: %ld KiB.\n", usage.ru_maxrss);
    return 0;
}
