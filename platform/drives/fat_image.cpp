#include "platform/drives/fat_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/drives/fat_parts.h"

namespace {

constexpr size_t fat_chunk_size = 64 * 1024;     // whole FAT16 and FAT32 entries
constexpr size_t fat12_chunk_size = 3 * 16 * 1024; // whole pairs of FAT12 entries
// The cluster counts at which the FAT widens; they decide the type, not the
// label text in the boot sector, which nothing is bound to keep right.
constexpr uint64_t fat12_limit = 4085;
constexpr uint64_t fat16_limit = 65525;

// Zero is refused explicitly, since the bit test alone would let it pass; fat_parse_boot_sector
// later divides by a cluster size checked here.
bool power_of_two(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

bool reject(std::string* why, const char* text) {
    *why = text;
    return false;
}
// Counts the free clusters among the entries held by `part`, a piece of the
// FAT that begins with the entry of cluster `first` (even, for FAT12, so
// that the piece starts on a byte). Entries 0 and 1 are not clusters, and
// entries past the last cluster are slack at the end of the table.
uint64_t count_free_entries(const unsigned char* part, size_t size, uint64_t first,
                            const fat_layout& layout) {
    uint64_t last = layout.total_clusters + 1;
    uint64_t free = 0;
    for (uint64_t cluster = first < 2 ? 2 : first; cluster <= last; ++cluster) {
        uint64_t index = cluster - first;
        uint32_t entry;
        if (layout.fat_bits == 12) {
            if (index + index / 2 + 2 > size)
                break;
            entry = fat12_entry(part, index);
        } else {
            size_t width = static_cast<size_t>(layout.fat_bits / 8);
            if ((index + 1) * width > size)
                break;
            entry = entry_at(part + index * width, layout.fat_bits);
        }
        if (entry == 0)
            ++free;
    }
    return free;
}

// An 11-character name of a directory entry or boot sector, its padding
// blanks cut.
std::string trimmed_name(const unsigned char* name, size_t size) {
    std::string text(reinterpret_cast<const char*>(name), size);
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}
std::string base_name(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

// An image file shorter than its boot sector says has lost its end; a copy
// onto it would only grow it, over data that was never there. Only a file
// grows when written past its end, so a device, which refuses such writes,
// is taken at its word. The name alone keeps the message short: the drive's
// own description gives the path.
bool whole_image(int fd, const char* path, const fat_layout& layout, std::string* error) {
    struct stat info;
    if (fstat(fd, &info) != 0) {
        *error = std::string("cannot read ") + path + ": " + std::strerror(errno);
        return false;
    }
    // For 2880 sectors of 512 bytes this is 1474560. A longer file passes, since bytes behind the
    // file system do no harm to it.
    uint64_t wanted = layout.total_sectors * layout.bytes_per_sector;
    uint64_t length = static_cast<uint64_t>(info.st_size);
    if (!S_ISREG(info.st_mode) || length >= wanted)
        return true;
    *error = base_name(path) + ": truncated, " + std::to_string(length) + " of " +
             std::to_string(wanted) + " bytes";
    return false;
}

// Only the bytes that hold entries 0 to total_clusters + 1 are read, a
// chunk at a time, since a large device's FAT is big. Every chunk holds
// whole entries (for FAT12, whole 3-byte pairs of them).
bool read_free_clusters(int fd, const char* path, const fat_layout& layout, uint64_t* free,
                        std::string* error) {
    uint64_t fat_start = static_cast<uint64_t>(layout.reserved_sectors) * layout.bytes_per_sector;
    uint64_t fat_bytes = ((layout.total_clusters + 2) * layout.fat_bits + 7) / 8;
    size_t chunk = layout.fat_bits == 12 ? fat12_chunk_size : fat_chunk_size;
    uint64_t entries_per_chunk = chunk * 8 / layout.fat_bits;
    std::vector<unsigned char> buffer(chunk);
    int read_error = 0;
    *free = 0;
    for (uint64_t done = 0, first = 0; done < fat_bytes; done += chunk, first += entries_per_chunk) {
        size_t size = static_cast<size_t>(fat_bytes - done < chunk ? fat_bytes - done : chunk);
        if (!read_at(fd, fat_start + done, buffer.data(), size, &read_error)) {
            *error = read_failure(path, read_error, "FAT");
            return false;
        }
        *free += count_free_entries(buffer.data(), size, first, layout);
    }
    return true;
}
// The fixed root of FAT12 and FAT16 lies between the FATs and the data, at
// most 65535 entries of 32 bytes.
bool read_fixed_root(int fd, const char* path, const fat_layout& layout, fat_root_tally* tally,
                     std::string* error) {
    std::vector<unsigned char> root(static_cast<size_t>(layout.root_entries) * entry_size);
    int read_error = 0;
    if (!read_at(fd, root_start(layout), root.data(), root.size(), &read_error)) {
        *error = read_failure(path, read_error, "root directory");
        return false;
    }
    fat_tally_root(root.data(), root.size(), tally);
    return true;
}

// A FAT32 root is a chain of clusters. The walk stops at the chain's end, at
// a link that leads outside the data clusters, at the directory's end mark,
// and after as many clusters as there are, so a chain that loops ends too.
bool read_chained_root(int fd, const char* path, const fat_layout& layout, fat_root_tally* tally,
                       std::string* error) {
    uint64_t fat_start = static_cast<uint64_t>(layout.reserved_sectors) * layout.bytes_per_sector;
    uint64_t data_start = root_start(layout);
    size_t cluster_bytes = static_cast<size_t>(layout.sectors_per_cluster) * layout.bytes_per_sector;
    std::vector<unsigned char> cluster_data(cluster_bytes);
    int read_error = 0;
    uint64_t cluster = layout.root_cluster;
    for (uint64_t walked = 0; valid_cluster(layout, cluster) && !tally->ended &&
                              walked < layout.total_clusters;
         ++walked) {
        if (!read_at(fd, data_start + (cluster - 2) * cluster_bytes, cluster_data.data(),
                     cluster_bytes, &read_error)) {
            *error = read_failure(path, read_error, "root directory");
            return false;
        }
        fat_tally_root(cluster_data.data(), cluster_bytes, tally);
        unsigned char link[4];
        // Each FAT32 entry is four bytes, so the link to the next cluster lies at four times the
        // cluster's number in the FAT.
        if (!read_at(fd, fat_start + cluster * 4, link, sizeof link, &read_error)) {
            *error = read_failure(path, read_error, "FAT");
            return false;
        }
        uint32_t next = get32(link) & 0x0FFFFFFF;
        if (next >= fat32_chain_end)
            break;
        cluster = next;
    }
    return true;
}

bool read_root(int fd, const char* path, const fat_layout& layout, fat_space* space,
               fat_root_tally* tally, std::string* error) {
    // A FAT32 root can grow by further clusters, so its free slots are no limit: root_limited is
    // false and free_root_entries stays 0, which there does not mean full.
    space->root_limited = layout.fat_bits != 32;
    bool read = space->root_limited ? read_fixed_root(fd, path, layout, tally, error)
                                    : read_chained_root(fd, path, layout, tally, error);
    space->free_root_entries = space->root_limited ? tally->free_entries : 0;
    space->root_files = tally->files;
    // A label entry in the root takes precedence over the boot sector's label, which stays only
    // when the root has none.
    if (!tally->label.empty())
        space->label = tally->label;
    return read;
}

// The name as a directory entry holds it: eight and three characters,
// blank-padded, a leading 0xE5 kept as 0x05 (0xE5 marks a deleted entry).
bool entry_name_of(const std::string& dos_name, char* entry) {
    // README.TXT becomes "README  TXT" without its dot. False means that the name is too long or
    // has no base, so no 8.3 entry can hold it. Letters are not changed to capitals: the name must
    // already be spelt as the entry stores it.
    size_t dot = dos_name.find('.');
    std::string base = dos_name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : dos_name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3)
        return false;
    // The blanks go in first, so that whatever the two copies leave uncovered is the padding.
    std::memset(entry, ' ', 11);
    std::memcpy(entry, base.data(), base.size());
    std::memcpy(entry + 8, extension.data(), extension.size());
    if (static_cast<unsigned char>(entry[0]) == deleted_mark)
        entry[0] = 0x05;
    return true;
}

bool read_file_system(int fd, const char* path, fat_space* space, fat_root_tally* tally,
                      std::string* error) {
    unsigned char sector[boot_sector_size];
    int read_error = 0;
    // The results are gathered here and handed over only when every step succeeded, so *space
    // keeps its old contents on failure. The tally has no such protection.
    fat_space figures{};
    std::string why;
    bool read = false;
    if (!read_at(fd, 0, sector, sizeof sector, &read_error)) {
        *error = read_failure(path, read_error, "boot sector");
    } else if (!fat_parse_boot_sector(sector, sizeof sector, &figures.layout, &why)) {
        *error = not_fat(path, why);
    } else {
        // Has to come before read_root, which replaces the boot sector's label with the root's
        // when there is one.
        fat_boot_volume(sector, figures.layout, &figures.label, &figures.has_serial,
                        &figures.serial);
        read = whole_image(fd, path, figures.layout, error) &&
               read_free_clusters(fd, path, figures.layout, &figures.free_clusters, error) &&
               read_root(fd, path, figures.layout, &figures, tally, error);
    }
    if (read)
        *space = figures;
    return read;
}

}  // namespace

// Reads exactly `size` bytes at `offset`; a short read is an error too.
bool read_at(int fd, uint64_t offset, unsigned char* into, size_t size, int* error) {
    // pread may deliver less than asked or be interrupted by a signal, so the loop goes on from
    // where it got to. On failure *error is the errno, or 0 when the medium ended first, which
    // read_failure words differently.
    size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, into + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *error = got < 0 ? errno : 0;
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

std::string not_fat(const char* path, const std::string& why) {
    return std::string(path) + " is not a FAT file system (" + why + ")";
}

// An error of 0 is read_at's sign for an end of file inside the structure: that is reported as a
// medium that is not FAT, while a real errno is reported as a failed read.
std::string read_failure(const char* path, int error, const char* what) {
    if (error == 0)
        return not_fat(path, std::string("it ends inside its ") + what);
    return std::string("cannot read ") + path + ": " + std::strerror(error);
}

bool read_layout(int fd, const char* path, fat_layout* layout, std::string* error) {
    unsigned char sector[boot_sector_size];
    int read_error = 0;
    std::string why;
    if (!read_at(fd, 0, sector, sizeof sector, &read_error)) {
        *error = read_failure(path, read_error, "boot sector");
        return false;
    }
    if (!fat_parse_boot_sector(sector, sizeof sector, layout, &why)) {
        *error = not_fat(path, why);
        return false;
    }
    return true;
}

// May be called for one piece of a root after another: the counts add up, and `ended` carries
// over, so that after the end mark each remaining slot counts as free. Of several labels the first
// that is not blank stays. With `wanted` set to the 11 bytes of an entry, a file of that name is
// noted along with its size.
void fat_tally_root(const unsigned char* entries, size_t size, fat_root_tally* tally) {
    for (size_t at = 0; at + entry_size <= size; at += entry_size) {
        const unsigned char* entry = entries + at;
        if (entry[0] == end_mark)
            tally->ended = true;
        if (tally->ended || entry[0] == deleted_mark) {
            ++tally->free_entries;
            continue;
        }
        unsigned char attributes = entry[11];
        // Comes before the label test because the attributes of a long entry include the label
        // bit. Such an entry takes a slot but is neither a file nor free.
        if ((attributes & attribute_long_name) == attribute_long_name)
            continue;
        if ((attributes & (attribute_label | attribute_directory)) == attribute_label &&
            tally->label.empty())
            tally->label = trimmed_name(entry, 11);
        if ((attributes & (attribute_label | attribute_directory)) != 0)
            continue;
        ++tally->files;
        if (tally->wanted && std::memcmp(entry, tally->wanted, 11) == 0) {
            tally->found = true;
            tally->found_size = get32(entry + 28);
        }
    }
}

// Accepts a sector only when its fields agree with each other, and fills *layout only then. An
// example: 2880 sectors of 512 bytes, 1 sector per cluster, 1 reserved, 2 FATs of 9 and 224 root
// entries. The root takes 14 sectors, the system area 1 + 18 + 14 = 33, which leaves 2847 clusters
// and so FAT12.
bool fat_parse_boot_sector(const unsigned char* sector, size_t size, fat_layout* layout,
                           std::string* why) {
    if (size < boot_sector_size)
        return reject(why, "shorter than a boot sector");
    if (sector[0] != 0xEB && sector[0] != 0xE9)
        return reject(why, "no boot sector jump");
    fat_layout l{};
    l.bytes_per_sector = get16(sector + 11);
    l.sectors_per_cluster = sector[13];
    l.reserved_sectors = get16(sector + 14);
    l.fat_count = sector[16];
    l.root_entries = get16(sector + 17);
    l.total_sectors = get16(sector + 19);
    // The 16-bit field cannot hold 65536 sectors or more; larger media leave it 0 and use the
    // 32-bit one.
    if (l.total_sectors == 0)
        l.total_sectors = get32(sector + 32);
    uint32_t media = sector[21];
    uint32_t fat16_size = get16(sector + 22);
    // A 16-bit size of 0 marks FAT32. Only then do bytes 36 and 44 hold the FAT size and the
    // root's first cluster; on the other types they belong to different fields.
    l.fat_sectors = fat16_size != 0 ? fat16_size : get32(sector + 36);
    if (fat16_size == 0)
        l.root_cluster = get32(sector + 44);

    // The two size checks come before the arithmetic below, which divides by both values.
    if (l.bytes_per_sector < 512 || l.bytes_per_sector > 4096 || !power_of_two(l.bytes_per_sector))
        return reject(why, "bad sector size");
    if (l.sectors_per_cluster > 128 || !power_of_two(l.sectors_per_cluster))
        return reject(why, "bad cluster size");
    if (l.reserved_sectors == 0 || l.fat_count == 0)
        return reject(why, "no reserved sectors or no FAT");
    if (media != 0xF0 && media < 0xF8)
        return reject(why, "bad media descriptor");
    if (l.total_sectors == 0 || l.fat_sectors == 0)
        return reject(why, "no size or no FAT size");

    // Rounded up, since a partly used sector still belongs to the root and the data begins on the
    // next one.
    uint64_t root_sectors =
        (static_cast<uint64_t>(l.root_entries) * 32 + l.bytes_per_sector - 1) / l.bytes_per_sector;
    uint64_t system_sectors = l.reserved_sectors + l.fat_count * l.fat_sectors + root_sectors;
    // This also keeps the subtraction below from wrapping around.
    if (system_sectors >= l.total_sectors)
        return reject(why, "no room for data");
    l.total_clusters = (l.total_sectors - system_sectors) / l.sectors_per_cluster;
    if (l.total_clusters == 0)
        return reject(why, "no data clusters");
    // FAT32 says so by having no 16-bit FAT size and no fixed root; for the
    // others the cluster count decides between 12 and 16 bits.
    if (fat16_size == 0) {
        l.fat_bits = 32;
        if (l.root_entries != 0)
            return reject(why, "a FAT32 layout with a fixed root directory");
    } else {
        // 4084 clusters still make FAT12, 4085 make FAT16.
        l.fat_bits = l.total_clusters < fat12_limit ? 12 : 16;
        if (l.root_entries == 0)
            return reject(why, "no root directory");
        if (l.total_clusters >= fat16_limit)
            return reject(why, "too many clusters for a 16-bit FAT");
    }
    // Compared in bits: 9 sectors of 512 bytes give 36864, and 2849 entries of 12 bits need 34188.
    // The readers of the FAT rely on this to stay inside it.
    if (l.fat_sectors * l.bytes_per_sector * 8 < (l.total_clusters + 2) * l.fat_bits)
        return reject(why, "its FAT is too small for its clusters");
    *layout = l;
    return true;
}

// 0x1234ABCD becomes "1234-ABCD", with leading zeros kept in both halves.
std::string fat_serial_text(uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                  static_cast<unsigned>(serial & 0xFFFF));
    return text;
}

// The layout must come from the same sector, as it decides where the extended block lies: its
// signature is at byte 66 on FAT32, otherwise at 38. The serial number follows the signature and
// the label comes four bytes later. Without a known signature there is no serial number and
// *serial is 0.
void fat_boot_volume(const unsigned char* sector, const fat_layout& layout, std::string* label,
                     bool* has_serial, uint32_t* serial) {
    size_t at = layout.fat_bits == 32 ? 66 : 38;
    label->clear();
    *has_serial = sector[at] == 0x28 || sector[at] == 0x29;
    *serial = *has_serial ? get32(sector + at + 1) : 0;
    // Only the longer block of signature 0x29 holds a label.
    if (sector[at] == 0x29)
        *label = trimmed_name(sector + at + 5, 11);
    // This is the text that formatting puts in when no label was given, so it counts as none.
    if (*label == "NO NAME")
        label->clear();
}

uint64_t fat_count_free(const unsigned char* fat, size_t size, const fat_layout& layout) {
    return count_free_entries(fat, size, 0, layout);
}

// The descriptor stays open and belongs to the caller; `path` is used for messages only, so a file
// renamed or replaced meanwhile does not matter.
bool fat_read_space_fd(int fd, const char* path, fat_space* space, std::string* error) {
    fat_root_tally tally{};
    return read_file_system(fd, path, space, &tally, error);
}

bool fat_read_space(const char* path, fat_space* space, std::string* error) {
    // Not waiting on a FIFO put under the name: its read then fails.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    bool read = fat_read_space_fd(fd, path, space, error);
    close(fd);
    return read;
}

bool fat_find_root_file(int fd, const char* path, const std::string& dos_name, bool* found,
                        uint64_t* size, std::string* error) {
    char entry[11];
    *found = false;
    *size = 0;
    if (!entry_name_of(dos_name, entry))
        return true;  // no entry can hold the name, so none does
    fat_root_tally tally{};
    tally.wanted = entry;
    fat_space figures;
    if (!read_file_system(fd, path, &figures, &tally, error))
        return false;
    *found = tally.found;
    *size = tally.found_size;
    return true;
}
