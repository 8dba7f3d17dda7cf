#include "platform/drives/drive.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "platform/dos/dos_pattern.h"
#include "platform/dos/long_names.h"
#include "platform/drives/drive_media.h"
#include "platform/drives/drive_setting.h"
#include "platform/drives/fat_image.h"
#include "platform/drives/image_pattern.h"
#include "platform/drives/medium_files.h"

namespace {

constexpr int drive_count = 2;
constexpr int default_format_kb = 1440;
const int formats_kb[] = {360, 720, 1200, 1440, 2880};

drive_setting settings[drive_count + 1];
interrupt_check interrupt_pending = nullptr;
bool only_short_names = false;
// In capitals: the names of the set, which a new alias must not take.
std::set<std::string> set_names;

bool valid_drive(int drive) {
    return drive >= 1 && drive <= drive_count;
}

char drive_letter_of(int drive) {
    return static_cast<char>('A' + drive - 1);
}

std::string variable_of(int drive) {
    return std::string("VELMORA_DRIVE_") + drive_letter_of(drive);
}

struct format_figures {
    int format_kb;
    uint64_t sectors_per_cluster;
    uint64_t total_clusters;
    uint64_t root_entries;
};

// What mformat makes of each format: an empty diskette of it.
const format_figures empty_formats[] = {
    {360, 2, 354, 112},   {720, 2, 713, 112},   {1200, 1, 2371, 224},
    {1440, 1, 2847, 224}, {2880, 2, 2863, 240},
};

bool read_format(int* format_kb, std::string* error) {
    const char* text = std::getenv("VELMORA_FORMAT");
    *format_kb = default_format_kb;
    if (!text || !*text)
        return true;
    for (int format : formats_kb) {
        if (std::to_string(format) == text) {
            *format_kb = format;
            return true;
        }
    }
    *error = std::string("VELMORA_FORMAT is \"") + text +
             "\"; it must be 360, 720, 1200, 1440 or 2880";
    return false;
}

// A path without a field: what is there decides the medium. A path that
// does not exist is taken for an image, so that a missing image file is a
// drive that is not ready rather than a setting to refuse.
bool classify_path(drive_as_set* set, const std::string& variable, std::string* error) {
    set->path = set->pattern.prefix;
    struct stat info;
    if (stat(set->path.c_str(), &info) != 0) {
        set->medium = medium_image;
        return true;
    }
    if (S_ISDIR(info.st_mode)) {
        set->medium = medium_directory;
        return true;
    }
    if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) {
        set->medium = medium_image;
        return true;
    }
    *error = variable + " names " + set->path +
             ", which is neither a directory, an image file nor a block device";
    return false;
}

bool read_setting(int drive, drive_as_set* set, std::string* error) {
    std::string variable = variable_of(drive);
    const char* value = std::getenv(variable.c_str());
    bool given = value && *value;
    set->text = given ? value : std::string("velmora-") +
                                    static_cast<char>('a' + drive - 1) + "/disk%02d.img";
    if (!read_format(&set->format_kb, error))
        return false;
    std::string why;
    if (!parse_image_pattern(set->text, &set->pattern, &why)) {
        *error = variable + ": " + why;
        return false;
    }
    if (set->pattern.has_field) {
        set->medium = medium_image_set;
        return true;
    }
    return classify_path(set, variable, error);
}

// The drive's setting, read on first use. Null, with the reason, for a
// drive that does not exist or whose setting is wrong.
drive_setting* setting_of(int drive, std::string* error) {
    if (!valid_drive(drive)) {
        *error = "there is no drive number " + std::to_string(drive);
        return nullptr;
    }
    drive_setting* setting = &settings[drive];
    if (!setting->as_set.configured)
        drive_configure(drive, nullptr);
    if (!setting->as_set.usable) {
        *error = setting->as_set.error;
        return nullptr;
    }
    return setting;
}

std::string current_path(const drive_as_set& set, const diskette_in_drive& diskette) {
    if (set.medium != medium_image_set)
        return set.path;
    int number = diskette.number < 1 ? 1 : diskette.number;
    return image_pattern_path(set.pattern, number);
}

// A directory drive that is the directory the files come from would copy
// every file onto itself.
bool is_current_directory(const std::string& directory) {
    struct stat here, there;
    return stat(".", &here) == 0 && stat(directory.c_str(), &there) == 0 &&
           here.st_dev == there.st_dev && here.st_ino == there.st_ino;
}

bool copied_this_diskette(const diskette_in_drive& diskette, const std::string& capitals) {
    for (const auto& taken : diskette.names_copied)
        if (taken == capitals)
            return true;
    return false;
}

// Whether a new alias is taken: by a name of the list names_taken gives,
// by a name of the set, so that no two files share one in a directory
// that every diskette is copied into, or, on a mounted directory, by a
// file that the alias stands for, which no listing shows but a look-up
// finds.
bool alias_in_use(const drive_as_set& set, const std::string& path,
                  const std::vector<std::string>& taken, const std::string& alias) {
    std::string capitals = folded_name(alias);
    for (const auto& name : taken)
        if (name == capitals)
            return true;
    if (set_names.count(capitals) > 0)
        return true;
    struct stat info;
    return set.medium == medium_directory &&
           lstat((path + "/" + alias).c_str(), &info) == 0;
}

// The names in use on the medium, in capitals: an image's root names,
// short and long, or the directory's.
bool names_on_medium(const drive_as_set& set, const diskette_in_drive& diskette,
                     const std::string& path, std::vector<std::string>* names,
                     drive_error* error) {
    std::string why;
    if (set.medium != medium_directory)
        return image_names_in_use(diskette.opened, path, names, &why) ||
               drive_fail(error, drive_error_not_ready, why);
    names->clear();
    DIR* directory = opendir(path.c_str());
    if (!directory)
        return drive_fail(error, drive_error_not_ready,
                          "cannot read " + path + ": " + std::strerror(errno));
    while (dirent* entry = readdir(directory))
        names->push_back(folded_name(entry->d_name));
    closedir(directory);
    return true;
}

// The names a new alias must not take, in one list: those in use on the
// medium and those this run put there, which stay taken even if another
// program removed the file meanwhile, so that no two files of the
// catalogue share a name on one diskette.
bool names_taken(const drive_as_set& set, const diskette_in_drive& diskette,
                 const std::string& path, std::vector<std::string>* names, drive_error* error) {
    if (!names_on_medium(set, diskette, path, names, error))
        return false;
    const std::vector<std::string>& copied = diskette.names_copied;
    names->insert(names->end(), copied.begin(), copied.end());
    return true;
}

// With short names only, a long name goes on under its alias alone, and
// so does a name of bytes that are not UTF-8, but on a directory, which
// takes any bytes a name has.
bool name_to_store(const drive_as_set& set, const diskette_in_drive& diskette,
                   const std::string& path, const char* name, std::string* stored,
                   drive_error* error) {
    std::string why;
    *stored = name;
    name_kind kind = set.medium == medium_directory
                         ? classify_name(name, &why)
                         : classify_name_of_any_bytes(name, &why);
    if (!only_short_names || kind != name_long)
        return true;
    std::vector<std::string> taken;
    if (!names_taken(set, diskette, path, &taken, error))
        return false;
    *stored = short_alias(name, [&](const std::string& alias) {
        return alias_in_use(set, path, taken, alias);
    });
    return true;
}

// A run never adds files to an image of the set that holds some already
// (a run before this one filled it): from image `from` on it takes the
// first that does not exist or that it can claim, and remembers which it
// passed over and why. An image that is a link, a FIFO or anything but a
// regular file, that another run fills, that is no FAT image or one of
// another format is passed over too, never written; so are temporary
// images that a run which has ended left beside it, which are removed.
void select_image(drive_setting* setting, int from) {
    image_release(&setting->diskette.opened);
    for (int diskette = from;; ++diskette) {
        std::string path = image_pattern_path(setting->as_set.pattern, diskette);
        image_remove_stale(path);
        std::string why;
        claim_result claim = image_claim(path, setting->as_set.format_kb, setting->run.take_filled,
                                         &setting->diskette.opened, &why);
        if (claim == claim_taken || claim == claim_missing) {
            setting->diskette.serial_chosen =
                setting->diskette.serial_chosen && setting->diskette.number == diskette;
            setting->diskette.number = diskette;
            setting->diskette.missing = claim == claim_missing;
            return;
        }
        if (claim == claim_refused) {
            setting->run.refused.push_back({path, why});
            continue;
        }
        if (setting->run.first_passed == 0)
            setting->run.first_passed = diskette;
        setting->run.last_passed = diskette;
    }
}

bool stopped() {
    return interrupt_pending && interrupt_pending();
}

// The serial number of the missing image, told before it is made (for
// the catalogue of the pass) and then given to it.
uint32_t serial_of_missing(diskette_in_drive* diskette) {
    if (!diskette->serial_chosen)
        diskette->serial = image_new_serial();
    diskette->serial_chosen = true;
    return diskette->serial;
}

// The current image of a set is made when the first file is copied onto
// it: a pass that copies nothing leaves no blank image behind.
bool make_missing_image(const drive_as_set& set, diskette_in_drive* diskette,
                        const std::string& path, drive_error* error) {
    bool made_elsewhere = false;
    std::string why;
    if (!image_create(path, set.format_kb, serial_of_missing(diskette), diskette->label,
                      interrupt_pending, &diskette->opened, &made_elsewhere, &why))
        return drive_fail(error, stopped() ? drive_error_interrupted : drive_error_not_ready, why);
    diskette->missing = false;
    diskette->created = true;
    return true;
}

// A directory drive is held from its first look in a pass to the next
// diskette, as an image is: another run on it, or one copying from it,
// makes it not ready. One that leads elsewhere since (another medium
// mounted there) is looked at afresh, but a copy never goes onto a
// medium that was not measured.
bool hold_directory(diskette_in_drive* diskette, const std::string& path, bool to_copy,
                    drive_error* error) {
    if (is_current_directory(path))
        return drive_fail(error, drive_error_not_ready, "the drive is the current directory itself");
    if (diskette->opened.fd >= 0 && same_file(diskette->opened.fd, path))
        return true;
    if (diskette->opened.fd >= 0) {
        image_release(&diskette->opened);
        if (to_copy)
            return drive_fail(error, drive_error_not_ready,
                              path + " was removed or replaced since it was measured");
    }
    std::string why;
    return directory_claim(path, &diskette->opened, &why) ||
           drive_fail(error, drive_error_not_ready, why);
}

// The medium of the drive, ready for use: an image or device open for
// this diskette; for an image set the current image claimed, or, when it
// is still missing, made for a copy (`to_copy`) and only looked at
// otherwise. False with the error filled otherwise.
bool ready_medium(int drive, bool to_copy, drive_setting** setting, std::string* path,
                  drive_error* error) {
    std::string why;
    *setting = setting_of(drive, &why);
    if (!*setting)
        return drive_fail(error, drive_error_invalid, why);
    drive_setting* s = *setting;
    if (s->as_set.medium == medium_image_set && s->diskette.number < 1)
        select_image(s, 1);
    *path = current_path(s->as_set, s->diskette);
    if (s->as_set.medium == medium_directory)
        return hold_directory(&s->diskette, *path, to_copy, error);
    bool named = s->as_set.medium == medium_image;
    if (s->diskette.opened.fd >= 0 && image_still_named(s->diskette.opened, *path, named))
        return true;
    if (s->diskette.opened.fd >= 0) {
        // Removed or replaced since it was opened: a copy must not go
        // into a file no name leads to, nor onto an image not measured.
        image_release(&s->diskette.opened);
        if (to_copy)
            return drive_fail(error, drive_error_not_ready,
                              *path + " was removed or replaced since it was measured");
        s->diskette.missing = !named;
    }
    if (named) {
        if (!image_open_named(*path, &s->diskette.opened, &why))
            return drive_fail(error, drive_error_not_ready, why);
        return true;
    }
    if (to_copy)
        return make_missing_image(s->as_set, &s->diskette, *path, error);
    // It may have come since it was chosen: another run's, or the user's.
    select_image(s, s->diskette.number);
    *path = current_path(s->as_set, s->diskette);
    return true;
}

}  // namespace


bool drive_configure(int drive, std::string* error) {
    if (!valid_drive(drive)) {
        if (error)
            *error = "there is no drive number " + std::to_string(drive);
        return false;
    }
    image_release(&settings[drive].diskette.opened);
    drive_setting setting{};
    setting.as_set.configured = true;
    setting.as_set.usable = read_setting(drive, &setting.as_set, &setting.as_set.error);
    settings[drive] = setting;
    if (!setting.as_set.usable && error)
        *error = setting.as_set.error;
    return setting.as_set.usable;
}


// An image of the set that is still missing, or that this run made and
// put nothing on, is used again: a pass that copied nothing must not
// leave a blank image behind it at every key.
void drive_next_diskette(int drive) {
    std::string ignored;
    drive_setting* setting = setting_of(drive, &ignored);
    if (!setting)
        return;
    bool unused = setting->diskette.number > 0 && setting->diskette.names_copied.empty() &&
                  (setting->diskette.created || setting->diskette.missing);
    setting->diskette.names_copied.clear();
    setting->diskette.label.clear();
    setting->diskette.last_replaced = replaced_file{};
    if (setting->as_set.medium != medium_image_set) {
        image_release(&setting->diskette.opened);
        return;
    }
    if (!unused) {
        setting->diskette.created = false;
        select_image(setting, setting->diskette.number + 1);
    } else if (setting->diskette.missing) {
        select_image(setting, setting->diskette.number);
    }
}

namespace {

bool missing_image_space(const drive_as_set& set, const diskette_in_drive& diskette,
                         const std::string& path, drive_space_info* space, std::string* error) {
    if (!image_can_be_made(path, error))
        return false;
    drive_format_space(set.format_kb, space);
    // The label it will be made with takes one entry of its root.
    if (!diskette.label.empty() && space->free_root_entries > 0)
        --space->free_root_entries;
    return true;
}

copy_rules rules_of(const drive_as_set& set) {
    return {set.medium == medium_image, only_short_names};
}

}  // namespace

// A missing image of a set is measured as the blank image of the set's
// format that it will be, and not made yet.
bool drive_space(int drive, drive_space_info* space, std::string* error) {
    drive_setting* setting;
    std::string path;
    drive_error failure{drive_error_none, ""};
    if (!ready_medium(drive, false, &setting, &path, &failure)) {
        *error = failure.reason;
        return false;
    }
    if (setting->as_set.medium == medium_directory)
        return directory_space(path, space, error);
    if (setting->diskette.opened.fd < 0)
        return missing_image_space(setting->as_set, setting->diskette, path, space, error);
    return image_space(setting->diskette.opened, path, space, error);
}

bool drive_copy_in(int drive, int source, const char* source_name, const char* name, bool verify,
                   uint64_t* copied_bytes, drive_error* error) {
    drive_setting* setting;
    std::string path;
    *copied_bytes = 0;
    std::string why;
    if (!(setting = setting_of(drive, &why)))
        return drive_fail(error, drive_error_invalid, why);
    // Refused before the medium is readied: a missing image is made only
    // for a file that will be copied onto it.
    if (dos_device_name(name))
        return drive_fail(error, drive_error_bad_name,
                          std::string(name) + " is the name of a DOS device, which no diskette takes");
    std::string capitals = folded_name(name);
    if (copied_this_diskette(setting->diskette, capitals))
        return drive_fail(error, drive_error_name_taken,
                          capitals + " was copied onto this diskette already");
    if (!ready_medium(drive, true, &setting, &path, error))
        return false;
    // An alias is chosen among the names on the medium, so only once it is
    // ready; it is never one of the names this run put there.
    std::string target;
    if (!name_to_store(setting->as_set, setting->diskette, path, name, &target, error))
        return false;
    std::string stored = target;
    replaced_file replaced{};
    bool copied = setting->as_set.medium == medium_directory
                      ? directory_copy_in(path, source, source_name, target.c_str(), verify,
                                          interrupt_pending, copied_bytes, error)
                      : image_copy_in(setting->diskette.opened, path, source, source_name,
                                      target.c_str(), verify, rules_of(setting->as_set),
                                      interrupt_pending, &replaced, copied_bytes, &stored, error);
    setting->diskette.last_replaced = copied ? replaced : replaced_file{};
    if (copied) {
        setting->diskette.names_copied.push_back(capitals);
        setting->diskette.names_copied.push_back(folded_name(target));
        setting->diskette.names_copied.push_back(folded_name(stored));
        setting->diskette.stored_name = stored;
        set_names.insert(folded_name(stored));
    }
    return copied;
}

bool drive_copy_replaced(int drive, std::string* older_name, uint64_t* older_bytes) {
    std::string ignored;
    drive_setting* setting = setting_of(drive, &ignored);
    if (!setting || !setting->diskette.last_replaced.replaced)
        return false;
    *older_name = setting->diskette.last_replaced.name;
    *older_bytes = setting->diskette.last_replaced.bytes;
    return true;
}

std::vector<drive_passed_image> drive_take_refused_images(int drive) {
    std::string ignored;
    drive_setting* setting = setting_of(drive, &ignored);
    std::vector<drive_passed_image> refused;
    if (setting)
        refused.swap(setting->run.refused);
    return refused;
}

void drive_set_short_names(bool short_only) {
    only_short_names = short_only;
}

void drive_set_names_held(const std::vector<std::string>& names) {
    set_names.clear();
    for (const auto& name : names)
        set_names.insert(folded_name(name));
}

std::string drive_stored_name(int drive) {
    return valid_drive(drive) ? settings[drive].diskette.stored_name : std::string();
}

void set_drive_interrupt_check(bool (*pending)()) {
    interrupt_pending = pending;
}

std::string drive_describe(int drive) {
    if (!valid_drive(drive))
        return "drive " + std::to_string(drive);
    return std::string(1, drive_letter_of(drive)) + ": (" + drive_medium_path(drive) + ")";
}

std::string drive_medium_path(int drive) {
    std::string ignored;
    drive_setting* setting = setting_of(drive, &ignored);
    if (setting)
        return current_path(setting->as_set, setting->diskette);
    return valid_drive(drive) ? settings[drive].as_set.text : std::string();
}

drive_medium drive_medium_kind(int drive) {
    std::string ignored;
    drive_setting* setting = setting_of(drive, &ignored);
    return setting ? setting->as_set.medium : medium_image;
}

bool drive_usable(int drive) {
    std::string ignored;
    return setting_of(drive, &ignored) != nullptr;
}

bool drive_format_space(int format_kb, drive_space_info* space) {
    for (const auto& figures : empty_formats) {
        if (figures.format_kb != format_kb)
            continue;
        space->bytes_per_sector = 512;
        space->sectors_per_cluster = figures.sectors_per_cluster;
        space->total_clusters = figures.total_clusters;
        space->available_clusters = figures.total_clusters;
        space->free_root_entries = figures.root_entries;
        space->root_files = 0;
        return true;
    }
    return false;
}

bool drive_empty_space(int drive, drive_space_info* space) {
    std::string ignored;
    drive_setting* setting = setting_of(drive, &ignored);
    return setting && setting->as_set.medium == medium_image_set &&
           drive_format_space(setting->as_set.format_kb, space);
}

int drive_format_kb(int drive) {
    std::string ignored;
    drive_setting* setting = setting_of(drive, &ignored);
    return setting ? setting->as_set.format_kb : 0;
}

bool drive_medium_capacity(int drive, drive_space_info* space, std::string* error) {
    drive_setting* setting = setting_of(drive, error);
    if (!setting)
        return false;
    if (setting->as_set.medium != medium_image) {
        *error = "a directory does not tell the size of an empty diskette";
        return false;
    }
    // Read only: the figures of the boot sector, nothing written.
    return image_empty_space(setting->as_set.path, space, error);
}

std::string drive_setting_text(int drive) {
    return valid_drive(drive) ? settings[drive].as_set.text : std::string();
}

bool drive_passed_images(int drive, std::string* first, std::string* last) {
    std::string ignored;
    drive_setting* setting = setting_of(drive, &ignored);
    if (!setting || setting->run.first_passed == 0)
        return false;
    *first = image_pattern_path(setting->as_set.pattern, setting->run.first_passed);
    *last = image_pattern_path(setting->as_set.pattern, setting->run.last_passed);
    return true;
}

bool drive_refused(int drive, std::string* why) {
    drive_setting* setting = setting_of(drive, why);
    if (!setting)
        return true;
    if (setting->as_set.medium != medium_directory || !is_current_directory(setting->as_set.path))
        return false;
    *why = "the drive is the current directory itself";
    return true;
}

bool drive_changed_by_hand(int drive) {
    std::string ignored;
    drive_setting* setting = setting_of(drive, &ignored);
    if (!setting || setting->as_set.medium == medium_image_set)
        return false;
    if (setting->as_set.medium == medium_directory)
        return true;
    struct stat info;
    return stat(setting->as_set.path.c_str(), &info) == 0 && S_ISBLK(info.st_mode);
}

// A missing image of a set has the serial number it will be made with,
// and no label.
bool drive_volume(int drive, std::string* label, std::string* serial) {
    label->clear();
    serial->clear();
    std::string why;
    drive_setting* setting = setting_of(drive, &why);
    if (!setting)
        return false;
    if (setting->as_set.medium == medium_directory)
        return true;
    std::string path = current_path(setting->as_set, setting->diskette);
    if (setting->diskette.opened.fd >= 0)
        return image_volume(setting->diskette.opened, path, label, serial, &why);
    if (setting->as_set.medium == medium_image_set && setting->diskette.missing) {
        // ... and the label it will be made with.
        *serial = fat_serial_text(serial_of_missing(&setting->diskette));
        *label = setting->diskette.label;
        return true;
    }
    return medium_volume(path, label, serial, &why);
}

void drive_take_filled_images(int drive, bool take) {
    std::string ignored;
    drive_setting* setting = setting_of(drive, &ignored);
    if (setting)
        setting->run.take_filled = take;
}

namespace {

// The medium as it is, never made: an image of the set that is not there
// yet holds nothing (`missing`). False for a drive that cannot be used and
// for the current directory, which is no diskette.
struct existing {
    drive_setting* setting = nullptr;
    std::string path;
    bool missing = false;
};

bool existing_medium(int drive, existing* medium, std::string* error) {
    drive_error failure{drive_error_none, ""};
    if (!ready_medium(drive, false, &medium->setting, &medium->path, &failure)) {
        *error = failure.reason;
        return false;
    }
    medium->missing = medium->setting->as_set.medium != medium_directory &&
                      medium->setting->diskette.opened.fd < 0;
    return true;
}

bool kept_medium(const std::vector<file_identity>& keep, int fd) {
    struct stat info;
    if (fstat(fd, &info) != 0)
        return false;
    for (const auto& one : keep)
        if (one.device == info.st_dev && one.inode == info.st_ino)
            return true;
    return false;
}

// An image file that another name leads to as well is that name's file
// too: deleting what it holds would empty someone's image elsewhere.
bool linked_elsewhere(int fd, const std::string& path, std::string* why) {
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink <= 1)
        return false;
    *why = path + " has " + std::to_string(info.st_nlink) + " links: nothing is deleted";
    return true;
}

bool refused_on(const existing& medium, const std::vector<file_identity>& keep, std::string* why) {
    if (medium.setting->as_set.medium == medium_directory)
        return directory_delete_refused(medium.path, keep, why);
    if (kept_medium(keep, medium.setting->diskette.opened.fd)) {
        *why = medium.path + " is a file to copy: nothing on it is deleted";
        return true;
    }
    return linked_elsewhere(medium.setting->diskette.opened.fd, medium.path, why);
}

}  // namespace

bool drive_contents_of(int drive, drive_contents* contents, std::string* error) {
    existing medium;
    *contents = drive_contents{0, 0};
    if (!existing_medium(drive, &medium, error))
        return false;
    if (medium.missing)
        return true;
    return medium.setting->as_set.medium == medium_directory
               ? directory_contents(medium.path, contents, error)
               : image_contents(medium.setting->diskette.opened, medium.path, contents, error);
}

bool drive_names_held(int drive, std::vector<std::string>* names, std::string* error) {
    existing medium;
    names->clear();
    if (!existing_medium(drive, &medium, error))
        return false;
    if (medium.missing)
        return true;
    drive_error failure{drive_error_none, ""};
    const drive_setting& setting = *medium.setting;
    if (names_on_medium(setting.as_set, setting.diskette, medium.path, names, &failure))
        return true;
    *error = failure.reason;
    return false;
}

bool drive_delete_files(int drive, const std::vector<file_identity>& keep, std::string* error) {
    existing medium;
    if (!existing_medium(drive, &medium, error))
        return false;
    if (medium.missing)
        return true;
    // The directory looks at what it keeps as it deletes.
    if (medium.setting->as_set.medium == medium_directory)
        return directory_delete_files(medium.path, keep, error);
    if (refused_on(medium, keep, error))
        return false;
    return image_delete_all(medium.setting->diskette.opened, medium.path, interrupt_pending, error);
}

bool drive_delete_refused(int drive, const std::vector<file_identity>& keep, std::string* why) {
    existing medium;
    if (!existing_medium(drive, &medium, why))
        return true;
    return !medium.missing && refused_on(medium, keep, why);
}

std::string drive_resolved_directory(int drive) {
    if (drive_medium_kind(drive) != medium_directory)
        return "";
    std::string path = drive_medium_path(drive);
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string directory = resolved;
    std::free(resolved);
    return directory;
}

bool drive_takes_label(int drive) {
    return drive_medium_kind(drive) != medium_directory;
}

bool drive_write_label(int drive, const std::string& label, std::string* error) {
    existing medium;
    if (!existing_medium(drive, &medium, error))
        return false;
    if (medium.setting->as_set.medium == medium_directory) {
        *error = medium.path + " is a directory, which takes no volume label";
        return false;
    }
    // An image of the set yet to be made gets it when it is formatted.
    if (!medium.missing && !image_write_label(medium.setting->diskette.opened, medium.path, label,
                                              interrupt_pending, error))
        return false;
    medium.setting->diskette.label = label;
    return true;
}

std::string drive_label_written(int drive) {
    std::string ignored;
    drive_setting* setting = setting_of(drive, &ignored);
    return setting ? setting->diskette.label : std::string();
}

bool drive_read_back(int drive, int source, const char* source_name, const char* name,
                     drive_error* error) {
    existing medium;
    std::string why;
    if (!existing_medium(drive, &medium, &why))
        return drive_fail(error, drive_error_not_ready, why);
    if (medium.missing)
        return drive_fail(error, drive_error_not_ready, medium.path + " is not there");
    return medium.setting->as_set.medium == medium_directory
               ? directory_read_back(medium.path, source, source_name, name, interrupt_pending,
                                     error)
               : image_read_back(medium.setting->diskette.opened, medium.path, source,
                                 source_name, name, interrupt_pending, error);
}

bool path_identity(const std::string& path, file_identity* id) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    *id = {static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
    return true;
}

namespace {

// Whether `stem` is the last part of the name of an image of the set.
bool names_an_image_of(const image_pattern& pattern, const std::string& stem) {
    std::string start = pattern.prefix.substr(pattern.prefix.rfind('/') + 1);
    const std::string& end = pattern.suffix;
    if (!pattern.has_field || end.find('/') != std::string::npos ||
        stem.size() <= start.size() + end.size() || stem.compare(0, start.size(), start) != 0 ||
        stem.compare(stem.size() - end.size(), end.size(), end) != 0)
        return false;
    std::string number = stem.substr(start.size(), stem.size() - start.size() - end.size());
    size_t digits = number.find_first_not_of(' ');
    return digits != std::string::npos &&
           number.find_first_not_of("0123456789", digits) == std::string::npos;
}

}  // namespace

bool drive_temporary_name(const std::string& name) {
    if (directory_temporary_name(name))
        return true;
    constexpr size_t mark = 7;  // "." and six letters or digits
    if (name.size() <= mark)
        return false;
    std::string stem = name.substr(0, name.size() - mark);
    for (int drive = 1; drive <= drive_count; ++drive) {
        std::string ignored;
        drive_setting* setting = setting_of(drive, &ignored);
        if (setting && setting->as_set.medium == medium_image_set &&
            names_an_image_of(setting->as_set.pattern, stem) && image_temporary_name(name, stem))
            return true;
    }
    return false;
}
