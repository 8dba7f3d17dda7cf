// The pieces of FAT's format on the medium that the readers and writers
// of a FAT image or device share: the sizes and marks of the boot sector
// and the directory entries, the little-endian fields, where the FAT and
// the root lie, and reading them. For platform/drives/fat_*.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/drives/fat_image.h"

inline constexpr size_t boot_sector_size = 512;
inline constexpr size_t entry_size = 32;  // of a directory entry
inline constexpr unsigned char end_mark = 0x00;
inline constexpr unsigned char deleted_mark = 0xE5;
inline constexpr unsigned char attribute_label = 0x08;
inline constexpr unsigned char attribute_directory = 0x10;
inline constexpr unsigned char attribute_long_name = 0x0F;  // read-only, hidden, system and label
inline constexpr uint32_t fat32_chain_end = 0x0FFFFFF8;

inline uint32_t get16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}

inline uint32_t get32(const unsigned char* p) {
    return get16(p) | (static_cast<uint32_t>(get16(p + 2)) << 16);
}

inline uint32_t fat12_entry(const unsigned char* fat, uint64_t cluster) {
    uint64_t at = cluster + cluster / 2;
    uint32_t pair = fat[at] | (fat[at + 1] << 8);
    return (cluster & 1) ? pair >> 4 : pair & 0x0FFF;
}

inline uint32_t entry_at(const unsigned char* entry, int fat_bits) {
    return fat_bits == 16 ? get16(entry) : get32(entry) & 0x0FFFFFFF;
}

inline uint64_t root_start(const fat_layout& layout) {
    return (layout.reserved_sectors + layout.fat_count * layout.fat_sectors) *
           static_cast<uint64_t>(layout.bytes_per_sector);
}

inline bool valid_cluster(const fat_layout& layout, uint64_t cluster) {
    return cluster >= 2 && cluster <= layout.total_clusters + 1;
}

// Reads exactly `size` bytes at `offset`; a short read is an error too.
bool read_at(int fd, uint64_t offset, unsigned char* into, size_t size, int* error);
std::string not_fat(const char* path, const std::string& why);
// The message of a failed read_at: a read that ended early means the
// medium ends inside `what`.
std::string read_failure(const char* path, int error, const char* what);
// The boot sector's layout, or "cannot read PATH: ..." or "PATH is not a
// FAT file system (WHY)".
bool read_layout(int fd, const char* path, fat_layout* layout, std::string* error);

// The root's entries and where each lies on the medium.
struct root_slots {
    std::vector<unsigned char> bytes;
    std::vector<uint64_t> offsets;
};

// Every slot of the root, a FAT32 root's chain followed to its end.
bool read_root_slots(int fd, const char* path, const fat_layout& layout, root_slots* slots,
                     std::string* error);
