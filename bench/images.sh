#!/bin/sh
# A whole copy run onto an image set beside plain mtools doing the same
# work: 40 files of 150,000 to 735,000 bytes of random data (17.7 MB) onto
# thirteen 1.44 MB images, with the same 13 mformat and 40 mcopy children
# (and, with verify, 40 mtype children) in both.
#
#   sh bench/images.sh setup DIR          builds what the bench runs (a
#                                         Release tree) and writes the
#                                         files, velmora.def and the plan
#                                         into DIR
#   sh bench/images.sh velmora DIR [-v]   one run of `velmora -s` in DIR
#                                         through a pseudo-terminal that
#                                         answers each Floppy Request, the
#                                         image set removed first; -v with
#                                         VERIFY on
#   sh bench/images.sh mtools DIR [-v]    the same diskettes made with one
#                                         mformat per image and one mcopy
#                                         per file, as the plan lists them;
#                                         -v adds mtype | cmp for each file
#   sh bench/images.sh check DIR [-v]     both sets hold the same files
#
# Time the two run commands side by side as whole processes, each run
# alternating with one of the other, for example with /usr/bin/time -f %e.
# VELMORA_BENCH_DIR names the Release tree (default build-bench).
set -eu
caller=$(pwd)
cd "$(dirname "$0")/.."
root=$(pwd)
build_dir="${VELMORA_BENCH_DIR:-build-bench}"
case $build_dir in
    /*) ;;
    *) build_dir="$root/$build_dir" ;;
esac

usage() {
    echo "usage: sh bench/images.sh setup|velmora|mtools|check DIR [-v]" >&2
    exit 2
}

[ $# -ge 2 ] || usage
step=$1
case $2 in
    /*) dir=$2 ;;
    *) dir="$caller/$2" ;;
esac
verify=${3:-}
case $verify in
    "" | -v) ;;
    *) usage ;;
esac

# The sizes step by 15,000 bytes; the bytes come from /dev/urandom, as
# incompressible as an archive's. Only the sizes decide the plan. The run
# with verify works in a directory of its own, on links to the same files,
# since velmora.def holds the settings.
setup() {
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DBUILD_TESTING=OFF \
        >/dev/null
    cmake --build "$build_dir" -j6 --target velmora keys_in_pty >/dev/null
    rm -rf "$dir"
    mkdir -p "$dir/plain" "$dir/verify"
    cd "$dir/plain"
    k=0
    while [ $k -lt 40 ]; do
        name=$(printf 'FILE%02d.DAT' $k)
        head -c $((150000 + k * 15000)) /dev/urandom >"$name"
        ln "$name" "../verify/$name"
        k=$((k + 1))
    done
    printf 'DRIVE a\nFILESPEC *.DAT\n' >velmora.def
    printf 'DRIVE a\nVERIFY on\nFILESPEC *.DAT\n' >../verify/velmora.def
    # "Diskette N: ..." and then its files, indented, name first.
    "$build_dir/velmora" --plan | awk '
        /^Diskette / { n = $2 + 0 }
        /^  / { printf "%02d %s\n", n, $1 }' >../plan.list
    echo "$(wc -l <../plan.list) files on $(tail -n 1 ../plan.list | cut -d " " -f 1) diskettes in $dir"
}

work_dir() {
    if [ -n "$verify" ]; then
        cd "$dir/verify"
    else
        cd "$dir/plain"
    fi
}

# One key for each Floppy Request and some to spare: the run ends by
# itself after the last file, and what it has not read is never used.
run_velmora() {
    work_dir
    rm -rf velmora-a
    exec "$build_dir/bench/keys_in_pty" "                              " "$build_dir/velmora" -s
}

run_mtools() {
    work_dir
    rm -rf mtools-a
    mkdir mtools-a
    last=""
    while read -r disk name; do
        image=mtools-a/disk$disk.img
        if [ "$disk" != "$last" ]; then
            mformat -C -i "$image" -f 1440 ::
            last=$disk
        fi
        mcopy -i "$image" -m "$name" "::$name"
        if [ -n "$verify" ]; then
            mtype -i "$image" "::$name" | cmp -s - "$name"
        fi
    done <../plan.list
}

# Each image of one set lists the same files, of the same sizes, as the
# other set's image of the same number.
check() {
    work_dir
    for image in mtools-a/disk*.img; do
        other=velmora-a/$(basename "$image")
        a=$(mdir -b -i "$image" :: | sort)
        b=$(mdir -b -i "$other" :: | sort)
        if [ "$a" != "$b" ]; then
            echo "$image and $other differ" >&2
            exit 1
        fi
    done
    echo "the two sets hold the same files"
}

case $step in
    setup) setup ;;
    velmora) run_velmora ;;
    mtools) run_mtools ;;
    check) check ;;
    *) usage ;;
esac
