#include "defaults/defrd.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/console.h"
#include "platform/token_file.h"

namespace {

constexpr int token_max = 29;  // input_string holds 29 characters and a NUL
constexpr int spec_max = 12;

const char token_drive[] = "DRIVE";
const char token_filespec[] = "FILESPEC";
const char token_delete[] = "DELETE";
const char token_erase[] = "ERASE";
const char token_label[] = "LABEL";
const char token_track[] = "TRACK";
const char token_verify[] = "VERIFY";
const char token_volume[] = "VOLUME";
const char token_off[] = "OFF";

struct option_keyword {
    const char* keyword;
    int slot;
};

const option_keyword option_keywords[] = {
    {token_delete, delete_option}, {token_erase, erase_option},   {token_label, label_option},
    {token_track, track_option},   {token_verify, verify_option},
};

// What a reading works on: the slots and entries it may change, written
// back only when the whole file could be read.
struct reading {
    token_file* default_file;
    int16 misc_data[misc_slot_count];
    file_spec_entry file_spec[file_spec_count_max];
    int file_spec_count;
    bool failed;
    std::string error;
};

void report_invalid(const std::string& token) {
    std::string message = "invalid option detected " + token;
    con_message(message.c_str());
}

bool same_word(const std::string& token, const char* word) {
    return strcasecmp(token.c_str(), word) == 0;
}

bool fits_input_string(const std::string& token) {
    return token.size() <= token_max && token.find('\0') == std::string::npos;
}

// Reads the next token into `token`; false at the end of the file or on a
// read error (then `failed` is set).
bool next_token(reading* r, std::string* token) {
    token_result result = token_next(r->default_file, token, &r->error);
    if (result == token_error)
        r->failed = true;
    return result == token_read_ok;
}

// A keyword's value: the next token, whatever it holds. A keyword with no
// token after it, or a value too long for input_string, is reported and
// changes nothing.
bool read_value(reading* r, const std::string& keyword, std::string* value) {
    if (!next_token(r, value)) {
        if (!r->failed)
            report_invalid(keyword);
        return false;
    }
    if (!fits_input_string(*value)) {
        report_invalid(*value);
        return false;
    }
    return true;
}

void read_filespec(reading* r, const std::string& keyword) {
    std::string value;
    if (!read_value(r, keyword, &value))
        return;
    if (value.size() > spec_max || r->file_spec_count >= file_spec_count_max) {
        report_invalid(value);
        return;
    }
    std::memset(r->file_spec[r->file_spec_count], 0, file_spec_size);
    std::memcpy(r->file_spec[r->file_spec_count], value.data(), value.size());
    r->file_spec_count += 1;
}

void read_drive(reading* r, const std::string& keyword) {
    std::string value;
    if (!read_value(r, keyword, &value))
        return;
    r->misc_data[drive_letter] = static_cast<unsigned char>(value[0]) & 0xDF;
    r->misc_data[drive_given] = 1;
}

void read_option(reading* r, const std::string& keyword, int slot) {
    std::string value;
    if (!read_value(r, keyword, &value))
        return;
    r->misc_data[slot] = same_word(value, token_off) ? 0 : 1;
}

bool is_comment(const std::string& token) {
    return token[0] == '/' || token[0] == '*';
}

void read_token(reading* r, const std::string& token) {
    if (!fits_input_string(token)) {
        report_invalid(token);
        return;
    }
    if (same_word(token, token_filespec))
        return read_filespec(r, token);
    if (same_word(token, token_drive))
        return read_drive(r, token);
    for (const auto& option : option_keywords)
        if (same_word(token, option.keyword))
            return read_option(r, token, option.slot);
    if (same_word(token, token_volume)) {
        std::string dropped;
        read_value(r, token, &dropped);
        return;
    }
    if (!is_comment(token))
        report_invalid(token);
}

void report_unreadable(const std::string& error) {
    std::string message = "velmora: cannot read velmora.def: " + error;
    con_error(message.c_str());
}

}  // namespace

void default_file_read(int16* misc_data, file_spec_entry* file_spec) {
    reading r{};
    std::memcpy(r.misc_data, misc_data, sizeof r.misc_data);
    std::memcpy(r.file_spec, file_spec, sizeof r.file_spec);

    bool missing = false;
    r.default_file = token_open("velmora.def", &missing, &r.error);
    if (!r.default_file) {
        if (!missing)
            report_unreadable(r.error);
        return;
    }
    std::string token;
    while (next_token(&r, &token))
        read_token(&r, token);
    token_close(r.default_file);

    if (r.failed) {
        report_unreadable(r.error);
        return;
    }
    std::memcpy(misc_data, r.misc_data, sizeof r.misc_data);
    std::memcpy(file_spec, r.file_spec, sizeof r.file_spec);
}
