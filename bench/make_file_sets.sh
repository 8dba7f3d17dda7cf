#!/bin/sh
# Writes the five file sets of the packing comparison as sparse files (their
# sizes are all that any packer reads), one directory per set:
#
#   split  60 volumes of 240,000 bytes, a split archive of one volume size
#   mixed  120 files of 10 KiB to 700 KiB (10,240 to 716,800 bytes)
#   large  40 files of 300 KiB to 1.3 MiB (307,200 to 1,363,148 bytes)
#   small  255 files of 1 KiB to 40 KiB (1,024 to 40,960 bytes)
#   tiny   255 files of 100 bytes to 4 KiB (100 to 4,096 bytes): their
#          clusters fit one 1.44 MB diskette, but its root directory
#          holds only 224 of them
#
# Usage: make_file_sets.sh DIR. The random sizes come from a fixed-seed
# generator written in shell arithmetic, so every run and every machine
# with a POSIX shell gets the same bytes, unlike $RANDOM or awk's rand(),
# whose sequences differ between shells and awks. Names are 8.3 names, as
# the copy run lists them. A set's directory is cleared of its own earlier
# files first; anything else found there stops the script, so that no
# stray file joins a set unseen.
set -eu

if [ $# -ne 1 ]; then
    echo "usage: $0 DIR" >&2
    exit 2
fi
dest=$1

# A linear congruential generator modulo 2^31 (the constants of the C
# standard's example rand); products stay below 2^62, within the shell's
# 64-bit arithmetic. Two draws of its upper 15 bits make 30 random bits.
seed=1
next_random() {
    seed=$(( (seed * 1103515245 + 12345) % 2147483648 ))
    high=$(( seed / 65536 ))
    seed=$(( (seed * 1103515245 + 12345) % 2147483648 ))
    random=$(( high * 32768 + seed / 65536 ))
}

# $1 set, $2 name pattern of its files (for clearing them)
fresh_dir() {
    dir=$dest/$1
    mkdir -p "$dir"
    for f in "$dir"/$2; do
        if [ -e "$f" ]; then
            rm -f -- "$f"
        fi
    done
    for f in "$dir"/* "$dir"/.[!.]*; do
        if [ -e "$f" ]; then
            echo "$0: $dir holds $f, which is not part of the set; move it away" >&2
            exit 1
        fi
    done
}

# $1 set, $2 file prefix, $3 extension, $4 count, $5 seed, $6 low, $7 high bytes
random_set() {
    fresh_dir "$1" "$2[0-9][0-9][0-9].$3"
    seed=$5
    k=1
    while [ "$k" -le "$4" ]; do
        next_random
        bytes=$(( $6 + random % ($7 - $6 + 1) ))
        truncate -s "$bytes" "$dest/$1/$(printf '%s%03d.%s' "$2" "$k" "$3")"
        k=$(( k + 1 ))
    done
}

fresh_dir split 'BACKUP.[0-9][0-9][0-9]'
k=1
while [ "$k" -le 60 ]; do
    truncate -s 240000 "$dest/split/$(printf 'BACKUP.%03d' "$k")"
    k=$(( k + 1 ))
done

random_set mixed M DAT 120 1001 10240 716800
random_set large L DAT 40 2002 307200 1363148
random_set small S TXT 255 3003 1024 40960
random_set tiny T TXT 255 4004 100 4096
