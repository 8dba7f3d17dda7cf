/*
 * Turns the raw root directory into names, and rewrites the characters of a long name that is
 * already there. A read goes from the layout to the slots with their byte offsets; one pass over
 * them then joins long entries to the 8.3 entry that follows. The offsets travel with each name,
 * so a later write goes straight back to the same slots without walking the directory again. That
 * write relies on those slots not having moved since the names were read.
 */
#include "platform/drives/fat_root_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/dos/long_names.h"
#include "platform/drives/fat_parts.h"

namespace {

constexpr int long_piece_characters = 13;
// The byte offsets of the 13 UTF-16 characters in a long entry.
constexpr int long_piece_at[long_piece_characters] = {1, 3, 5, 7, 9, 14, 16, 18, 20, 22, 24, 28, 30};

// Takes whole entries and drops a shorter tail. Bytes and offsets grow in step, so slot i starts
// at bytes[i * 32] and lies at offsets[i] on the medium.
void add_slots(const unsigned char* data, size_t size, uint64_t offset, root_slots* slots) {
    for (size_t at = 0; at + entry_size <= size; at += entry_size) {
        slots->bytes.insert(slots->bytes.end(), data + at, data + at + entry_size);
        slots->offsets.push_back(offset + at);
    }
}

// Works on the 11 name bytes as stored, blanks included: the sum is rotated right by one bit, then
// the next byte is added and the carry dropped. A sum of 0x01 turns into 0x80 before the addition.
unsigned char short_checksum(const unsigned char* entry) {
    unsigned char sum = 0;
    for (int i = 0; i < 11; ++i)
        sum = static_cast<unsigned char>(((sum & 1) << 7) + (sum >> 1) + entry[i]);
    return sum;
}

std::string short_text(const unsigned char* entry) {
    std::string base(reinterpret_cast<const char*>(entry), 8);
    std::string extension(reinterpret_cast<const char*>(entry) + 8, 3);
    // A stored first byte of 0x05 stands for 0xE5, which in that place would mark the entry as
    // deleted.
    if (static_cast<unsigned char>(base[0]) == 0x05)
        base[0] = static_cast<char>(0xE5);
    // When a part is all blanks, find_last_not_of gives npos and npos + 1 wraps to 0, so the whole
    // part goes. "A       ZIP" becomes "A.ZIP"; a blank extension leaves no dot.
    base.erase(base.find_last_not_of(' ') + 1);
    extension.erase(extension.find_last_not_of(' ') + 1);
    return extension.empty() ? base : base + "." + extension;
}

// The long entries met so far, waiting for the 8.3 entry they belong to.
struct long_pieces {
    int count = 0;  // pieces announced by the last one, 0 when none waits
    // The name is complete only once this equals count.
    int seen = 0;
    unsigned char checksum = 0;
    std::vector<std::u16string> text;
    std::vector<uint64_t> offsets;
};

void take_long_piece(const unsigned char* entry, uint64_t offset, long_pieces* pieces) {
    // The last piece of a name comes first on the medium. A two-piece name starts with 0x42, which
    // opens a fresh set of 2, followed by 0x01; the low six bits number the piece from 1.
    int order = entry[0] & 0x3F;
    if (entry[0] & 0x40) {
        *pieces = long_pieces{};
        pieces->count = order;
        pieces->checksum = entry[13];
        pieces->text.assign(static_cast<size_t>(order), u"");
        pieces->offsets.assign(static_cast<size_t>(order), 0);
    }
    // A piece with no opening piece before it, a number outside the set or another checksum
    // discards the set. The check also keeps the index order - 1 below within the vectors.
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
    // Unless the set is complete and its checksum fits this entry, the result keeps an empty long
    // name, no offsets and a single slot.
    if (pieces.count == 0 || pieces.seen != pieces.count || pieces.checksum != short_checksum(entry))
        return name;
    std::u16string whole;
    for (const auto& piece : pieces.text)
        whole += piece;
    // A name that exactly fills its last piece has no NUL; end is then npos and substr takes it
    // all.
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
            // Tested before the label bit, because a long entry's attributes contain that bit too.
            take_long_piece(entry, slots.offsets[i], &pieces);
        } else {
            if ((entry[11] & attribute_label) == 0)
                names->push_back(name_of(entry, pieces));
            // Pieces belong to the entry directly after them, so they are dropped here even if
            // that entry was a label.
            pieces = long_pieces{};
        }
    }
}
// One long entry with the 13 characters of the name from `first` on: a
// NUL after the name's end, then 0xFFFF, as VFAT pads them.
void fill_piece(unsigned char* entry, const std::u16string& name, size_t first) {
    for (int i = 0; i < long_piece_characters; ++i) {
        size_t at = first + static_cast<size_t>(i);
        // The second piece of a 20-character name starts at 13: seven characters, the NUL at 20,
        // then five times 0xFFFF. A name of exactly 26 gets no padding.
        char16_t unit = at < name.size() ? name[at] : at == name.size() ? u'\0' : u'\xFFFF';
        entry[long_piece_at[i]] = static_cast<unsigned char>(unit & 0xFF);
        entry[long_piece_at[i] + 1] = static_cast<unsigned char>(unit >> 8);
    }
}

}  // namespace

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
    // The step count stops a chain that loops back on itself, which would otherwise add slots
    // forever.
    for (uint64_t walked = 0; valid_cluster(layout, cluster) && walked < layout.total_clusters;
         ++walked) {
        // FAT32 has no fixed root area, so root_start is where cluster 2 begins. With 4096-byte
        // clusters, cluster 5 lies 3 * 4096 = 12288 bytes after it.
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
    // Rounds up: 20 characters need (20 + 12) / 13 = 2 pieces. The count must equal the entries on
    // the medium, as none can be added or removed here; an empty name is refused.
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
        // The slot is read first so that its order byte, attributes and checksum go back unchanged
        // around the new characters.
        written = read_at(fd, offset, slot, sizeof slot, &number);
        fill_piece(slot, name, piece * long_piece_characters);
        written = written && pwrite(fd, slot, sizeof slot, static_cast<off_t>(offset)) ==
                                 static_cast<ssize_t>(sizeof slot);
        if (!written && number == 0)
            number = errno;
    }
    // EINVAL means that the descriptor does not support syncing, which is not counted as a failed
    // write.
    if (written && fsync(fd) != 0 && errno != EINVAL) {
        written = false;
        number = errno;
    }
    if (!written)
        *error = std::string("cannot write the long name onto ") + path + ": " + std::strerror(number);
    return written;
}
