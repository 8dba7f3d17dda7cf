#include "platform/drives/fat_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/dos/long_names.h"

namespace {

constexpr size_t boot_sector_size = 512;
constexpr size_t fat_chunk_size = 64 * 1024;     // whole FAT16 and FAT32 entries
constexpr size_t fat12_chunk_size = 3 * 16 * 1024; // whole pairs of FAT12 entries
// The cluster counts at which the FAT widens; they decide the type, not the
// label text in the boot sector, which nothing is bound to keep right.
constexpr uint64_t fat12_limit = 4085;
constexpr uint64_t fat16_limit = 65525;
constexpr size_t entry_size = 32;  // of a directory entry
constexpr unsigned char end_mark = 0x00;
constexpr unsigned char deleted_mark = 0xE5;
constexpr unsigned char attribute_label = 0x08;
constexpr unsigned char attribute_directory = 0x10;
constexpr unsigned char attribute_long_name = 0x0F;  // read-only, hidden, system and label
constexpr uint32_t fat32_chain_end = 0x0FFFFFF8;

uint32_t get16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}

uint32_t get32(const unsigned char* p) {
    return get16(p) | (static_cast<uint32_t>(get16(p + 2)) << 16);
}

bool power_of_two(uint32_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

bool reject(std::string* why, const char* text) {
    *why = text;
    return false;
}

uint32_t fat12_entry(const unsigned char* fat, uint64_t cluster) {
    uint64_t at = cluster + cluster / 2;
    uint32_t pair = fat[at] | (fat[at + 1] << 8);
    return (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
}

uint32_t entry_at(const unsigned char* entry, int fat_bits) {
    return fat_bits == 16 ? get16(entry) : get32(entry) & 0x0FFFFFFF;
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

// Reads exactly `size` bytes at `offset`; a short read is an error too.
bool read_at(int fd, uint64_t offset, unsigned char* into, size_t size, int* error) {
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

// An 11-character name of a directory entry or boot sector, its padding
// blanks cut.
std::string trimmed_name(const unsigned char* name, size_t size) {
    std::string text(reinterpret_cast<const char*>(name), size);
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

std::string not_fat(const char* path, const std::string& why) {
    return std::string(path) + " is not a FAT file system (" + why + ")";
}

std::string read_failure(const char* path, int error, const char* what) {
    if (error == 0)
        return not_fat(path, std::string("it ends inside its ") + what);
    return std::string("cannot read ") + path + ": " + std::strerror(error);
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

uint64_t root_start(const fat_layout& layout) {
    return (layout.reserved_sectors + layout.fat_count * layout.fat_sectors) *
           static_cast<uint64_t>(layout.bytes_per_sector);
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

bool valid_cluster(const fat_layout& layout, uint64_t cluster) {
    return cluster >= 2 && cluster <= layout.total_clusters + 1;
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
    space->root_limited = layout.fat_bits != 32;
    bool read = space->root_limited ? read_fixed_root(fd, path, layout, tally, error)
                                    : read_chained_root(fd, path, layout, tally, error);
    space->free_root_entries = space->root_limited ? tally->free_entries : 0;
    space->root_files = tally->files;
    if (!tally->label.empty())
        space->label = tally->label;
    return read;
}

// The name as a directory entry holds it: eight and three characters,
// blank-padded, a leading 0xE5 kept as 0x05 (0xE5 marks a deleted entry).
bool entry_name_of(const std::string& dos_name, char* entry) {
    size_t dot = dos_name.find('.');
    std::string base = dos_name.substr(0, dot);
    std::string extension = dot == std::string::npos ? "" : dos_name.substr(dot + 1);
    if (base.empty() || base.size() > 8 || extension.size() > 3)
        return false;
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
    fat_space figures{};
    std::string why;
    bool read = false;
    if (!read_at(fd, 0, sector, sizeof sector, &read_error)) {
        *error = read_failure(path, read_error, "boot sector");
    } else if (!fat_parse_boot_sector(sector, sizeof sector, &figures.layout, &why)) {
        *error = not_fat(path, why);
    } else {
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
    if (l.total_sectors == 0)
        l.total_sectors = get32(sector + 32);
    uint32_t media = sector[21];
    uint32_t fat16_size = get16(sector + 22);
    l.fat_sectors = fat16_size != 0 ? fat16_size : get32(sector + 36);
    if (fat16_size == 0)
        l.root_cluster = get32(sector + 44);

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

    uint64_t root_sectors =
        (static_cast<uint64_t>(l.root_entries) * 32 + l.bytes_per_sector - 1) / l.bytes_per_sector;
    uint64_t system_sectors = l.reserved_sectors + l.fat_count * l.fat_sectors + root_sectors;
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
        l.fat_bits = l.total_clusters < fat12_limit ? 12 : 16;
        if (l.root_entries == 0)
            return reject(why, "no root directory");
        if (l.total_clusters >= fat16_limit)
            return reject(why, "too many clusters for a 16-bit FAT");
    }
    if (l.fat_sectors * l.bytes_per_sector * 8 < (l.total_clusters + 2) * l.fat_bits)
        return reject(why, "its FAT is too small for its clusters");
    *layout = l;
    return true;
}

std::string fat_serial_text(uint32_t serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X-%04X", static_cast<unsigned>(serial >> 16),
                  static_cast<unsigned>(serial & 0xFFFF));
    return text;
}

void fat_boot_volume(const unsigned char* sector, const fat_layout& layout, std::string* label,
                     bool* has_serial, uint32_t* serial) {
    size_t at = layout.fat_bits == 32 ? 66 : 38;
    label->clear();
    *has_serial = sector[at] == 0x28 || sector[at] == 0x29;
    *serial = *has_serial ? get32(sector + at + 1) : 0;
    // Only the longer block of signature 0x29 holds a label.
    if (sector[at] == 0x29)
        *label = trimmed_name(sector + at + 5, 11);
    if (*label == "NO NAME")
        label->clear();
}

uint64_t fat_count_free(const unsigned char* fat, size_t size, const fat_layout& layout) {
    return count_free_entries(fat, size, 0, layout);
}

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
namespace {

constexpr int long_piece_characters = 13;
// The byte offsets of the 13 UTF-16 characters in a long entry.
constexpr int long_piece_at[long_piece_characters] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// The root's entries and where each lies on the medium.
struct root_slots {
    std::vector<unsigned char> bytes;
    std::vector<uint64_t> offsets;
};

void add_slots(const unsigned char* data, size_t size, uint64_t offset, root_slots* slots) {
    for (size_t at = 0; at + entry_size <= size; at += entry_size) {
        slots->bytes.insert(slots->bytes.end(), data + at, data + at + entry_size);
        slots->offsets.push_back(offset + at);
    }
}

bool read_root_slots(int fd, const char* path, const fat_layout& layout, root_slots* slots,
                     std::string* error) {
    int read_error = 0;
    if (layout.fat_bits != 32) {
        std::vector<unsigned char> root(static_cast<size_t>(layout.root_entries) * entry_size);
        if (!read_at(fd, root_start(layout), root.data(), root.size(), &read_error)) {
            *error = read_failure(path, read_error, "root directory");
            return false;
        }
        add_slots(root.data(), root.size(), root_start(layout), slots);
        return true;
    }
    uint64_t fat_start = static_cast<uint64_t>(layout.reserved_sectors) * layout.bytes_per_sector;
    size_t cluster_bytes = static_cast<size_t>(layout.sectors_per_cluster) * layout.bytes_per_sector;
    std::vector<unsigned char> data(cluster_bytes);
    uint64_t cluster = layout.root_cluster;
    for (uint64_t walked = 0; valid_cluster(layout, cluster) && walked < layout.total_clusters;
         ++walked) {
        uint64_t offset = root_start(layout) + (cluster - 2) * cluster_bytes;
        unsigned char link[4];
        if (!read_at(fd, offset, data.data(), cluster_bytes, &read_error) ||
            !read_at(fd, fat_start + cluster * 4, link, sizeof link, &read_error)) {
            *error = read_failure(path, read_error, "root directory");
            return false;
        }
        add_slots(data.data(), cluster_bytes, offset, slots);
        cluster = get32(link) & 0x0FFFFFFF;
        if (cluster >= fat32_chain_end)
            break;
    }
    return true;
}

unsigned char short_checksum(const unsigned char* entry) {
    unsigned char sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
    return sum;
}

std::string short_text(const unsigned char* entry) {
    std::string base(reinterpret_cast<const char*>(entry), 8);
    std::string extension(reinterpret_cast<const char*>(entry) + 8, 3);
    if (static_cast<unsigned char>(base[0]) == 0x05)
        base[0] = static_cast<char>(0xE5);
    base.erase(base.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    return extension.empty() ? base : base + "." + extension;
}

// The long entries met so far, waiting for the 8.3 entry they belong to.
struct long_pieces {
    int count = 0;  // pieces announced by the last one, 0 when none waits
    int seen = 0;
    unsigned char checksum = 0;
    std::vector<std::u16string> text;
    std::vector<uint64_t> offsets;
};

void take_long_piece(const unsigned char* entry, uint64_t offset, long_pieces* pieces) {
    int order = entry[0] & 0x3F;
    if (entry[0] & 0x40) {
        *pieces = long_pieces{};
        pieces->count = order;
        pieces->checksum = entry[13];
        pieces->text.assign(static_cast<size_t>(order), u"");
        pieces->offsets.assign(static_cast<size_t>(order), 0);
    }
    if (order < 1 || order > pieces->count || entry[13] != pieces->checksum) {
        *pieces = long_pieces{};
        return;
    }
    std::u16string& text = pieces->text[static_cast<size_t>(order - 1)];
    for (int at : long_piece_at)
        text.push_back(static_cast<char16_t>(get16(entry + at)));
    pieces->offsets[static_cast<size_t>(order - 1)] = offset;
    ++pieces->seen;
}

fat_root_name name_of(const unsigned char* entry, const long_pieces& pieces) {
    fat_root_name name{short_text(entry), "", {}, 1, (entry[11] & attribute_directory) != 0,
                       get32(entry + 28)};
    if (pieces.count == 0 || pieces.seen != pieces.count || pieces.checksum != short_checksum(entry))
        return name;
    std::u16string whole;
    for (const auto& piece : pieces.text)
        whole += piece;
    size_t end = whole.find(u'\0');
    name.long_name = utf8_of(whole.substr(0, end));
    name.long_offsets = pieces.offsets;
    name.entries = 1 + pieces.count;
    return name;
}

void decode_root(const root_slots& slots, std::vector<fat_root_name>* names) {
    long_pieces pieces;
    for (size_t i = 0; i < slots.offsets.size(); ++i) {
        const unsigned char* entry = slots.bytes.data() + i * entry_size;
        if (entry[0] == end_mark)
            return;
        if (entry[0] == deleted_mark) {
            pieces = long_pieces{};
        } else if ((entry[11] & attribute_long_name) == attribute_long_name) {
            take_long_piece(entry, slots.offsets[i], &pieces);
        } else {
            if ((entry[11] & attribute_label) == 0)
                names->push_back(name_of(entry, pieces));
            pieces = long_pieces{};
        }
    }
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

// One long entry with the 13 characters of the name from `first` on: a
// NUL after the name's end, then 0xFFFF, as VFAT pads them.
void fill_piece(unsigned char* entry, const std::u16string& name, size_t first) {
    for (int i = 0; i < long_piece_characters; ++i) {
        size_t at = first + static_cast<size_t>(i);
        char16_t unit = at < name.size() ? name[at] : at == name.size() ? u'\0' : u'\xFFFF';
        entry[long_piece_at[i]] = static_cast<unsigned char>(unit & 0xFF);
        entry[long_piece_at[i] + 1] = static_cast<unsigned char>(unit >> 8);
    }
}

}  // namespace

bool fat_read_root_names_fd(int fd, const char* path, std::vector<fat_root_name>* names,
                            std::string* error) {
    names->clear();
    fat_layout layout{};
    root_slots slots;
    if (!read_layout(fd, path, &layout, error) || !read_root_slots(fd, path, layout, &slots, error))
        return false;
    decode_root(slots, names);
    return true;
}

bool fat_read_root_names(const char* path, std::vector<fat_root_name>* names, std::string* error) {
    names->clear();
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::string("cannot open ") + path + ": " + std::strerror(errno);
        return false;
    }
    bool read = fat_read_root_names_fd(fd, path, names, error);
    close(fd);
    return read;
}

bool fat_write_long_name(int fd, const char* path, const fat_root_name& entry,
                         const std::u16string& name, std::string* error) {
    size_t pieces = (name.size() + long_piece_characters - 1) / long_piece_characters;
    if (pieces == 0 || pieces != entry.long_offsets.size()) {
        *error = "the long entries of " + entry.short_name + " do not fit the name";
        return false;
    }
    bool written = true;
    int number = 0;
    for (size_t piece = 0; piece < pieces && written; ++piece) {
        unsigned char slot[entry_size];
        uint64_t offset = entry.long_offsets[piece];
        written = read_at(fd, offset, slot, sizeof slot, &number);
        fill_piece(slot, name, piece * long_piece_characters);
        written = written && pwrite(fd, slot, sizeof slot, static_cast<off_t>(offset)) ==
                                 static_cast<ssize_t>(sizeof slot);
        if (!written && number == 0)
            number = errno;
    }
    if (written && fsync(fd) != 0 && errno != EINVAL) {
        written = false;
        number = errno;
    }
    if (!written)
        *error = std::string("cannot write the long name onto ") + path + ": " + std::strerror(number);
    return written;
}

namespace {

bool slot_free(const unsigned char* slot) {
    return slot[0] == end_mark || slot[0] == deleted_mark;
}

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
        uint64_t cluster = 2 + (offset - root_start(layout)) / cluster_bytes;
        if (clusters.empty() || clusters.back() != cluster)
            clusters.push_back(cluster);
    }
    return clusters;
}

// The FAT as the snapshot had it wherever the copy took a cluster that was
// free: that cluster free again, and a link of the root's chain that now
// leads to one as it was. True when anything had to change.
bool free_what_was_free(const fat_snapshot& before, std::vector<unsigned char>* fat) {
    const fat_layout& layout = before.layout;
    bool changed = false;
    for (uint64_t cluster = 2; cluster <= layout.total_clusters + 1; ++cluster) {
        if (cluster_entry(before.fat, layout, cluster) == 0 && cluster_entry(*fat, layout, cluster) != 0) {
            set_cluster_entry(fat, layout, cluster, 0);
            changed = true;
        }
    }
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
    uint64_t info_at = static_cast<uint64_t>(get16(sector + 48)) * layout.bytes_per_sector;
    unsigned char info[boot_sector_size];
    if (info_at == 0 || !read_at(fd, info_at, info, sizeof info, error))
        return info_at == 0;
    if (get32(info) != 0x41615252 || get32(info + 484) != 0x61417272 || get32(info + 488) == 0xFFFFFFFF)
        return true;
    uint32_t free = static_cast<uint32_t>(fat_count_free(fat.data(), fat.size(), layout));
    for (int i = 0; i < 4; ++i)
        info[488 + i] = static_cast<unsigned char>(free >> (8 * i));
    return write_at(fd, info_at, info, sizeof info, error);
}

}  // namespace

bool fat_take_snapshot(int fd, const char* path, fat_snapshot* snapshot, std::string* error) {
    fat_snapshot taken;
    root_slots slots;
    if (!read_layout(fd, path, &taken.layout, error) ||
        !read_root_slots(fd, path, taken.layout, &slots, error) ||
        !read_first_fat(fd, path, taken.layout, &taken.fat, error))
        return false;
    taken.root_clusters = root_chain(taken.layout, slots);
    taken.root = std::move(slots.bytes);
    taken.root_offsets = std::move(slots.offsets);
    *snapshot = std::move(taken);
    return true;
}

bool fat_left_since(int fd, const char* path, const fat_snapshot& before, bool* left,
                    std::string* error) {
    *left = false;
    std::vector<unsigned char> fat;
    if (!read_first_fat(fd, path, before.layout, &fat, error))
        return false;
    for (size_t i = 0; i < before.root_offsets.size() && !*left; ++i) {
        unsigned char slot[entry_size];
        int read_error = 0;
        if (!read_at(fd, before.root_offsets[i], slot, sizeof slot, &read_error)) {
            *error = read_failure(path, read_error, "root directory");
            return false;
        }
        *left = slot_free(&before.root[i * entry_size]) && !slot_free(slot);
    }
    std::vector<unsigned char> freed = fat;
    *left = *left || free_what_was_free(before, &freed);
    return true;
}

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
        if (written && slot_free(was) && std::memcmp(slot, was, entry_size) != 0)
            written = write_at(fd, before.root_offsets[i], was, entry_size, &number);
    }
    if (written && free_what_was_free(before, &fat)) {
        for (uint32_t copy = 0; copy < before.layout.fat_count && written; ++copy)
            written = write_at(fd, fat_offset(before.layout, copy), fat.data(), fat.size(), &number);
        written = written && recount_free(fd, before.layout, fat, &number);
    }
    if (written && fsync(fd) != 0 && errno != EINVAL) {
        written = false;
        number = errno;
    }
    if (!written)
        *error = std::string("cannot put back the root directory of ") + path + ": " +
                 std::strerror(number);
    return written;
}
