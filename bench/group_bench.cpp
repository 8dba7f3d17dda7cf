// How many diskettes each way of choosing needs, side by side, on random
// file sets of fixed seeds: the choice of a run without G (the selection,
// within the root directory's entries) diskette after diskette, the
// grouping of G, first-fit and best-fit decreasing, the largest file that
// fits then the next per diskette, fpart and dirsplit where they are
// installed, and the lower bound. Each set is packed onto fresh diskettes
// and onto a sequence of diskettes in use, each with 20 to 100 % of its
// clusters free at random and as large a share of its root entries.
//
// Usage: group_bench [--sets-scale PERCENT] [--no-external] [--dirsplit-trials N]
//
// Prints Markdown tables. fpart (-a, sizes rounded up to whole clusters,
// parts of one diskette's bytes) and dirsplit (its list mode, the same
// sizes, the diskette's bytes plus the 420,000 it keeps for ISO headers,
// perl's generator seeded with 1) pack the fresh sets only, since they know
// no diskettes in use; they count bytes alone, and the parts of theirs
// with more files than a root directory holds are counted apart. Both are
// started with an argument vector, never through a shell.
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "driver/state.h"
#include "fitting/gflst.h"
#include "fitting/grouping.h"
#include "support/literal_selection.h"
#include "support/random_source.h"

// Packs random file sets of five kinds with several packers and prints, per kind, how many
// diskettes each packer needed. For each set, main draws the sizes, then pack_fresh and pack_used
// add one set's results to running sums that report prints as two table rows. The packers that
// choose diskette by diskette share the global tables: run_sequence reloads them, describes each
// diskette in their slots, lets one chooser fill copy_list and zeroes the chosen positions. The
// outside programs read the sizes from list_file instead, and read_parts checks their printed
// parts against the same cluster costs.
extern char** environ;

namespace {

// One diskette's limits. A packing has to keep both: the clusters and the root entries run out
// independently of each other.
struct format {
    int clusters;
    int cluster_bytes;
    int entries;
};

const format f1440 = {2847, 512, 224};
const format f720 = {713, 1024, 112};

// A kind of file set. The seed fixes both the sizes that make draws and, combined with the set's
// number, the free shares of the diskettes in use.
struct family {
    const char* name;
    format diskette;
    int sets;
    uint64_t seed;
    std::vector<int32> (*make)(random_source*, const format&);
};

std::vector<int32> archives(random_source* r, const format&) {
    std::vector<int32> sizes(r->between(20, 60));
    for (auto& s : sizes)
        s = static_cast<int32>(r->between(20 * 1024, 1400 * 1024));
    return sizes;
}

// The exponent is uniform, not the size, so each doubling is equally likely: a unit() of 0.5 gives
// 1024 * 32 = 32768 bytes.
std::vector<int32> log_even(random_source* r, const format&) {
    std::vector<int32> sizes(r->between(50, 150));
    for (auto& s : sizes)
        s = static_cast<int32>(1024.0 * std::pow(1024.0, r->unit()));
    return sizes;
}

// Sizes follow the format: on 1.44 MB, with 2847 * 512 = 1457664 bytes, they start near 291532
// (0.2) and reach about 874598 (0.6), so files mostly have to be matched in pairs, threes or
// fours.
std::vector<int32> fractions(random_source* r, const format& d) {
    std::vector<int32> sizes(r->between(10, 30));
    double bytes = static_cast<double>(d.clusters) * d.cluster_bytes;
    for (auto& s : sizes)
        s = static_cast<int32>(bytes * (0.2 + 0.4 * r->unit()));
    return sizes;
}

// Here the root directory matters more than the space: with 112 entries a diskette, 225 files need
// three diskettes however small they are.
std::vector<int32> small(random_source* r, const format&) {
    std::vector<int32> sizes(r->between(200, 255));
    for (auto& s : sizes)
        s = static_cast<int32>(r->between(100, 8 * 1024));
    return sizes;
}

// The upper limit is exactly a diskette's bytes, so a file can fill a blank diskette by itself but
// must wait for a nearly empty one in a sequence in use.
std::vector<int32> few(random_source* r, const format& d) {
    std::vector<int32> sizes(r->between(6, 16));
    for (auto& s : sizes)
        s = static_cast<int32>(r->between(1024, static_cast<long>(d.clusters) * d.cluster_bytes));
    return sizes;
}

// --- the packers on fresh diskettes ---------------------------------------------------

struct costs {
    // Both vectors run parallel to the sizes; index i is also the file called F followed by i in
    // the list for the outside programs.
    std::vector<int16> cost;
    std::vector<int16> entries;
};

costs costs_of(const std::vector<int32>& sizes, const format& d) {
    costs c;
    for (int32 s : sizes) {
        // Rounds up to whole clusters: with 512-byte clusters, 512 bytes cost 1 and 513 cost 2.
        // The result fits 16 bits because no family makes a file larger than its diskette.
        c.cost.push_back(static_cast<int16>((s + d.cluster_bytes - 1) / d.cluster_bytes));
        c.entries.push_back(1);
    }
    return c;
}

// Shared by every run_sequence call. A run uses up file_index by zeroing it, so load_tables has to
// come first in each run.
selection_tables tables;

void load_tables(const std::vector<int32>& sizes) {
    record_found_files(&tables, sizes);
    tables.misc_data[unit_bytes] = 512;
}

// Counts the positions not yet zeroed. Positions start at 1, so slot 0 is left out.
int files_left_now(int total) {
    int left = 0;
    for (int p = 1; p <= total; ++p)
        left += tables.file_index[p] != 0;
    return left;
}

// Puts a diskette into the drive, so to speak: writes its figures and the state of the remaining
// files into the slots that the choosers read. It must run again before each choice, since the
// free space and the files left have changed.
void insert(const format& d, int free, int entries, int total) {
    int16* md = tables.misc_data;
    md[disk_clusters] = static_cast<int16>(d.clusters);
    md[free_clusters] = static_cast<int16>(free);
    md[cluster_bytes] = static_cast<int16>(d.cluster_bytes);
    md[free_entries] = static_cast<int16>(entries);
    md[slack_clusters] = 0;
    md[scan_position] = static_cast<int16>(total);
    md[files_left] = static_cast<int16>(files_left_now(total));
    // Moves past the copied files at the low end: with positions 1 to 3 zeroed, low becomes 4. The
    // loop stops at total, so low stays a valid position even when nothing is left.
    int low = 1;
    while (low < total && tables.file_index[low] == 0)
        ++low;
    md[low_position] = static_cast<int16>(low);
    tables.copy_list[0] = 0;
}

// Keeps the sum and the count rather than a mean, so that one object can gather the calls of all
// sets of a family.
struct clock_figures {
    double total_us = 0;
    double max_us = 0;
    long calls = 0;
    void add(double us) {
        total_us += us;
        max_us = std::max(max_us, us);
        ++calls;
    }
};

double since_us(std::chrono::steady_clock::time_point begin) {
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - begin).count();
}

// A diskette sequence: the share of each diskette that is free.
struct sequence {
    // start() must come before the first percent() of each run. It rebuilds the generator from the
    // seed, so every packer and the bound meet the same diskettes in the same order. A fresh
    // sequence draws nothing and answers 100 each time.
    uint64_t seed;
    bool fresh;
    random_source r{0};
    void start() { r = random_source{seed}; }
    int percent() { return fresh ? 100 : static_cast<int>(r.between(20, 100)); }
};

// Selects what fills copy_list in run_sequence. Each way leaves the number of files in element 0
// and their positions from element 1 on.
enum class chooser { selection, grouped, largest_first };

// Goes from the last position, the largest file, down to the first. A file that doesn't fit is
// passed over and smaller ones are still tried: with 1000 clusters free, files of 900, 300 and 100
// give 900 and 100.
void largest_first_list(int free, int entries, int total) {
    int16* list = tables.copy_list;
    list[0] = 0;
    for (int p = total; p >= 1; --p) {
        int16 e = tables.file_index[p];
        if (e == 0)
            continue;
        // The catalogue counts in units of 512 bytes; this turns them into clusters of the
        // diskette described by the last insert.
        int cost = real_clusters(tables.filelist[e].clusters, tables.misc_data);
        if (cost <= free && entries >= 1) {
            list[++list[0]] = static_cast<int16>(p);
            free -= cost;
            entries -= 1;
        }
    }
}

// Diskettes the sequence gives until every file is on one, those that took
// nothing included.
int run_sequence(const std::vector<int32>& sizes, const format& d, sequence* seq, chooser how,
                 clock_figures* clock) {
    load_tables(sizes);
    int total = static_cast<int>(sizes.size());
    // The grouping is planned once, for blank diskettes of full size, before any diskette of the
    // sequence is seen. Its time is not part of the clock, which covers only the choice for each
    // diskette.
    if (how == chooser::grouped) {
        insert(d, d.clusters, d.entries, total);
        group_files(tables.file_index, tables.filelist, tables.file_origin, tables.misc_data,
                    {pack_full_work, nullptr, nullptr});
    }
    seq->start();
    int used = 0;
    while (files_left_now(total) > 0) {
        int pct = seq->percent();
        // Both shares round down: 55 % of a 1.44 MB diskette is 1565 clusters and 123 entries.
        int free = d.clusters * pct / 100, entries = d.entries * pct / 100;
        insert(d, free, entries, total);
        auto begin = std::chrono::steady_clock::now();
        if (how == chooser::selection)
            get_two_limit_list(tables.file_index, tables.filelist, tables.file_origin,
                               tables.misc_data, tables.copy_list);
        else if (how == chooser::grouped)
            get_grouped_list(tables.file_index, tables.filelist, tables.file_origin,
                             tables.misc_data, tables.copy_list);
        else
            largest_first_list(free, entries, total);
        // The clock is null for runs whose times are not reported. Filling the slots and marking
        // the files lie outside the measured span.
        if (clock)
            clock->add(since_us(begin));
        ++used;
        // A zeroed position means copied. This is what lets the outer loop end, as files_left_now
        // counts the rest.
        for (int k = 1; k <= tables.copy_list[0]; ++k)
            tables.file_index[tables.copy_list[k]] = 0;
        // Stops a run that makes no headway, such as one with a file that no diskette of the
        // sequence has room for, and returns -1 instead of a count.
        if (used > 100000)
            return -1;
    }
    return used;
}

// The fewest diskettes of the sequence whose free clusters and entries
// could hold the files at all.
int sequence_bound(const costs& c, const format& d, sequence* seq) {
    long clusters = 0, entries = 0;
    for (size_t i = 0; i < c.cost.size(); ++i) {
        clusters += c.cost[i];
        entries += c.entries[i];
    }
    seq->start();
    int k = 0;
    // Adds up the same rounded shares as run_sequence until both sums suffice. For 3000 clusters
    // and shares of 50 and 60 %, 1423 is too little and 1423 + 1708 = 3131 is enough, so the bound
    // is 2 if the entries suffice too. It ignores that files can't be split, so a packing may need
    // more.
    for (long have = 0, have_entries = 0; have < clusters || have_entries < entries; ++k) {
        int pct = seq->percent();
        have += d.clusters * pct / 100;
        have_entries += d.entries * pct / 100;
    }
    return k;
}

// --- fpart and dirsplit -------------------------------------------------------------

bool installed(const char* program) {
    std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    size_t start = 0;
    // The comparison includes the end of the string so that the last directory is handled like the
    // others; after it, start is one past the size and the loop ends. Empty elements are skipped.
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string candidate = path.substr(start, end - start) + "/" + program;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Runs the program with its arguments and returns its standard output.
std::string output_of(const std::vector<std::string>& words) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0)
        return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe and its error messages are dropped, so text
    // holds only what read_parts is to parse.
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 1, 0);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    std::vector<char*> argv;
    for (const auto& w : words)
        argv.push_back(const_cast<char*>(w.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its own writing end before it reads; while that stays open, read
    // would never report the end of the output.
    close(pipe_ends[1]);
    std::string text;
    char buffer[65536];
    ssize_t got;
    while (!failed && (got = read(pipe_ends[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    close(pipe_ends[0]);
    int status = 0;
    // Reaps the child, without which each set would leave zombies behind. The status isn't
    // examined: a program that failed or didn't start yields text without all files, which
    // read_parts reports as broken.
    if (!failed)
        waitpid(pid, &status, 0);
    return text;
}

struct external_result {
    int parts = 0;
    bool crowded = false;  // a part with more files than a root directory holds
    bool broken = false;   // a part over the diskette, or a file placed not once
};

// "PART<TAB>SIZE<TAB>NAME" (fpart) or "PART: /DIR=NAME" (dirsplit) lines, the
// files named F0 on.
external_result read_parts(const std::string& text, bool fpart, const costs& c, const format& d) {
    std::map<long, std::pair<long, int>> parts;  // clusters, files
    std::vector<int> placed(c.cost.size(), 0);
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        // The separator just before the name differs: the last tab for fpart, the equals sign for
        // dirsplit. Lines without it, or not starting with a part number, are headings or messages
        // and are skipped. "3<TAB>1536<TAB>F12" puts file 12 into part 3.
        size_t name_at = fpart ? line.rfind('\t') : line.find('=');
        if (name_at == std::string::npos || line.empty() || !isdigit(static_cast<unsigned char>(line[0])))
            continue;
        long part = std::atol(line.c_str());
        size_t f = line.find('F', name_at);
        if (f == std::string::npos)
            continue;
        size_t file = static_cast<size_t>(std::atol(line.c_str() + f + 1));
        if (file >= placed.size())
            continue;
        placed[file] += 1;
        // Adds the file's own cluster cost, not the size the program printed, so the check below
        // doesn't depend on the program's arithmetic.
        parts[part].first += c.cost[file];
        parts[part].second += 1;
        // The extra count makes the total 2, so the check for exactly one placement marks the
        // packing as broken.
        if (fpart && part == 0)
            placed[file] += 1;  // fpart's part 0 holds what fits no part
    }
    external_result r;
    r.parts = static_cast<int>(parts.size());
    for (const auto& [part, figures] : parts) {
        r.broken |= figures.first > d.clusters;
        r.crowded |= figures.second > d.entries;
    }
    // A 0 here is a file the program left out, and 2 or more is one it listed repeatedly.
    for (int n : placed)
        r.broken |= n != 1;
    return r;
}

// Named in main before the first set, overwritten by write_list for every outside run and removed
// at the end.
std::string list_file;

void write_list(const costs& c, const format& d) {
    std::FILE* out = std::fopen(list_file.c_str(), "w");
    // Writes whole clusters as bytes: a cost of 3 on 512-byte clusters becomes "1536 F0". As all
    // sizes are multiples of a cluster, a limit in bytes then means the same as one in clusters.
    for (size_t i = 0; i < c.cost.size(); ++i)
        std::fprintf(out, "%ld F%zu\n", static_cast<long>(c.cost[i]) * d.cluster_bytes, i);
    std::fclose(out);
}

external_result run_fpart(const costs& c, const format& d) {
    write_list(c, d);
    long capacity = static_cast<long>(d.clusters) * d.cluster_bytes;
    return read_parts(output_of({"fpart", "-a", "-s", std::to_string(capacity), "-i", list_file,
                                 "-o", "-"}),
                      true, c, d);
}

int dirsplit_trials = 200;

external_result run_dirsplit(const costs& c, const format& d) {
    write_list(c, d);
    // For 1.44 MB this is 1457664 + 420000 = 1877664. The allowance is only for dirsplit's own
    // reckoning; read_parts still holds each part to the diskette's clusters.
    long capacity = static_cast<long>(d.clusters) * d.cluster_bytes + 420000;
    // The script is run by do inside the perl that was just seeded, so the seed governs its random
    // trials. The shift takes the "1" off @ARGV first, leaving dirsplit only its own options.
    return read_parts(output_of({"perl", "-e", "srand(shift @ARGV); do '/usr/bin/dirsplit'; die $@ if $@",
                                 "1", "-n", "-T", list_file, "-s", std::to_string(capacity), "-a",
                                 std::to_string(dirsplit_trials)}),
                      false, c, d);
}

// --- the figures of a family ----------------------------------------------------------

struct fresh_figures {
    // These are sums of diskettes over the sets; the integers after them count sets, except
    // external_broken, which counts packings and can rise by two per set.
    long bound = 0, selection = 0, grouped = 0, ffd = 0, bfd = 0, largest = 0, fpart = 0,
         dirsplit = 0;
    int proven = 0, selection_more = 0, grouped_over_bfd = 0, fpart_crowded = 0,
        dirsplit_crowded = 0, external_broken = 0;
    double group_ms_max = 0, group_ms_total = 0;
};

struct used_figures {
    long bound = 0, selection = 0, grouped = 0, largest = 0;
    // Both compare G with largest first, not with the selection; sets where they tie are in
    // neither.
    int grouped_more = 0, grouped_fewer = 0;
};

struct options {
    int scale = 100;
    bool external = true;
};

void pack_fresh(const std::vector<int32>& sizes, const format& d, bool external,
                fresh_figures* f, clock_figures* choice_clock) {
    costs c = costs_of(sizes, d);
    int n = static_cast<int>(sizes.size());
    // The three packers below write into this one result, so what is needed of one must be read
    // before the next is called.
    PACKING p;
    PACK_FILES files = {n, c.cost.data(), c.entries.data(), nullptr, d.clusters, d.entries};
    auto begin = std::chrono::steady_clock::now();
    pack_fewest(files, {pack_full_work, nullptr, nullptr}, &p);
    double ms = since_us(begin) / 1000.0;
    f->group_ms_max = std::max(f->group_ms_max, ms);
    f->group_ms_total += ms;
    // Kept aside because p.bins is overwritten, while the comparisons with best-fit and with the
    // selection come later.
    int grouped = p.bins;
    f->grouped += grouped;
    // Adds 1 when the packing meets the lower bound, which proves that no packing can use fewer
    // diskettes.
    f->proven += p.lower_bound == p.bins;
    f->bound += p.lower_bound;
    pack_first_fit_decreasing(files, &p);
    f->ffd += p.bins;
    pack_best_fit_decreasing(files, &p);
    f->bfd += p.bins;
    f->grouped_over_bfd += grouped > p.bins;
    // The seed is irrelevant here, since a fresh sequence never draws.
    sequence fresh{0, true};
    int selection = run_sequence(sizes, d, &fresh, chooser::selection, choice_clock);
    f->selection += selection;
    f->selection_more += selection > grouped;
    f->largest += run_sequence(sizes, d, &fresh, chooser::largest_first, nullptr);
    // The outside figures then stay 0, and report prints dashes for them.
    if (!external)
        return;
    external_result r = run_fpart(c, d);
    f->fpart += r.parts;
    f->fpart_crowded += r.crowded;
    f->external_broken += r.broken;
    r = run_dirsplit(c, d);
    f->dirsplit += r.parts;
    f->dirsplit_crowded += r.crowded;
    f->external_broken += r.broken;
}

void pack_used(const std::vector<int32>& sizes, const format& d, uint64_t seed, used_figures* u) {
    // One sequence serves the bound and all three ways of choosing; each restarts it, so
    // differences in the counts come from the choosing and not from luckier diskettes.
    sequence seq{seed, false};
    costs c = costs_of(sizes, d);
    u->bound += sequence_bound(c, d, &seq);
    int selection = run_sequence(sizes, d, &seq, chooser::selection, nullptr);
    int grouped = run_sequence(sizes, d, &seq, chooser::grouped, nullptr);
    int largest = run_sequence(sizes, d, &seq, chooser::largest_first, nullptr);
    u->selection += selection;
    u->grouped += grouped;
    u->largest += largest;
    u->grouped_more += grouped > largest;
    u->grouped_fewer += grouped < largest;
}

// Tells a program that was not run from one whose total is 0.
std::string cell(bool shown, long value) {
    return shown ? std::to_string(value) : "—";
}

void report(const family& fam, int sets, const fresh_figures& f, const used_figures& u,
            const clock_figures& choice, bool external) {
    // The two times have different bases: G's mean is per set, for the whole plan, while the mean
    // of the choice is per call, that is, per diskette.
    std::printf("| %s | %d | fresh | %ld | %ld | %ld | %ld | %ld | %ld | %s | %s | %.1f %% | %d | %.0f / %.0f ms | %.1f / %.1f µs |\n",
                fam.name, sets, f.bound, f.selection, f.grouped, f.ffd, f.bfd, f.largest,
                cell(external, f.fpart).c_str(), cell(external, f.dirsplit).c_str(),
                100.0 * f.proven / sets, f.selection_more, f.group_ms_total / sets, f.group_ms_max,
                choice.calls ? choice.total_us / choice.calls : 0.0, choice.max_us);
    std::printf("| %s | %d | in use | %ld | %ld | %ld | — | — | %ld | — | — | | | | |\n", fam.name,
                sets, u.bound, u.selection, u.grouped, u.largest);
}

}  // namespace

int main(int argc, char** argv) {
    options o;
    for (int k = 1; k < argc; ++k) {
        std::string a = argv[k];
        if (a == "--no-external")
            o.external = false;
        else if (a == "--sets-scale" && k + 1 < argc)
            o.scale = std::atoi(argv[++k]);
        else if (a == "--dirsplit-trials" && k + 1 < argc)
            dirsplit_trials = std::atoi(argv[++k]);
        else {
            std::fprintf(stderr, "usage: group_bench [--sets-scale PERCENT] [--no-external] "
                                 "[--dirsplit-trials N]\n");
            return 2;
        }
    }
    // dirsplit is read by perl rather than executed, so read permission is what counts, and perl
    // must be found too. If one of them is missing, neither program is run.
    bool external = o.external && installed("fpart") && installed("perl") &&
                    access("/usr/bin/dirsplit", R_OK) == 0;
    // mkstemp writes the final name over the X's, so this must be a writable array. Only the name
    // is needed afterwards, as write_list opens the file itself.
    char list_name[] = "/tmp/group_bench_XXXXXX";
    int fd = mkstemp(list_name);
    if (fd >= 0)
        close(fd);
    list_file = list_name;

    const family families[] = {
        {"20–60 archives of 20 KB to 1.4 MB", f1440, 500, 101, archives},
        {"50–150 files of 1 KB to 1 MB, even in log size", f1440, 300, 202, log_even},
        {"10–30 files of 0.2 to 0.6 of a diskette", f1440, 300, 303, fractions},
        {"200–255 files of 100 B to 8 KB on 720 KB", f720, 300, 404, small},
        {"6–16 files of 1 KB to a diskette", f1440, 8000, 505, few},
    };
    std::printf("| set family | sets | diskettes | lower bound | selection (G off) | G | first-fit decr. | "
                "best-fit decr. | largest first | fpart | dirsplit | G proven | sets G beats the selection | "
                "G time mean / max | G-off choice mean / max |\n");
    std::printf("| --- | ---: | --- | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | ---: | --- | --- |\n");
    // Collected during the loop and printed after it, because other lines between the rows would
    // break the Markdown table.
    std::vector<std::string> notes;
    for (const auto& fam : families) {
        // At least one set is run, even at a scale of 0, which also keeps the divisions by sets in
        // report defined.
        int sets = std::max(1, fam.sets * o.scale / 100);
        fresh_figures f;
        used_figures u;
        clock_figures choice;
        // One generator supplies all sets of a family in turn, so a smaller scale runs the first
        // sets of the full bench: 10 % of 500 is its first 50.
        random_source r{fam.seed};
        for (int s = 0; s < sets; ++s) {
            std::vector<int32> sizes = fam.make(&r, fam.diskette);
            pack_fresh(sizes, fam.diskette, external, &f, &choice);
            pack_used(sizes, fam.diskette, fam.seed * 1000003 + static_cast<uint64_t>(s), &u);
        }
        report(fam, sets, f, u, choice, external);
        std::string name = fam.name;
        if (f.grouped_over_bfd)
            notes.push_back(name + ": G used more diskettes than best-fit decreasing on " +
                            std::to_string(f.grouped_over_bfd) + " sets");
        notes.push_back(name + ", in use: G used fewer diskettes than largest first on " +
                        std::to_string(u.grouped_fewer) + " sets, more on " +
                        std::to_string(u.grouped_more));
        if (external && (f.fpart_crowded || f.dirsplit_crowded))
            notes.push_back(name + ": parts with more files than a root directory holds: fpart on " +
                            std::to_string(f.fpart_crowded) + " sets, dirsplit on " +
                            std::to_string(f.dirsplit_crowded));
        if (f.external_broken)
            notes.push_back(name + ": " + std::to_string(f.external_broken) +
                            " outside packings over a diskette or missing files");
    }
    // The eight files that the selection spreads over four diskettes.
    const int16 eight[] = {579, 806, 851, 948, 1116, 1138, 1145, 1399};
    const int16 ones[] = {1, 1, 1, 1, 1, 1, 1, 1};
    PACKING p;
    // The files total 7982 clusters, more than two diskettes' 5694, so three is the least
    // possible. Three do suffice: 579 + 1116 + 1138 = 2833, 806 + 851 + 1145 = 2802 and 948 + 1399
    // = 2347.
    pack_fewest({8, eight, ones, nullptr, 2847, 224}, {pack_full_work, nullptr, nullptr}, &p);
    std::printf("\n- The eight files of 579 to 1399 clusters: G %d diskettes (%s).\n", p.bins,
                p.lower_bound == p.bins ? "the fewest possible" : "not proven");
    for (const auto& n : notes)
        std::printf("- %s.\n", n.c_str());
    rusage usage;
    // RUSAGE_SELF leaves out child processes, so the memory of fpart and perl is not in this
    // figure.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("- Largest memory of the whole bench: %ld KiB.\n", usage.ru_maxrss);
    if (!external)
        std::printf("- fpart and dirsplit: not run (not installed, or --no-external).\n");
    else
        std::printf("- dirsplit: %d first-fit trials per set.\n", dirsplit_trials);
    std::remove(list_file.c_str());
    return 0;
}
