#include "driver/copy_step.h"

#include <cstdio>
#include <cstring>

#include "platform/command.h"
#include "platform/terminal.h"
#include "platform/text_file.h"

namespace {

constexpr int command_string_size = 64;
const char log_name[] = "velmora.out";
const char separator[] = "\r\n************************\r\n";

void append(char* command_string, const char* piece) {
    std::strncat(command_string, piece, command_string_size - 1 - std::strlen(command_string));
}

std::string log_line(const FILE_INFO* file) {
    char size[16];
    std::snprintf(size, sizeof size, "%ld", static_cast<long>(file->filesize));
    return std::string(file->filename) + " - " + size + "\r\n";
}

// The log is optional to the copy: a log that fails is reported once and
// closed, and the copies go on without it.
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
        file = text_append_open(log_name, &why);
        if (!file)
            *error = why;
        else
            write(separator);
    }
    void write(const std::string& text) {
        std::string why;
        if (file && !text_write(file, text, &why))
            fail(why);
    }
    void close() {
        std::string why;
        if (file && !text_close(file, &why) && error->empty())
            *error = why;
        file = nullptr;
    }
};

void note_failure(copy_outcome* outcome, const FILE_INFO* file, const command_result& result) {
    if (outcome->failed++ == 0) {
        std::strcpy(outcome->first_failed, file->filename);
        outcome->first_reason = result.reason;
    }
}

}  // namespace

void build_copy_command(char* command_string, const FILE_INFO* file, const char* drive_char,
                        int16 verify) {
    command_string[0] = '\0';
    append(command_string, "copy ");
    append(command_string, file->filename);
    append(command_string, " ");
    append(command_string, drive_char);
    append(command_string, ": ");
    if (verify != 0)
        append(command_string, "/V ");
    append(command_string, "> velmora.bb ");
}

void copy_step(int16* copy_list, int16* file_index, FILE_INFO* filelist, const char* drive_char,
               int16* misc_data, copy_outcome* outcome) {
    char command_string[command_string_size];
    bool tracking = misc_data[track_option] == 1;
    tracking_log log{nullptr, &outcome->log_error};
    if (tracking)
        log.open();

    for (int k = 1; k <= copy_list[0]; ++k) {
        // A signal that came between two files, or that broke a copy in a
        // way the copy did not see as an interruption, stops the rest.
        if (termination_signal_pending()) {
            outcome->interrupted = true;
            break;
        }
        const FILE_INFO* file = &filelist[file_index[copy_list[k]]];
        build_copy_command(command_string, file, drive_char, misc_data[verify_option]);
        command_result result;
        outcome->copied[k] = run_command(command_string, &result);
        if (!result.redirect_error.empty() && outcome->scratch_error.empty())
            outcome->scratch_error = result.redirect_error;
        if (result.failure == command_interrupted) {
            outcome->interrupted = true;
            break;
        }
        if (!outcome->copied[k])
            note_failure(outcome, file, result);
        else if (tracking)
            log.write(log_line(file));
    }
    log.close();
}

void final_erase() {
    char command_string[command_string_size] = "erase velmora.bb";
    command_result ignored;
    run_command(command_string, &ignored);
}
