#!/bin/sh
# How many 1.44 MB diskettes the copy run's selection fills, beside Debian's
# fpart and dirsplit (package genisoimage) given the same capacity and the
# same files, and beside the lower bound: all clusters / 2847, rounded up.
# The copy run also takes no more files than a diskette's root directory
# has entries (224); the other packers know no such limit, and their parts
# that break it are named in the notes.
# Prints a Markdown table and notes. Installs nothing: fpart and dirsplit
# come from `apt-get install -y fpart genisoimage`, and configuring bench/
# needs libbenchmark-dev.
#
# Usage: sh bench/packers.sh. VELMORA_BENCH_DIR names the Release build tree
# (default build-bench), VELMORA_SETS_DIR where the file sets are written
# (default the build tree's file-sets/).
#
# The capacity. A 1.44 MB FAT12 diskette has 2847 free clusters of 512
# bytes, 1,457,664 bytes, and a file takes whole clusters: a file of n bytes
# costs ceil(n / 512) clusters. The other packers count bytes, so each gets
# file sizes rounded up to whole clusters and a capacity of exactly
# 1,457,664 bytes; then "fits in the capacity" means "fits on the diskette".
# Every packer's parts are checked afterwards against 2847 clusters from the
# files' real sizes, every file placed exactly once; a part over 2847
# clusters or with more files than the root directory's 224 entries would
# be reported in the notes.
#
# The same files. bench/make_file_sets.sh writes the five sets with fixed
# seeds as sparse files. Each packer is given one set's files in the same
# order, by path: packing_bench lists the directory by name; fpart and
# dirsplit read the same sorted list.
#
# The commands, for one set DIR, with PATHS its sorted paths and LIST its
# "rounded-bytes path" lines:
#   build-bench/bench/packing_bench DIR
#       the copy run's diskette loop, blank diskette after blank diskette
#   fpart -s 1457664 -r 512 -i PATHS -o -
#       -s: parts of at most that many bytes; -r 512: each file's size
#       rounded up to a multiple of 512 bytes first; its parts are counted
#       from the output (part 0 would hold files that fit no part)
#   fpart -n N -r 512 -i PATHS -o -
#       fpart's other mode, N parts of even size: the smallest N from the
#       lower bound up whose parts all fit is reported as well
#   perl -e 'srand(1); do "/usr/bin/dirsplit"; die $@ if $@' \
#        -n -T LIST -s 1877664 -a 10000
#       -T: sizes and paths from LIST (its directory mode would add its own
#       2048-byte blocks and ISO name overhead instead); -s: dirsplit takes
#       420,000 bytes off the size for ISO headers, so 1,457,664 + 420,000
#       leaves exactly the diskette; -a 10000: ten thousand shuffled
#       first-fit trials instead of the default 20, its best effort (its -e
#       modes concern directory exploration, unused with -T); -n: no
#       catalogs, the bins printed as "BIN: /name=path". The script is run
#       through perl only to seed perl's random generator, which its
#       shuffles draw from, so that the table can be reproduced.
set -eu
cd "$(dirname "$0")/.."

diskette_clusters=2847
cluster_bytes=512
capacity=$((diskette_clusters * cluster_bytes))
dirsplit_reserve=420000
dirsplit_accuracy=10000
dirsplit_seed=1
root_entries=224

missing=""
for tool in fpart dirsplit perl cmake truncate awk find; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
    echo "$0: not found:$missing" >&2
    echo "On Debian: apt-get install -y fpart genisoimage (dirsplit is in genisoimage)," >&2
    echo "and libbenchmark-dev, cmake and a C++ compiler for the build." >&2
    exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

build_dir="${VELMORA_BENCH_DIR:-build-bench}"
sets_dir="${VELMORA_SETS_DIR:-$build_dir/file-sets}"
if ! cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DBUILD_TESTING=OFF \
        >"$work/configure.log" 2>&1; then
    cat "$work/configure.log" >&2
    echo "$0: configuring failed; bench/ needs Debian's libbenchmark-dev" >&2
    exit 1
fi
if ! cmake --build "$build_dir" -j"$(nproc)" --target packing_bench >"$work/build.log" 2>&1; then
    cat "$work/build.log" >&2
    echo "$0: building packing_bench failed" >&2
    exit 1
fi
packing_bench="$build_dir/bench/packing_bench"

sh bench/make_file_sets.sh "$sets_dir"

# $1: "bytes path" lines of the set; $2: "part path" lines of one packer.
# Prints: parts, parts over the diskette's clusters, parts over its root
# directory entries, files not placed exactly once (or put in fpart's part
# 0 of files that fit nowhere), most files in one part.
check_parts() {
    awk -v clusters="$diskette_clusters" -v unit="$cluster_bytes" -v entries="$root_entries" '
        FNR == NR { size[substr($0, index($0, " ") + 1)] = $1; next }
        {
            part = $1; path = substr($0, index($0, " ") + 1)
            if (!(path in size) || (path in seen) || part == 0) { bad++; next }
            seen[path] = 1; n[part]++
            c[part] += int((size[path] + unit - 1) / unit)
        }
        END {
            for (p in n) {
                parts++
                if (c[p] > clusters) over++
                if (n[p] > entries) crowded++
                if (n[p] > most) most = n[p]
            }
            for (f in size) if (!(f in seen)) bad++
            printf "%d %d %d %d %d\n", parts, over, crowded, bad, most
        }' "$1" "$2"
}

# fpart's output "part<TAB>size<TAB>path" as "part path".
fpart_parts() {
    fpart "$@" -r "$cluster_bytes" -i "$work/paths" -o - 2>/dev/null | awk -F '\t' '{ print $1, $NF }'
}

faults="$work/faults"
bounds="$work/bounds"
: >"$faults"
: >"$bounds"
# $1 set, $2 packer, $3 check_parts line
note_faults() {
    set -- "$1" "$2" $3
    if [ "$4" -ne 0 ] || [ "$5" -ne 0 ] || [ "$6" -ne 0 ]; then
        echo "- $1, $2: $4 parts over $diskette_clusters clusters, $5 parts over $root_entries files," \
            "$6 files not placed once" >>"$faults"
    fi
}

key() {
    sed -n "s/^$1=//p" "$2"
}

echo "| set | files | lower bound | VELMORA | fpart -s | fpart -n | dirsplit | selection time per diskette (mean / max) |"
echo "| --- | ---: | ---: | ---: | ---: | ---: | ---: | --- |"
for set in split mixed large small tiny; do
    case $set in
        split) title="split archive, 60 × 240,000 bytes" ;;
        mixed) title="120 files, 10 KiB to 700 KiB" ;;
        large) title="40 files, 300 KiB to 1.3 MiB" ;;
        small) title="255 files, 1 KiB to 40 KiB" ;;
        tiny) title="255 files, 100 bytes to 4 KiB" ;;
    esac
    dir="$sets_dir/$set"
    find "$dir" -type f | LC_ALL=C sort >"$work/paths"
    while IFS= read -r path; do
        printf '%s %s\n' "$(stat -c %s "$path")" "$path"
    done <"$work/paths" >"$work/sizes"
    awk -v unit="$cluster_bytes" '{ b = $1; if (b % unit) b += unit - b % unit; print b, substr($0, index($0, " ") + 1) }' \
        "$work/sizes" >"$work/rounded"

    "$packing_bench" "$dir" >"$work/velmora"
    files=$(key files "$work/velmora")
    bound=$(key lower_bound "$work/velmora")
    velmora=$(key diskettes "$work/velmora")
    if [ "$(key most_files_on_a_diskette "$work/velmora")" -gt "$root_entries" ]; then
        echo "- $title, VELMORA: a diskette with more than $root_entries files" >>"$faults"
    fi
    timing="$(key selection_mean_us "$work/velmora") µs / $(key selection_max_us "$work/velmora") µs"

    fpart_parts -s "$capacity" >"$work/fpart"
    check=$(check_parts "$work/sizes" "$work/fpart")
    note_faults "$title" "fpart -s" "$check"
    fpart_s=${check%% *}

    fpart_n="none up to $fpart_s"
    n=$bound
    while [ "$n" -le "$fpart_s" ]; do
        fpart_parts -n "$n" >"$work/fpart_n"
        set -- $(check_parts "$work/sizes" "$work/fpart_n")
        if [ "$2" -eq 0 ] && [ "$4" -eq 0 ]; then
            fpart_n=$n
            break
        fi
        n=$((n + 1))
    done

    perl -e 'srand(shift @ARGV); do "/usr/bin/dirsplit"; die $@ if $@' "$dirsplit_seed" \
        -n -T "$work/rounded" -s $((capacity + dirsplit_reserve)) -a "$dirsplit_accuracy" 2>&1 |
        sed -n 's/^\([0-9][0-9]*\): \/.*=\(.*\)$/\1 \2/p' >"$work/dirsplit"
    check=$(check_parts "$work/sizes" "$work/dirsplit")
    note_faults "$title" "dirsplit" "$check"
    dirsplit=${check%% *}

    # Files of more than half a diskette each need a diskette of their own,
    # a bound the cluster total can fall short of.
    halves=$(awk -v unit="$cluster_bytes" -v clusters="$diskette_clusters" \
        '{ if (2 * int(($1 + unit - 1) / unit) > clusters) n++ } END { print n + 0 }' "$work/sizes")
    if [ "$halves" -gt "$bound" ]; then
        echo "- $title: $halves files of more than half a diskette each need a diskette of their own," \
            "so no packer can use fewer than $halves" >>"$bounds"
    fi
    # Each diskette's root directory holds at most root_entries files.
    by_entries=$(( (files + root_entries - 1) / root_entries ))
    if [ "$by_entries" -gt "$bound" ]; then
        echo "- $title: $files files need $by_entries root directories of $root_entries entries," \
            "so no packer that keeps to them can use fewer than $by_entries" >>"$bounds"
    fi

    echo "| $title | $files | $bound | $velmora | $fpart_s | $fpart_n | $dirsplit | $timing |"
done

echo
echo "Capacity: $diskette_clusters clusters of $cluster_bytes bytes ($capacity bytes) per diskette;" \
    "fpart and dirsplit were given sizes rounded up to whole clusters." \
    "fpart -n: the smallest n whose n even parts all fit." \
    "dirsplit: $dirsplit_accuracy first-fit trials, perl seed $dirsplit_seed."
echo
if [ -s "$faults" ]; then
    cat "$faults"
else
    echo "- Every part of every packer holds each of its files once, within $diskette_clusters clusters" \
        "and $root_entries files."
fi
cat "$bounds"
