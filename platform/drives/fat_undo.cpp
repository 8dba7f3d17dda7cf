/*
 * Takes a copy of the root entries and the first FAT, and later compares the medium with it to
 * detect or reverse what was added. Both the check and the undo reread the first FAT and pass it
 * through the same routine, which edits a table in memory; only the undo writes the outcome back.
 * The snapshot must be taken before the copy starts, and its layout and slot offsets are reused
 * afterwards without being read again. What was free then decides what may be changed.
 */
#include "platform/drives/fat_undo.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/drives/fat_parts.h"

namespace {

bool slot_free(const unsigned char* slot) {
    return slot[0] == end_mark || slot[0] == deleted_mark;
}

// The bytes taken by all entries, the two reserved ones included, rounded up. With 2847 clusters
// on FAT12 that is (2849 * 12 + 7) / 8 = 4274. The unused tail of the FAT's last sector is
// therefore neither read nor written.
uint64_t fat_size_of(const fat_layout& layout) {
    return ((layout.total_clusters + 2) * static_cast<uint64_t>(layout.fat_bits) + 7) / 8;
}

uint64_t fat_offset(const fat_layout& layout, uint32_t copy) {
    return (layout.reserved_sectors + copy * layout.fat_sectors) *
           static_cast<uint64_t>(layout.bytes_per_sector);
}

uint32_t cluster_entry(const std::vector<unsigned char>& fat, const fat_layout& layout,
                       uint64_t cluster) {
    if (layout.fat_bits == 12)
        return fat12_entry(fat.data(), cluster);
    return entry_at(fat.data() + cluster * static_cast<uint64_t>(layout.fat_bits / 8),
                    layout.fat_bits);
}

// FAT12 entries share bytes, and FAT32's top four bits are reserved: only
// the entry's own bits change.
void set_cluster_entry(std::vector<unsigned char>* fat, const fat_layout& layout,
                       uint64_t cluster, uint32_t value) {
    unsigned char* table = fat->data();
    if (layout.fat_bits == 12) {
        // Two FAT12 entries share three bytes. Storing 0xABC for cluster 3 gives at = 4: the high
        // half of byte 4 becomes 0xC and byte 5 becomes 0xAB, while the low half of byte 4 stays
        // with cluster 2.
        uint64_t at = cluster + cluster / 2;
        if (cluster & 1) {
            table[at] = static_cast<unsigned char>((table[at] & 0x0F) | ((value << 4) & 0xF0));
            table[at + 1] = static_cast<unsigned char>(value >> 4);
        } else {
            table[at] = static_cast<unsigned char>(value & 0xFF);
            table[at + 1] = static_cast<unsigned char>((table[at + 1] & 0xF0) | ((value >> 8) & 0x0F));
        }
        return;
    }
    unsigned char* entry = table + cluster * static_cast<uint64_t>(layout.fat_bits / 8);
    if (layout.fat_bits == 32)
        value = (value & 0x0FFFFFFF) | (get32(entry) & 0xF0000000);
    for (int i = 0; i < layout.fat_bits / 8; ++i)
        entry[i] = static_cast<unsigned char>(value >> (8 * i));
}

bool read_first_fat(int fd, const char* path, const fat_layout& layout,
                    std::vector<unsigned char>* fat, std::string* error) {
    fat->assign(static_cast<size_t>(fat_size_of(layout)), 0);
    int read_error = 0;
    if (read_at(fd, fat_offset(layout, 0), fat->data(), fat->size(), &read_error))
        return true;
    *error = read_failure(path, read_error, "FAT");
    return false;
}

// Carries on after a partial write and retries one interrupted by a signal. A write that puts
// nothing is reported as EIO, so the loop cannot spin without progress.
bool write_at(int fd, uint64_t offset, const unsigned char* from, size_t size, int* error) {
    size_t done = 0;
    while (done < size) {
        ssize_t put = pwrite(fd, from + done, size - done, static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0) {
            *error = put < 0 ? errno : EIO;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// The clusters a FAT32 root's slots lie in, in the order of its chain.
std::vector<uint64_t> root_chain(const fat_layout& layout, const root_slots& slots) {
    std::vector<uint64_t> clusters;
    if (layout.fat_bits != 32)
        return clusters;
    uint64_t cluster_bytes = static_cast<uint64_t>(layout.sectors_per_cluster) * layout.bytes_per_sector;
    for (uint64_t offset : slots.offsets) {
        // Reverses the offset calculation of read_root_slots. Slots of one cluster follow each
        // other, so comparing with the last cluster found is enough to list it once.
        uint64_t cluster = 2 + (offset - root_start(layout)) / cluster_bytes;
        if (clusters.empty() || clusters.back() != cluster)
            clusters.push_back(cluster);
    }
    return clusters;
}

// The FAT as the snapshot had it wherever the copy took a cluster that was
// free: that cluster free again, a link of the root's chain that now
// leads to one as it was, and the reserved entries as they were. True
// when anything had to change.
bool free_what_was_free(const fat_snapshot& before, std::vector<unsigned char>* fat) {
    const fat_layout& layout = before.layout;
    bool changed = false;
    // The two reserved entries (the media byte and the end mark) are no
    // copy's, but mdel, following the chain of an entry that mcopy left
    // before its first cluster was linked, frees "cluster 0" and so
    // overwrites the media byte.
    for (uint64_t reserved = 0; reserved < 2; ++reserved) {
        uint32_t was = cluster_entry(before.fat, layout, reserved);
        if (cluster_entry(*fat, layout, reserved) != was) {
            set_cluster_entry(fat, layout, reserved, was);
            changed = true;
        }
    }
    // A cluster that was in use in the snapshot is not touched here, even if its entry has changed
    // since.
    for (uint64_t cluster = 2; cluster <= layout.total_clusters + 1; ++cluster) {
        if (cluster_entry(before.fat, layout, cluster) == 0 && cluster_entry(*fat, layout, cluster) != 0) {
            set_cluster_entry(fat, layout, cluster, 0);
            changed = true;
        }
    }
    // If the root grew, its former last cluster now links to one just freed above. Left so, the
    // chain would run into a free cluster, so the old link, usually the end mark, returns. A
    // changed link that does not lead to a formerly free cluster stays.
    for (uint64_t cluster : before.root_clusters) {
        uint32_t was = cluster_entry(before.fat, layout, cluster);
        uint32_t now = cluster_entry(*fat, layout, cluster);
        if (now != was && valid_cluster(layout, now) && cluster_entry(before.fat, layout, now) == 0) {
            set_cluster_entry(fat, layout, cluster, was);
            changed = true;
        }
    }
    return changed;
}

// FAT32 keeps a count of its free clusters in its FSInfo sector; fsck.fat
// holds a wrong one for damage.
bool recount_free(int fd, const fat_layout& layout, const std::vector<unsigned char>& fat,
                  int* error) {
    if (layout.fat_bits != 32)
        return true;
    unsigned char sector[boot_sector_size];
    if (!read_at(fd, 0, sector, sizeof sector, error))
        return false;
    // The boot sector holds the FSInfo sector's number at 48. Zero is taken as having none, which
    // counts as success, whereas a failed read does not.
    uint64_t info_at = static_cast<uint64_t>(get16(sector + 48)) * layout.bytes_per_sector;
    unsigned char info[boot_sector_size];
    if (info_at == 0 || !read_at(fd, info_at, info, sizeof info, error))
        return info_at == 0;
    // The sector is written only if both signatures match. A count of 0xFFFFFFFF means unknown in
    // FAT32, so it cannot be wrong and stays.
    if (get32(info) != 0x41615252 || get32(info + 484) != 0x61417272 || get32(info + 488) == 0xFFFFFFFF)
        return true;
    uint32_t free = static_cast<uint32_t>(fat_count_free(fat.data(), fat.size(), layout));
    for (int i = 0; i < 4; ++i)
        info[488 + i] = static_cast<unsigned char>(free >> (8 * i));
    return write_at(fd, info_at, info, sizeof info, error);
}

}  // namespace

bool fat_take_snapshot(int fd, const char* path, fat_snapshot* snapshot, std::string* error) {
    // Everything is gathered in a local and moved out at the end, so a failure leaves the caller's
    // snapshot as it was.
    fat_snapshot taken;
    root_slots slots;
    if (!read_layout(fd, path, &taken.layout, error) ||
        !read_root_slots(fd, path, taken.layout, &slots, error) ||
        !read_first_fat(fd, path, taken.layout, &taken.fat, error))
        return false;
    // Has to come before the moves below, since it reads the slots' offsets.
    taken.root_clusters = root_chain(taken.layout, slots);
    taken.root = std::move(slots.bytes);
    taken.root_offsets = std::move(slots.offsets);
    *snapshot = std::move(taken);
    return true;
}

// The answer is in left; a false return means that the medium could not be read. The root is
// checked first, and the FAT is compared only if no new entry turned up there.
bool fat_left_since(int fd, const char* path, const fat_snapshot& before, bool* left,
                    std::string* error) {
    *left = false;
    std::vector<unsigned char> fat;
    if (!read_first_fat(fd, path, before.layout, &fat, error))
        return false;
    // A slot in use both then and now does not count, even if its contents differ.
    for (size_t i = 0; i < before.root_offsets.size() && !*left; ++i) {
        unsigned char slot[entry_size];
        int read_error = 0;
        if (!read_at(fd, before.root_offsets[i], slot, sizeof slot, &read_error)) {
            *error = read_failure(path, read_error, "root directory");
            return false;
        }
        *left = slot_free(&before.root[i * entry_size]) && !slot_free(slot);
    }
    // The routine edits the table it is given, so it works on a scratch copy. Only its result
    // matters here, and nothing reaches the medium.
    std::vector<unsigned char> freed = fat;
    *left = *left || free_what_was_free(before, &freed);
    return true;
}

// Root slots go back first, then the FATs, then the free count. The first failure stops the
// remaining steps, leaving earlier writes in place, and its error number goes into the message.
bool fat_undo_since(int fd, const char* path, const fat_snapshot& before, std::string* error) {
    std::vector<unsigned char> fat;
    if (!read_first_fat(fd, path, before.layout, &fat, error))
        return false;
    int number = 0;
    bool written = true;
    for (size_t i = 0; i < before.root_offsets.size() && written; ++i) {
        const unsigned char* was = &before.root[i * entry_size];
        unsigned char slot[entry_size];
        written = read_at(fd, before.root_offsets[i], slot, sizeof slot, &number);
        // The whole 32 bytes are compared, not just the first, so a deleted entry gets its old
        // contents back too. Slots that already match are not written.
        if (written && slot_free(was) && std::memcmp(slot, was, entry_size) != 0)
            written = write_at(fd, before.root_offsets[i], was, entry_size, &number);
    }
    // One corrected table, built from the first FAT, goes to every FAT, so the copies agree over
    // these bytes afterwards. If nothing had to change, neither the FATs nor the FSInfo sector are
    // written.
    if (written && free_what_was_free(before, &fat)) {
        for (uint32_t copy = 0; copy < before.layout.fat_count && written; ++copy)
            written = write_at(fd, fat_offset(before.layout, copy), fat.data(), fat.size(), &number);
        // Counts from the corrected table in memory, so it must follow the call that freed the
        // clusters.
        written = written && recount_free(fd, before.layout, fat, &number);
    }
    // As with the long names, a descriptor that cannot be synced (EINVAL) still counts as written.
    if (written && fsync(fd) != 0 && errno != EINVAL) {
        written = false;
        number = errno;
    }
    if (!written)
        *error = std::string("cannot put back the root directory of ") + path + ": " +
                 std::strerror(number);
    return written;
}
