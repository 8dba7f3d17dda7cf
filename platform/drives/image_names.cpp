// The names a copy onto a FAT image gets. mtools is only ever given a name
// it writes right: an 8.3 name as it is (mtools keeps a part wholly in
// small letters by the entry's lower-case flags, and a name of mixed case
// in a long entry beside its capitals), or in capitals where no long entry
// may be written; a long name as it is, or, for a long name with
// characters outside ASCII or one whose alias mtools would number wrongly
// (mtools_stand_in), a stand-in of as many characters with a character
// that forces long entries (mtools would turn such characters into its
// code page, lose some and write no long entry for others). The
// stand-in's long entries then get the name's own characters; their
// count, order, checksum and the alias stay as mtools made them.
#include <cerrno>
#include <cstring>

#include "platform/dos/dos_pattern.h"
#include "platform/dos/long_names.h"
#include "platform/drives/drive_media.h"
#include "platform/drives/fat_image.h"
#include "platform/drives/fat_root_names.h"
#include "platform/drives/mtools.h"

namespace {

// Each forces long entries and becomes "_" in the alias, as "+" does.
const char stand_ins[] = "+,;=[]";

bool is_ascii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Whether mtools is given a stand-in rather than the name.
bool stood_in(const std::string& name) {
    return mtools_stand_in(name, stand_ins[0]) != name;
}

bool names_one(const std::string& one, const std::string& other) {
    return !one.empty() && folded_name(one) == folded_name(other);
}

bool named(const fat_root_name& entry, const std::string& name) {
    return names_one(entry.long_name, name) || names_one(entry.short_name, name);
}

bool read_names(const open_medium& medium, const std::string& image,
                std::vector<fat_root_name>* names, drive_error* error) {
    std::string why;
    return fat_read_root_names_fd(medium.fd, image.c_str(), names, &why) ||
           drive_fail(error, drive_error_not_ready, why);
}

// The file of the long name that is on the image, if any.
const fat_root_name* namesake(const std::vector<fat_root_name>& names, const std::string& name) {
    for (const auto& entry : names)
        if (!entry.directory && names_one(entry.long_name, name))
            return &entry;
    return nullptr;
}

// A namesake of a stood-in name is replaced by this run itself, since
// mtools never hears the name: it goes by its alias, the one name of
// it that mtools cannot take for another file's.
bool remove_earlier(const open_medium& medium, const std::string& image,
                    const fat_root_name& earlier, drive_error* error) {
    if (!is_ascii(earlier.short_name))
        return drive_fail(error, drive_error_other,
                          "the file of that name on " + image + " cannot be replaced");
    std::vector<std::string> arguments = {"mdel", "-i", mtools_medium_path, "::" + earlier.short_name};
    mtools_run run;
    if (!run_mtools(arguments, false, nullptr, &run, -1, medium.fd))
        return drive_fail(error, drive_error_other, mtools_failure_text(arguments, run));
    return true;
}

bool choose_stand_in(const std::vector<fat_root_name>& names, const std::string& name,
                     image_target* target, drive_error* error) {
    for (const char* stand = stand_ins; *stand; ++stand) {
        std::string given = mtools_stand_in(name, *stand);
        bool in_use = false;
        for (const auto& entry : names)
            in_use = in_use || named(entry, given);
        if (!in_use) {
            target->given = given;
            target->long_name = utf16_of(name);
            return true;
        }
    }
    return drive_fail(error, drive_error_name_taken,
                      "every stand-in for " + name + " is a name in use on the image");
}

}  // namespace

bool image_prepare_name(const open_medium& medium, const std::string& image, const char* name,
                        const copy_rules& rules, image_target* target, replaced_file* older,
                        drive_error* error) {
    *target = image_target{};
    *older = replaced_file{};
    std::string why;
    name_kind kind = classify_name(name, &why);
    if (kind == name_unholdable)
        return drive_fail(error, drive_error_bad_name, std::string(name) + " " + why);
    if (kind == name_short) {
        dos_name_in_capitals(name, &target->alias);
        target->given = rules.short_only && mixed_case_name(name) ? target->alias : name;
        older->name = target->alias;
        if (!fat_find_root_file(medium.fd, image.c_str(), target->alias, &older->replaced,
                                &older->bytes, &why))
            return drive_fail(error, drive_error_not_ready, why);
    } else {
        std::vector<fat_root_name> names;
        if (!read_names(medium, image, &names, error))
            return false;
        const fat_root_name* earlier = namesake(names, name);
        *older = earlier ? replaced_file{true, earlier->long_name, earlier->size}
                         : replaced_file{};
        target->given = name;
        bool standing_in = stood_in(name);
        if (standing_in && older->replaced && rules.may_replace &&
            !remove_earlier(medium, image, *earlier, error))
            return false;
        if (standing_in && (!read_names(medium, image, &names, error) ||
                                !choose_stand_in(names, name, target, error)))
            return false;
    }
    if (older->replaced && !rules.may_replace)
        return drive_fail(error, drive_error_name_taken,
                          image + " holds a " + older->name + " that this run did not put there");
    return true;
}

bool image_settle_name(const open_medium& medium, const std::string& image, image_target* target,
                       drive_error* error) {
    if (!target->alias.empty())
        return true;
    std::vector<fat_root_name> names;
    if (!read_names(medium, image, &names, error))
        return false;
    for (const auto& entry : names) {
        if (entry.directory || !names_one(entry.long_name, target->given))
            continue;
        target->alias = entry.short_name;
        std::string why;
        if (!target->long_name.empty() &&
            !fat_write_long_name(medium.fd, image.c_str(), entry, target->long_name, &why))
            return drive_fail(error, drive_error_other, why);
        return true;
    }
    // mtools wrote the name otherwise than it was given: it would again.
    std::string name = target->long_name.empty() ? target->given : utf8_of(target->long_name);
    return drive_fail(error, drive_error_bad_name, "mcopy wrote no long name for " + name);
}

bool image_names_in_use(const open_medium& medium, const std::string& image,
                        std::vector<std::string>* names, std::string* error) {
    std::vector<fat_root_name> entries;
    names->clear();
    if (!fat_read_root_names_fd(medium.fd, image.c_str(), &entries, error))
        return false;
    for (const auto& entry : entries) {
        names->push_back(folded_name(entry.short_name));
        if (!entry.long_name.empty())
            names->push_back(folded_name(entry.long_name));
    }
    return true;
}
