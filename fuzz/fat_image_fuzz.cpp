// The boot sector and FAT reader on any image. The input is an image's
// first bytes: it is parsed in memory and read again as a file through the
// space query's own path, and the two must agree.
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_files.h"
#include "platform/drives/fat_image.h"
#include "platform/drives/fat_root_names.h"

namespace {

bool power_of_two(uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

void check_layout(const fat_layout& layout) {
    FUZZ_CHECK(layout.fat_bits == 12 || layout.fat_bits == 16 || layout.fat_bits == 32);
    FUZZ_CHECK(layout.bytes_per_sector >= 512 && layout.bytes_per_sector <= 4096);
    FUZZ_CHECK(power_of_two(layout.bytes_per_sector) && power_of_two(layout.sectors_per_cluster));
    FUZZ_CHECK(layout.total_clusters >= 1 && layout.total_clusters < layout.total_sectors);
    FUZZ_CHECK(layout.fat_bits != 32 || layout.root_entries == 0);
}

// The bytes that hold the FAT's entries 0 to total_clusters + 1.
uint64_t fat_bytes(const fat_layout& layout) {
    return ((layout.total_clusters + 2) * layout.fat_bits + 7) / 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzz_directory() + "/image";
    write_fuzz_file(path, data, size);

    fat_layout layout{};
    std::string why;
    bool parsed = fat_parse_boot_sector(data, size, &layout, &why);
    if (parsed)
        check_layout(layout);
    else
        FUZZ_CHECK(!why.empty());

    fat_space space{};
    std::string error;
    bool read = fat_read_space(path.c_str(), &space, &error);
    FUZZ_CHECK(read || !error.empty());
    if (!parsed) {
        FUZZ_CHECK(!read);
        return 0;
    }
    uint64_t fat_start = static_cast<uint64_t>(layout.reserved_sectors) * layout.bytes_per_sector;
    bool whole_fat = fat_start <= size && fat_bytes(layout) <= size - fat_start;
    // An input shorter than the file system it describes is a truncated
    // image, refused whatever it holds; the FAT lies inside a whole one.
    uint64_t image_bytes = layout.total_sectors * layout.bytes_per_sector;
    FUZZ_CHECK(read == (size >= image_bytes));
    FUZZ_CHECK(read || error.find(": truncated, ") != std::string::npos);
    // Grown to its full length, sparsely, an input whose FAT is whole is
    // read through the file too, so that the file's FAT count is checked on
    // inputs of a fuzzer's size. A length the file system cannot have (too
    // large for it) leaves that check out.
    if (!read && whole_fat && truncate(path.c_str(), static_cast<off_t>(image_bytes)) == 0) {
        read = fat_read_space(path.c_str(), &space, &error);
        FUZZ_CHECK(read);
    }
    if (fat_start > size)
        return 0;
    // The count in memory stops at the end of what it is given, the whole
    // table or not, and must not read past it.
    uint64_t counted = fat_count_free(data + fat_start, size - fat_start, layout);
    FUZZ_CHECK(counted <= layout.total_clusters);
    if (!read)
        return 0;
    FUZZ_CHECK(space.layout.total_clusters == layout.total_clusters);
    FUZZ_CHECK(counted == space.free_clusters);
    // A fixed root's entries are each free, a file, or something else.
    FUZZ_CHECK(space.root_limited == (layout.fat_bits != 32));
    if (space.root_limited)
        FUZZ_CHECK(space.free_root_entries + space.root_files <= layout.root_entries);
    // The root's names: each file of it once, its long entries within the
    // root, none of them past a whole name of 255 characters.
    std::vector<fat_root_name> names;
    FUZZ_CHECK(fat_read_root_names(path.c_str(), &names, &error));
    uint64_t entries = 0;
    for (const auto& name : names) {
        FUZZ_CHECK(name.entries == 1 + static_cast<int>(name.long_offsets.size()));
        FUZZ_CHECK(name.long_offsets.size() <= 63);
        entries += static_cast<uint64_t>(name.entries);
    }
    if (space.root_limited)
        FUZZ_CHECK(entries <= layout.root_entries);
    return 0;
}
