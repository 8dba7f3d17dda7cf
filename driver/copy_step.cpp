#include "driver/copy_step.h"

#include <cstring>

#include "driver/catalogue.h"
#include "driver/copy_log.h"
#include "driver/file_names.h"
#include "driver/filelist.h"
#include "driver/own_files.h"
#include "fitting/func.h"
#include "platform/interpreter/command.h"
#include "platform/interpreter/source_erase.h"
#include "platform/dos/text_file.h"
#include "platform/terminal/terminal.h"

namespace {

void append(char* command_string, const char* piece) {
    std::strncat(command_string, piece, command_string_size - 1 - std::strlen(command_string));
}

// The log is optional to the copy: a log that fails is reported once and
// closed, and the copies go on without it; the run's status tells of it.
struct tracking_log {
    text_file* file = nullptr;
    std::string* error;

    void fail(const std::string& why) {
        if (error->empty())
            *error = why;
        std::string ignored;
        text_close(file, &ignored);
        file = nullptr;
    }
    void open() {
        std::string why;
        file = text_append_open(log_file_name, &why);
        if (!file)
            *error = why;
        else
            write(log_separator);
    }
    void open_catalogue() {
        std::string why;
        file = catalogue_open(&why);
        if (!file)
            *error = why;
    }
    void write(const std::string& text) {
        std::string why;
        if (file && !text_append_lines(file, text, &why))
            fail(why);
    }
    void close() {
        std::string why;
        if (file && !text_close(file, &why) && error->empty())
            *error = why;
        file = nullptr;
    }
};

// `moved`: the source is to be erased once this line is written.
std::string catalogue_entry(const catalogue_diskette& diskette, const FILE_INFO* file,
                            const FILE_ORIGIN* origin, const command_result& result, bool moved,
                            bool short_only) {
    catalogue_line line =
        catalogue_copied_line(diskette, file, origin, result.stored_name, short_only);
    line.size = static_cast<long long>(result.copied_bytes);
    line.mtime = utc_time(result.source_mtime_seconds, result.source_mtime_nanoseconds, true);
    line.sha256 = result.sha256;
    line.moved = moved;
    return catalogue_text(line);
}

void note_failure(copy_outcome* outcome, int k, const command_result& result) {
    bool of_the_file = command_failure_of_the_file(result.failure);
    outcome->result[k] = of_the_file ? copy_file_failed : copy_diskette_failed;
    std::string words = result.message.substr(0, result.message.find('\r'));
    outcome->message[k] = words;
    outcome->reason[k] = result.reason.empty() || result.reason == words
                             ? words
                             : words + " (" + result.reason + ")";
    if (outcome->failed++ == 0)
        outcome->first_failed = k;
    if (of_the_file)
        ++outcome->file_failures;
}

listed_source listed_of(const FILE_INFO* file, const FILE_ORIGIN* origin) {
    return {origin->device, origin->inode, file->filesize, origin->mtime_seconds,
            origin->mtime_nanoseconds, origin->ctime_seconds, origin->ctime_nanoseconds};
}

// The source of a copy that is safe on the diskette goes, with E on: the
// copy read back equal and the source still the listed file, then its log
// line written, and only then the unlink.
struct erasure {
    bool erasing;
    int drive;
    bool verified;  // the copy was read back as it was written

    // `stored`: the copy's name on the diskette, an alias for a long name
    // on a FAT medium.
    bool may_go(const FILE_INFO* file, const FILE_ORIGIN* origin, const std::string& stored,
                std::string* why) const {
        if (erasing && origin->own_file) {
            *why = own_file_kept;
            return false;
        }
        return erasing && source_may_go(listed_name(*file, *origin), listed_of(file, origin),
                                        drive, stored.c_str(), !verified, why);
    }
    // `logged`, `catalogued`: its lines in the log and the catalogue were
    // written; a source goes only with both, and the one not written is
    // named.
    void finish(copy_outcome* outcome, int k, const FILE_INFO* file, const FILE_ORIGIN* origin,
                bool may_go, bool logged, bool catalogued, std::string why) const {
        if (!erasing)
            return;
        if (may_go && !logged)
            why = std::string("its line in ") + log_file_name + " could not be written";
        else if (may_go && !catalogued)
            why = std::string("its line in ") + catalogue_file_name + " could not be written";
        bool moved = may_go && logged && catalogued &&
                     erase_source(listed_name(*file, *origin), listed_of(file, origin), &why);
        outcome->moved[k] = moved;
        if (!moved)
            outcome->kept[k] = why;
    }
};

// What is written of each copy that succeeded: its lines in the log and
// the catalogue, and then, with E on, the erasure of its source.
struct copy_records {
    tracking_log log;
    tracking_log catalogue;
    erasure erase;
    bool tracking;
    const catalogue_diskette* diskette;  // null: no catalogue lines
    bool short_only;  // long names go on under their aliases alone
};

void record_copy(copy_records* records, copy_outcome* outcome, int k, const FILE_INFO* file,
                 const FILE_ORIGIN* origin, const command_result& result) {
    outcome->result[k] = copy_done;
    outcome->stored[k] = result.stored_name;
    if (result.replaced)
        outcome->replaced.push_back(own_name(*file, *origin) + " replaced an older " +
                                    result.replaced_name + " of " +
                                    std::to_string(result.replaced_bytes) + " bytes");
    std::string kept_why;
    bool may_go = records->erase.may_go(file, origin, result.stored_name, &kept_why);
    bool aliased = records->short_only && origin->long_name[0] != '\0';
    bool tracking = records->tracking;
    if (tracking)
        records->log.write(log_line(own_name(*file, *origin), aliased ? result.stored_name : "",
                                    result.copied_bytes));
    bool logged = !tracking || records->log.file;
    if (tracking && records->diskette)
        records->catalogue.write(catalogue_entry(*records->diskette, file, origin, result,
                                                 may_go && logged, records->short_only));
    bool catalogued = !tracking || !records->diskette || records->catalogue.file;
    records->erase.finish(outcome, k, file, origin, may_go, logged, catalogued, kept_why);
}

}  // namespace

void build_copy_command(char* command_string, const FILE_INFO* file, const FILE_ORIGIN* origin,
                        const char* drive_char, int16 verify) {
    command_string[0] = '\0';
    append(command_string, "copy ");
    std::string name = own_name(*file, *origin);
    if (origin->directory[0] != '\0')
        name = std::string(origin->directory) + "/" + name;
    // A blank would end the name for the interpreter, as it did for the
    // DOS of long names; a quote is no character of a name a diskette takes.
    if (name.find(' ') != std::string::npos)
        name = "\"" + name + "\"";
    append(command_string, name.c_str());
    append(command_string, " ");
    append(command_string, drive_char);
    append(command_string, ": ");
    if (verify != 0)
        append(command_string, "/V ");
    append(command_string, "> velmora.bb ");
}

void copy_step(int16* copy_list, int16* file_index, FILE_INFO* filelist,
               FILE_ORIGIN* file_origin, const char* drive_char, int16* misc_data,
               copy_outcome* outcome, const copy_progress* progress,
               const catalogue_diskette* diskette) {
    char command_string[command_string_size];
    bool tracking = misc_data[track_option] == 1;
    copy_records records{{nullptr, &outcome->log_error},
                         {nullptr, &outcome->catalogue_error},
                         {misc_data[erase_option] == 1, drive_number_of(drive_char[0]),
                          misc_data[verify_option] != 0},
                         tracking,
                         diskette,
                         misc_data[short_names] != 0};
    if (tracking)
        records.log.open();
    if (tracking && diskette && copy_list[0] > 0)
        records.catalogue.open_catalogue();

    for (int k = 1; k <= copy_list[0]; ++k) {
        // A signal that came between two files, or that broke a copy in a
        // way the copy did not see as an interruption, stops the rest.
        if (termination_signal_pending()) {
            outcome->interrupted = true;
            break;
        }
        if (progress)
            progress->show(progress->context, k);
        int16 entry = file_index[copy_list[k]];
        FILE_INFO* file = &filelist[entry];
        FILE_ORIGIN* origin = &file_origin[entry];
        // This run's own writes to its own files are no change of them.
        if (origin->own_file)
            relist_file(file, origin, misc_data[unit_bytes], misc_data[short_names] != 0);
        build_copy_command(command_string, file, origin, drive_char, misc_data[verify_option]);
        command_source listed{origin->device, origin->inode, file->filesize,
                              records.catalogue.file != nullptr};
        command_result result;
        bool copied = run_command(command_string, &listed, &result);
        if (!result.redirect_error.empty() && outcome->scratch_error.empty())
            outcome->scratch_error = result.redirect_error;
        if (result.failure == command_interrupted) {
            outcome->interrupted = true;
            break;
        }
        if (copied)
            record_copy(&records, outcome, k, file, origin, result);
        else
            note_failure(outcome, k, result);
    }
    records.log.close();
    records.catalogue.close();
    if (progress)
        progress->show(progress->context, 0);
}

void final_erase() {
    char command_string[command_string_size] = "erase velmora.bb";
    command_result ignored;
    run_command(command_string, &ignored);
}
