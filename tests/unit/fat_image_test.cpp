#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include <fcntl.h>

#include "mtools_figures.h"
#include "platform/drives/fat_image.h"
#include "platform/drives/fat_root_names.h"
#include "platform/drives/fat_undo.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

namespace {

void put16(unsigned char* p, unsigned value) {
    p[0] = value & 0xFF;
    p[1] = (value >> 8) & 0xFF;
}

// A 1.44 MB boot sector, the fields written out by hand.
std::vector<unsigned char> floppy_boot_sector() {
    std::vector<unsigned char> sector(512, 0);
    sector[0] = 0xEB;
    sector[1] = 0x3C;
    sector[2] = 0x90;
    put16(&sector[11], 512);
    sector[13] = 1;
    put16(&sector[14], 1);
    sector[16] = 2;
    put16(&sector[17], 224);
    put16(&sector[19], 2880);
    sector[21] = 0xF0;
    put16(&sector[22], 9);
    return sector;
}

TEST(fat_image, boot_sector_layout_of_a_floppy) {
    std::vector<unsigned char> sector = floppy_boot_sector();
    fat_layout layout;
    std::string why;
    ASSERT_TRUE(fat_parse_boot_sector(sector.data(), sector.size(), &layout, &why)) << why;
    EXPECT_EQ(layout.fat_bits, 12);
    EXPECT_EQ(layout.total_clusters, 2847u);  // (2880 - 1 - 18 - 14) sectors of one cluster
    EXPECT_EQ(layout.bytes_per_sector, 512u);
    EXPECT_EQ(layout.sectors_per_cluster, 1u);
}

TEST(fat_image, what_is_not_a_fat_boot_sector_is_refused) {
    const struct {
        int offset;
        int value;  // a byte, or for the 16-bit fields the whole value
        bool wide;
        const char* why;
    } cases[] = {
        {0, 0x00, false, "no boot sector jump"},
        {11, 300, true, "bad sector size"},
        {11, 8192, true, "bad sector size"},
        {13, 3, false, "bad cluster size"},
        {13, 0, false, "bad cluster size"},
        {14, 0, true, "no reserved sectors or no FAT"},
        {16, 0, false, "no reserved sectors or no FAT"},
        {21, 0x12, false, "bad media descriptor"},
        {19, 0, true, "no size or no FAT size"},
        {19, 20, true, "no room for data"},
        {17, 0, true, "no root directory"},
        {22, 1, true, "its FAT is too small for its clusters"},
    };
    for (const auto& c : cases) {
        std::vector<unsigned char> sector = floppy_boot_sector();
        if (c.wide)
            put16(&sector[c.offset], c.value);
        else
            sector[c.offset] = static_cast<unsigned char>(c.value);
        fat_layout layout;
        std::string why;
        EXPECT_FALSE(fat_parse_boot_sector(sector.data(), sector.size(), &layout, &why))
            << "offset " << c.offset;
        EXPECT_EQ(why, c.why) << "offset " << c.offset;
    }
}

TEST(fat_image, fat12_entries_are_unpacked_from_shared_bytes) {
    fat_layout layout{};
    layout.fat_bits = 12;
    layout.total_clusters = 6;  // clusters 2 to 7
    // Entries 0 to 7, two to every three bytes: FF0 FFF | 003 FFF | 000 000 |
    // 123 000. In each pair the middle byte holds a nibble of both.
    const unsigned char fat[12] = {0xF0, 0xFF, 0xFF, 0x03, 0xF0, 0xFF,
                                   0x00, 0x00, 0x00, 0x23, 0x01, 0x00};
    EXPECT_EQ(fat_count_free(fat, sizeof fat, layout), 3u);
    layout.total_clusters = 3;  // clusters 2 to 4 only: 003, FFF, 000
    EXPECT_EQ(fat_count_free(fat, sizeof fat, layout), 1u);
    // Entry 2 is 000 though its pair's middle byte is not: C0 belongs to 3.
    const unsigned char shared[6] = {0xF0, 0xFF, 0xFF, 0x00, 0xC0, 0xAB};
    layout.total_clusters = 2;
    EXPECT_EQ(fat_count_free(shared, sizeof shared, layout), 1u);
}

TEST(fat_image, wide_entries_and_the_fat32_reserved_bits) {
    fat_layout layout{};
    layout.fat_bits = 32;
    layout.total_clusters = 3;
    // Cluster 2 holds only the four reserved top bits: it is free.
    const uint32_t entries[5] = {0x0FFFFFF8, 0x0FFFFFFF, 0xF0000000, 0x0FFFFFFF, 0x00000005};
    unsigned char fat[20];
    for (int i = 0; i < 5; ++i)
        for (int b = 0; b < 4; ++b)
            fat[i * 4 + b] = (entries[i] >> (8 * b)) & 0xFF;
    EXPECT_EQ(fat_count_free(fat, sizeof fat, layout), 1u);

    layout.fat_bits = 16;
    layout.total_clusters = 8;
    EXPECT_EQ(fat_count_free(fat, sizeof fat, layout), 2u) << "as 16-bit entries, 0000 at 4 and 9";
}

// File systems too large for a diskette exercise the 16- and 32-bit tables
// and a FAT read in several chunks.
TEST(fat_image, larger_file_systems_agree_with_mtools) {
    SKIP_WITHOUT_MTOOLS();
    temp_dir dir;
    const struct {
        const char* name;
        std::vector<std::string> format;
        int bits;
    } cases[] = {
        {"fat16.img", {"-T", "65536", "-h", "16", "-s", "32"}, 16},
        {"fat32.img", {"-F", "-T", "140000", "-h", "16", "-s", "32"}, 32},
    };
    dir.write("payload", std::string(70000, 'x'));
    for (const auto& c : cases) {
        make_image(c.name, c.format);
        mtools_output({"mcopy", "-i", c.name, "payload", "::PAYLOAD"});
        fat_space space;
        std::string error;
        ASSERT_TRUE(fat_read_space(c.name, &space, &error)) << error;
        EXPECT_EQ(space.layout.fat_bits, c.bits);
        uint64_t cluster = mtools_cluster_bytes(c.name);
        EXPECT_EQ(space.layout.bytes_per_sector * space.layout.sectors_per_cluster, cluster);
        EXPECT_EQ(space.free_clusters * cluster, mtools_free_bytes(c.name)) << c.name;
        EXPECT_GT(space.layout.total_clusters, space.free_clusters);
    }
}

TEST(fat_image, unreadable_and_foreign_files_get_clear_errors) {
    temp_dir dir;
    dir.write("text.img", std::string(4096, 'x'));
    dir.write("short.img", "\xEB\x3C\x90");
    std::vector<unsigned char> sector = floppy_boot_sector();
    dir.write("cut.img", std::string(sector.begin(), sector.end()));  // nothing after it
    std::filesystem::create_directory(dir.path / "folder");
    const struct {
        const char* path;
        const char* message;
    } cases[] = {
        {"text.img", "text.img is not a FAT file system (no boot sector jump)"},
        {"short.img", "short.img is not a FAT file system (it ends inside its boot sector)"},
        {"cut.img", "cut.img: truncated, 512 of 1474560 bytes"},
        {"missing.img", "cannot open missing.img: No such file or directory"},
        {"folder", "cannot read folder: Is a directory"},
    };
    for (const auto& c : cases) {
        fat_space space;
        std::string error;
        EXPECT_FALSE(fat_read_space(c.path, &space, &error)) << c.path;
        EXPECT_EQ(error, c.message);
    }
}

// A copy onto a truncated image would grow it silently: the space query
// refuses it with the length it has and the one its boot sector gives.
// Slack past the file system's end is no harm.
TEST(fat_image, an_image_shorter_than_its_boot_sector_says_is_refused) {
    temp_dir dir;
    std::vector<unsigned char> sector = floppy_boot_sector();
    std::string whole(sector.begin(), sector.end());
    whole.resize(1474560, '\0');  // an empty FAT: every cluster free
    std::filesystem::create_directory(dir.path / "set");
    const struct {
        const char* path;
        size_t length;
        const char* error;  // empty: accepted
    } cases[] = {
        {"whole.img", 1474560, ""},
        {"slack.img", 1474560 + 4096, ""},
        {"short.img", 700000, "short.img: truncated, 700000 of 1474560 bytes"},
        {"set/disk01.img", 1474559, "disk01.img: truncated, 1474559 of 1474560 bytes"},
    };
    for (const auto& c : cases) {
        std::string bytes = whole;
        bytes.resize(c.length, '\0');
        dir.write(c.path, bytes);
        fat_space space{};
        std::string error;
        bool read = fat_read_space(c.path, &space, &error);
        EXPECT_EQ(read, *c.error == '\0') << c.path << ": " << error;
        EXPECT_EQ(error, c.error) << c.path;
        if (read) {
            EXPECT_EQ(space.free_clusters, 2847u) << c.path;
        }
    }
}

// --- the root directory ------------------------------------------------------------

// A 32-byte directory entry: its first byte (the name's first character or
// a mark) and its attributes; the rest of the name is blanks.
std::vector<unsigned char> dir_entry(unsigned char first, unsigned char attributes) {
    std::vector<unsigned char> entry(32, 0);
    std::memset(entry.data(), ' ', 11);
    entry[0] = first;
    entry[11] = attributes;
    return entry;
}

TEST(fat_image, root_entries_are_told_apart_by_their_first_byte_and_attributes) {
    const struct {
        const char* name;
        unsigned char first;
        unsigned char attributes;
        uint64_t free;
        uint64_t files;
    } cases[] = {
        {"a file", 'A', 0x20, 0, 1},
        {"a hidden, system, read-only file", 'A', 0x07, 0, 1},
        {"a name starting with E5, written as 05", 0x05, 0x20, 0, 1},
        {"the volume label", 'L', 0x08, 0, 0},
        {"a directory", 'D', 0x10, 0, 0},
        {"a piece of a long name", 0x41, 0x0F, 0, 0},
        {"a long-name piece with more bits set", 0x42, 0x3F, 0, 0},
        {"a deleted file", 0xE5, 0x20, 1, 0},
        {"the end mark", 0x00, 0x00, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> entry = dir_entry(c.first, c.attributes);
        fat_root_tally tally{};
        fat_tally_root(entry.data(), entry.size(), &tally);
        EXPECT_EQ(tally.free_entries, c.free);
        EXPECT_EQ(tally.files, c.files);
    }
}

// Past the end mark nothing is looked at: every entry there is free, even
// one that still holds a name. Pieces given in turn add up, and a piece
// shorter than an entry counts for nothing.
TEST(fat_image, the_end_mark_frees_every_entry_after_it) {
    std::vector<unsigned char> root;
    for (auto entry : {dir_entry('A', 0x20), dir_entry(0xE5, 0x20), dir_entry(0x00, 0x00),
                       dir_entry('B', 0x20), dir_entry(0xE5, 0x20)})
        root.insert(root.end(), entry.begin(), entry.end());
    fat_root_tally whole{};
    fat_tally_root(root.data(), root.size(), &whole);
    EXPECT_EQ(whole.free_entries, 4u);
    EXPECT_EQ(whole.files, 1u);
    EXPECT_TRUE(whole.ended);

    fat_root_tally pieces{};
    fat_tally_root(root.data(), 64, &pieces);
    EXPECT_FALSE(pieces.ended);
    fat_tally_root(root.data() + 64, 96, &pieces);
    EXPECT_EQ(pieces.free_entries, whole.free_entries);
    EXPECT_EQ(pieces.files, whole.files);

    fat_root_tally partial{};
    fat_tally_root(root.data(), 31, &partial);
    EXPECT_EQ(partial.files + partial.free_entries, 0u);
}

// Images made and filled by mtools, which the copies use: each file takes
// one root entry, and so do the label, a directory and a deleted file's
// entry until it is used again. A FAT32 root has no fixed size; its files
// are counted along its chain of clusters.
TEST(fat_image, root_entries_and_files_of_images_made_by_mtools) {
    SKIP_WITHOUT_MTOOLS();
    temp_dir dir;
    std::vector<std::string> many;
    for (int n = 0; n < 40; ++n) {
        std::string name = "F" + std::to_string(n) + ".DAT";
        dir.write(name, "x");
        many.push_back(name);
    }
    const struct {
        const char* name;
        std::vector<std::string> format;
        int files_copied;       // of many, onto the root
        const char* extra;      // then one mtools step: "label", "dir", "delete" or ""
        bool limited;
        uint64_t free_entries;  // when limited
        uint64_t files;
    } cases[] = {
        {"a blank 1.44 MB image", {"-f", "1440"}, 0, "", true, 224, 0},
        {"a blank 720 KB image", {"-f", "720"}, 0, "", true, 112, 0},
        {"a blank 360 KB image", {"-f", "360"}, 0, "", true, 112, 0},
        {"a blank 2.88 MB image", {"-f", "2880"}, 0, "", true, 240, 0},
        {"three files", {"-f", "1440"}, 3, "", true, 221, 3},
        {"a volume label", {"-f", "720", "-v", "BACKUP"}, 2, "", true, 109, 2},
        {"a directory", {"-f", "1440"}, 2, "dir", true, 221, 2},
        {"a deleted file", {"-f", "1440"}, 3, "delete", true, 222, 2},
        {"a FAT16 root of 512 entries", {"-T", "65536", "-h", "16", "-s", "32", "-r", "32"}, 5,
         "", true, 507, 5},
        {"a FAT32 root over three clusters",
         {"-F", "-T", "140000", "-h", "16", "-s", "32", "-c", "1"}, 40, "dir", false, 0, 40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string image = "image.img";
        std::filesystem::remove(image);
        make_image(image, c.format);
        if (c.files_copied > 0) {
            std::vector<std::string> copy = {"mcopy", "-i", image};
            copy.insert(copy.end(), many.begin(), many.begin() + c.files_copied);
            copy.push_back("::");
            mtools_output(copy);
        }
        if (std::string(c.extra) == "dir")
            mtools_output({"mmd", "-i", image, "::SUB"});
        if (std::string(c.extra) == "delete")
            mtools_output({"mdel", "-i", image, "::F0.DAT"});
        fat_space space{};
        std::string error;
        ASSERT_TRUE(fat_read_space(image.c_str(), &space, &error)) << error;
        EXPECT_EQ(space.root_limited, c.limited);
        if (c.limited) {
            EXPECT_EQ(space.free_root_entries, c.free_entries);
        }
        EXPECT_EQ(space.root_files, c.files);
    }
}

// A full root: every one of the 224 entries holds a file.
TEST(fat_image, a_root_of_224_files_has_no_entry_free) {
    SKIP_WITHOUT_MTOOLS();
    temp_dir dir;
    make_image("full.img", {"-f", "1440"});
    std::vector<std::string> copy = {"mcopy", "-i", "full.img"};
    for (int n = 0; n < 224; ++n) {
        std::string name = "F" + std::to_string(n) + ".DAT";
        dir.write(name, "");
        copy.push_back(name);
    }
    copy.push_back("::");
    mtools_output(copy);
    fat_space space{};
    std::string error;
    ASSERT_TRUE(fat_read_space("full.img", &space, &error)) << error;
    EXPECT_EQ(space.free_root_entries, 0u);
    EXPECT_EQ(space.root_files, 224u);
    EXPECT_EQ(space.free_clusters, space.layout.total_clusters) << "empty files take no cluster";
}

}  // namespace

namespace {

// The label and serial number as DOS shows them: from the root's label
// entry, else the boot sector's, and "NO NAME" is none; mformat -N sets
// the serial number.
TEST(fat_image, the_volume_label_and_serial_number_of_images_made_by_mtools) {
    SKIP_WITHOUT_MTOOLS();
    temp_dir dir;
    const struct {
        const char* name;
        std::vector<std::string> format;
        const char* label;
        const char* serial;
    } cases[] = {
        {"no label", {"-f", "1440", "-N", "1a2b3c4d"}, "", "1A2B-3C4D"},
        {"a label", {"-f", "720", "-N", "00c0ffee", "-v", "GAMES 2"}, "GAMES 2", "00C0-FFEE"},
        {"FAT32", {"-F", "-T", "140000", "-h", "16", "-s", "32", "-c", "1", "-N", "deadbeef",
                   "-v", "BIG"}, "BIG", "DEAD-BEEF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove("image.img");
        make_image("image.img", c.format);
        fat_space space{};
        std::string error;
        ASSERT_TRUE(fat_read_space("image.img", &space, &error)) << error;
        EXPECT_EQ(space.label, c.label);
        ASSERT_TRUE(space.has_serial);
        EXPECT_EQ(fat_serial_text(space.serial), c.serial);
        std::string listing = mtools_output({"mdir", "-i", "image.img", "::"});
        EXPECT_NE(listing.find(std::string("Serial Number is ") + c.serial), std::string::npos)
            << listing;
    }
}

TEST(fat_image, a_boot_sector_without_its_extended_block_has_no_serial) {
    std::vector<unsigned char> sector = floppy_boot_sector();
    fat_layout layout;
    std::string why;
    ASSERT_TRUE(fat_parse_boot_sector(sector.data(), sector.size(), &layout, &why)) << why;
    std::string label;
    bool has_serial = true;
    uint32_t serial = 1;
    fat_boot_volume(sector.data(), layout, &label, &has_serial, &serial);
    EXPECT_FALSE(has_serial);
    EXPECT_EQ(label, "");
    sector[38] = 0x29;
    put16(&sector[39], 0x3c4d);
    put16(&sector[41], 0x1a2b);
    std::memcpy(&sector[43], "NO NAME    ", 11);
    fat_boot_volume(sector.data(), layout, &label, &has_serial, &serial);
    EXPECT_TRUE(has_serial);
    EXPECT_EQ(fat_serial_text(serial), "1A2B-3C4D");
    EXPECT_EQ(label, "");
    std::memcpy(&sector[43], "DISK ONE   ", 11);
    fat_boot_volume(sector.data(), layout, &label, &has_serial, &serial);
    EXPECT_EQ(label, "DISK ONE");
}

}  // namespace

namespace {

// mtools 4.0.32, given a name whose alias base ends in "~", writes an 8.3
// entry with a NUL in it behind long entries of another checksum: damage
// to fsck.fat, and nothing mtools can name to delete again. The undo puts
// the root and the FATs back as the snapshot had them, on each kind of
// FAT, a FAT32 root whose chain the copy made grow by a cluster included.
struct undo_case {
    const char* name;
    std::vector<std::string> format;
    int files_before;  // 8.3 files on the image before the snapshot
};

void PrintTo(const undo_case& c, std::ostream* out) {
    *out << c.name;
}

class fat_undo_test : public ::testing::TestWithParam<undo_case> {};

TEST_P(fat_undo_test, leaves_nothing_of_what_mtools_wrote_since_the_snapshot) {
    SKIP_WITHOUT_MTOOLS();
    const undo_case& c = GetParam();
    temp_dir dir;
    dir.write("payload", std::string(5000, 'x'));
    make_image("image.img", c.format);
    for (int n = 0; n < c.files_before; ++n) {
        dir.write("F" + std::to_string(n) + ".DAT", "x");
        mtools_output({"mcopy", "-i", "image.img", "F" + std::to_string(n) + ".DAT", "::"});
    }
    std::string error;
    fat_space space_before{};
    std::vector<fat_root_name> names_before;
    ASSERT_TRUE(fat_read_space("image.img", &space_before, &error)) << error;
    ASSERT_TRUE(fat_read_root_names("image.img", &names_before, &error)) << error;
    int fd = open("image.img", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fat_snapshot before;
    ASSERT_TRUE(fat_take_snapshot(fd, "image.img", &before, &error)) << error;
    bool left = true;
    ASSERT_TRUE(fat_left_since(fd, "image.img", before, &left, &error)) << error;
    EXPECT_FALSE(left) << "nothing was written yet";

    mtools_run junk;
    run_mtools({"mcopy", "-i", "image.img", "payload", "::abcdefg~hij.zip"}, true, nullptr, &junk);
    ASSERT_TRUE(fat_left_since(fd, "image.img", before, &left, &error)) << error;
    EXPECT_TRUE(left);
    ASSERT_TRUE(fat_undo_since(fd, "image.img", before, &error)) << error;
    ASSERT_TRUE(fat_left_since(fd, "image.img", before, &left, &error)) << error;
    EXPECT_FALSE(left);
    close(fd);

    fat_space space_after{};
    std::vector<fat_root_name> names_after;
    ASSERT_TRUE(fat_read_space("image.img", &space_after, &error)) << error;
    ASSERT_TRUE(fat_read_root_names("image.img", &names_after, &error)) << error;
    EXPECT_EQ(space_after.free_clusters, space_before.free_clusters);
    EXPECT_EQ(space_after.free_root_entries, space_before.free_root_entries);
    ASSERT_EQ(names_after.size(), names_before.size());
    for (size_t i = 0; i < names_after.size(); ++i)
        EXPECT_EQ(names_after[i].short_name, names_before[i].short_name);
    if (fsck_installed()) {
        EXPECT_TRUE(fsck_clean("image.img"));
    }
}

const undo_case undo_cases[] = {
    {"a 1.44 MB image with three files", {"-f", "1440"}, 3},
    {"a blank 360 KB image", {"-f", "360"}, 0},
    {"a FAT16 image", {"-T", "65536", "-h", "16", "-s", "32"}, 3},
    {"a FAT32 root whose chain grows", {"-F", "-T", "140000", "-h", "16", "-s", "32", "-c", "1"}, 15},
};

INSTANTIATE_TEST_SUITE_P(formats, fat_undo_test, ::testing::ValuesIn(undo_cases), case_named());

// mdel, deleting the entry of a copy stopped before its first cluster was
// linked, follows a chain into the free cluster's 0 and frees "cluster 0":
// the media byte of the first FAT. The undo puts the reserved entries
// back, in every FAT.
TEST(fat_undo, puts_back_the_media_byte_that_a_broken_chain_cost) {
    SKIP_WITHOUT_MTOOLS();
    temp_dir dir;
    make_image("image.img", {"-f", "1440"});
    int fd = open("image.img", O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string error;
    fat_snapshot before;
    ASSERT_TRUE(fat_take_snapshot(fd, "image.img", &before, &error)) << error;
    const unsigned char freed_cluster_0[] = {0x00, 0xF0};  // entry 0 set to 0
    ASSERT_EQ(pwrite(fd, freed_cluster_0, sizeof freed_cluster_0, 512), 2);
    bool left = false;
    ASSERT_TRUE(fat_left_since(fd, "image.img", before, &left, &error)) << error;
    EXPECT_TRUE(left);
    ASSERT_TRUE(fat_undo_since(fd, "image.img", before, &error)) << error;
    close(fd);
    std::ifstream in("image.img", std::ios::binary);
    std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(image.substr(512, 3), "\xF0\xFF\xFF");
    EXPECT_EQ(image.substr(512 + 9 * 512, 3), "\xF0\xFF\xFF") << "the second FAT";
    if (fsck_installed()) {
        EXPECT_TRUE(fsck_clean("image.img"));
    }
}

}  // namespace
