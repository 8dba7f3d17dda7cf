// What the copy window tells the user on its two free rows, where the
// copy's own display has no word for it: a diskette that is not ready,
// files that could not be copied, files passed over, a log that failed.
// The Floppy Request repeats it on its own two free rows, where the user
// decides, so every line fits those: the DOS words for what happened and
// the file's name, then what happens next. The whole of why, paths and the
// system's words, goes to the report at the end of the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "driver/copy_step.h"
#include "driver/filelist.h"

// The Floppy Request window's rows hold 45 characters of a notice line.
constexpr size_t notice_short_width = 45;

// Where several notices apply to one pass, the weightier one is shown: the
// one that asks something of the user first.
enum notice_weight {
    weight_passed_over,
    weight_grouped,
    weight_left_out,
    weight_work_file,
    weight_failed_copies,
    weight_not_ready,
    weight_asks_the_user,
    weight_warning,  // something will be deleted: nothing hides it
};

struct copy_notice {
    std::string line1;
    std::string line2;
    notice_weight weight;
    bool empty() const { return line1.empty(); }
};

// Whether `next` takes the place of the notice `shown`: only one of at
// least its weight does, so the one that asks something of the user is
// never hidden by another, and of two alike the newer is told.
bool notice_gives_way(const copy_notice& shown, const copy_notice& next);

// `usable`: the drive's setting can be used, and the diskette is at fault.
// `why` is the reason alone, `medium` the path of the drive's medium.
copy_notice notice_not_ready(char drive, bool usable, const std::string& why,
                             const std::string& medium);
copy_notice notice_failed_copies(const copy_outcome& outcome, const char* first_name);
copy_notice notice_log_failed(const std::string& why);
copy_notice notice_catalogue_failed(const std::string& why);
copy_notice notice_scratch_failed(const std::string& why);
// Every matching file that will not be copied, known before the first
// diskette, whatever the reason: those the list passed over, the DOS
// device names and the files larger than an empty diskette of the
// drive's format. Told at the first Floppy Request.
copy_notice notice_left_out(const list_report& report, int32 device_names, int32 too_large);
// The files left out so far, for the copy window's second notice row
// while its counts stand; empty when there are none.
std::string notice_dropped_so_far(int32 dropped);
copy_notice notice_nothing_fits(int files_left);
// The images of the set that hold files already, from the first to the
// last passed over, and the image this run starts at.
copy_notice notice_images_passed(const std::string& first, const std::string& last,
                                 const std::string& start);
// The diskette took nothing, though some of the files left would fit an
// empty one.
copy_notice notice_nothing_copied(int free_clusters);
// No file matches the specs: the one pass copies nothing.
copy_notice notice_no_match();
// Copies that replaced a file of their name on the diskette, as the copy
// step words them ("A.ZIP replaced an older A.ZIP of 7000 bytes").
copy_notice notice_replaced(const std::vector<std::string>& replaced);
// Images of the set passed over for a reason of their own (a link, a
// FIFO, another run filling it): the first of them and why, how many,
// and the image the pass takes.
copy_notice notice_images_refused(const std::string& first, const std::string& why, int count,
                                  const std::string& next);
// "Delete files on diskette": before the key, that the files of the
// diskette in the drive will be deleted (of the `directory` a directory
// drive leads to, named as the system resolves it: a ".." or a wrong
// $HOME in the setting can lead anywhere; empty for any other drive);
// once it is read, what it holds (`medium` the image or device), or the
// files of the directory; and why they could not be deleted. A path too
// long for its row is told by its end.
copy_notice notice_delete_warning(char drive, const std::string& directory);
// "Erase files after copy", at the first Floppy Request: "Sources will be
// erased once their copies are read back.", over both rows.
copy_notice notice_erase_warning();
copy_notice notice_diskette_holds(char drive, uint64_t files, uint64_t directories,
                                  const std::string& medium);
copy_notice notice_directory_holds(const std::string& directory, uint64_t files);
copy_notice notice_not_deleted(const std::string& why, const std::string& medium);
// D and the catalogue: the images of the set passed over because they
// hold files velmora.cat lists, from the first to the last, and the image
// the run starts at; and a diskette not cleared for that reason, with how
// many of its files the catalogue lists (`medium` as above).
copy_notice notice_catalogued_passed(const std::string& first, const std::string& last,
                                     const std::string& start);
copy_notice notice_catalogued_kept(char drive, int listed, const std::string& medium);
// "Label diskettes" where the drive is a directory, and a label that could
// not be written.
copy_notice notice_no_label(char drive);
copy_notice notice_label_failed(const std::string& why, const std::string& medium);
// The files grouped before the copy onto `diskettes` empty diskettes, no
// grouping needing fewer than `lower_bound`.
// `stopped`: how a grouping ended early ("stopped after 2 s"), "" when
// it ended by itself; told only when the count is not proven the fewest.
copy_notice notice_grouped(int diskettes, int lower_bound, const std::string& stopped);
// While the files are grouped: how many, and the best count so far.
copy_notice notice_grouping(int files, int bins, int lower_bound);
