// Reading a diskette back, by the path that names it, for a check of what
// was copied onto it long after the run: its kind, its label and serial
// number, the files of its top directory and the bytes of each. Images
// and devices are read through mtools, a mounted directory as it is.
// Nothing here writes to a medium.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum medium_found {
    found_nothing,    // no such path
    found_directory,  // a mounted medium
    found_image,      // a FAT image file
    found_device,     // a block device: a drive whose diskette can change
    found_other,      // anything else, which holds no diskette
};

medium_found medium_kind_at(const std::string& path);

// The volume label (empty when it has none) and the serial number as DOS
// shows it ("1A2B-3C4D", empty when it has none) of an image or a device.
bool medium_volume(const std::string& path, std::string* label, std::string* serial,
                   std::string* error);

// The names of the regular files in the medium's top directory, long
// names where the medium has them.
bool medium_list(const std::string& path, medium_found kind, std::vector<std::string>* names,
                 std::string* error);

// The bytes of one file of the top directory. *missing when there is no
// file of that name.
bool medium_read(const std::string& path, medium_found kind, const std::string& name,
                 std::string* bytes, bool* missing, std::string* error);

// A file of an image's top directory as its entries tell it, with none of
// its bytes read: enough to tell that a file of that name and size is
// there, for a glance at many diskettes at once.
struct medium_entry {
    std::string short_name;  // "BASE.EXT", as the entry holds it
    std::string long_name;   // "" where it has none
    uint64_t size;
};

// The regular files of the top directory of a FAT image, read from its
// root directory by our own reader rather than through mtools.
bool medium_entries(const std::string& path, std::vector<medium_entry>* files,
                    std::string* error);
