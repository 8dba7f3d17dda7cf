#include "defaults/defrd.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/token_file.h"
#include "platform/dos/visible_text.h"
#include "platform/terminal/console.h"

namespace {

constexpr int token_max = 29;  // input_string holds 29 characters and a NUL
static_assert(token_max < volume_name_size, "a VOLUME value fits its buffer");
constexpr int spec_max = 12;
// Far more than any set of keywords takes; the bound keeps a file that came
// with someone else's directory from holding up or flooding the start.
constexpr size_t file_max = 64 * 1024;
const char cut_mark[] = "...";

const char token_drive[] = "DRIVE";
const char token_filespec[] = "FILESPEC";
const char token_delete[] = "DELETE";
const char token_erase[] = "ERASE";
const char token_label[] = "LABEL";
const char token_track[] = "TRACK";
const char token_verify[] = "VERIFY";
const char token_volume[] = "VOLUME";
const char token_off[] = "OFF";
const char token_on[] = "ON";

struct option_keyword {
    const char* keyword;
    int slot;
    // The options that destroy files take ON or OFF alone: a stored "0"
    // or "no" meant off to whoever wrote it and must never switch them on.
    bool strict;
};

const option_keyword option_keywords[] = {
    {token_delete, delete_option, true}, {token_erase, erase_option, true},
    {token_label, label_option, false},  {token_track, track_option, false},
    {token_verify, verify_option, false},
};

// A token as read: at most token_max bytes of it, and whether it went on.
struct word {
    std::string text;
    bool cut;
};

// What a reading works on: the slots and entries it may change, written
// back only when the whole file could be read.
struct reading {
    token_file* default_file;
    int16 misc_data[misc_slot_count];
    file_spec_entry file_spec[file_spec_count_max];
    int file_spec_count;
    std::string volume;
    bool volume_given;
    bool failed;
    std::string error;
    bool lines;  // each message a line of its own on standard error, with its reason
    // The keyword whose value the token before was: a word after it that
    // is no keyword was most likely meant as more of that value.
    std::string value_of;
};

// The word as the terminal may show it: its bytes made visible, and a mark
// where it was cut.
std::string shown(const word& token) {
    return visible_text(token.text) + (token.cut ? cut_mark : "");
}

// Before the screen, the messages run on in one line; where no screen
// follows (a plan, a run without one), each is a line of standard error
// that says what is wrong with the word.
void report_invalid(reading* r, const word& token, const std::string& reason) {
    if (!r->lines) {
        con_message(("invalid option detected " + shown(token)).c_str());
        return;
    }
    con_error(("velmora: velmora.def: " + shown(token) + ": " + reason).c_str());
}

// A keyword's wrong value: on its own before the screen, with its
// keyword where the reason is told.
void report_value(reading* r, const word& keyword, const word& value,
                  const std::string& reason) {
    report_invalid(r, r->lines ? word{keyword.text + " " + value.text, value.cut} : value, reason);
}

std::string too_long(size_t characters) {
    return "longer than " + std::to_string(characters) + " characters";
}

char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whole-token comparison with a keyword written in capitals, ignoring the
// case of ASCII letters only: a NUL in the token is a byte of it, not its
// end, and the locale has no say.
bool same_word(const word& token, const char* keyword) {
    if (token.cut || token.text.size() != std::strlen(keyword))
        return false;
    for (size_t i = 0; i < token.text.size(); ++i)
        if (ascii_upper(token.text[i]) != keyword[i])
            return false;
    return true;
}

// Reads the next token into `token`; false at the end of the file or on a
// read error (then `failed` is set).
bool next_token(reading* r, word* token) {
    token_result result = token_next(r->default_file, &token->text, &token->cut, &r->error);
    if (result == token_error)
        r->failed = true;
    return result == token_read_ok;
}

// A keyword's value: the next token, whatever it holds. A keyword with no
// token after it, or a value too long for input_string, is reported and
// changes nothing.
bool read_value(reading* r, const word& keyword, word* value) {
    if (!next_token(r, value)) {
        if (!r->failed)
            report_invalid(r, keyword, "no value follows it");
        return false;
    }
    if (value->cut) {
        report_value(r, keyword, *value, too_long(token_max));
        return false;
    }
    r->value_of = keyword.text;
    return true;
}

// A spec is kept as a C string, so one holding a NUL could only be kept
// cut short, as a spec the user did not write; it is reported instead.
bool fits_spec(const std::string& value) {
    return value.size() <= spec_max && value.find('\0') == std::string::npos;
}

void read_filespec(reading* r, const word& keyword) {
    word value;
    if (!read_value(r, keyword, &value))
        return;
    if (!fits_spec(value.text) || r->file_spec_count >= file_spec_count_max) {
        std::string why = value.text.size() > spec_max ? too_long(spec_max)
                          : value.text.find('\0') != std::string::npos
                              ? "it holds a NUL"
                              : "the eight specs are taken";
        report_value(r, keyword, value, why);
        return;
    }
    std::memset(r->file_spec[r->file_spec_count], 0, file_spec_size);
    std::memcpy(r->file_spec[r->file_spec_count], value.text.data(), value.text.size());
    r->file_spec_count += 1;
}

// The value's first character names the drive, so "B:", "a:\" and
// "bravo" all do, as stored files write them. Only A and B are drives:
// any other first character would send every copy to a drive that does
// not exist. It is reported, and the Drive Spec prompt then asks.
void read_drive(reading* r, const word& keyword) {
    word value;
    if (!read_value(r, keyword, &value))
        return;
    int letter = static_cast<unsigned char>(value.text[0]) & 0xDF;
    if (letter != 'A' && letter != 'B') {
        if (r->lines) {
            report_value(r, keyword, value, "no drive: a or b names one");
            return;
        }
        std::string message = "invalid drive detected " + visible_text(value.text);
        con_message(message.c_str());
        return;
    }
    r->misc_data[drive_letter] = static_cast<int16>(letter);
    r->misc_data[drive_given] = 1;
}

void read_option(reading* r, const word& keyword, int slot) {
    word value;
    if (!read_value(r, keyword, &value))
        return;
    r->misc_data[slot] = same_word(value, token_off) ? 0 : 1;
}

// ON or OFF in any case; anything else is reported with its keyword and
// leaves the option off, whatever an earlier line said.
void read_strict_option(reading* r, const word& keyword, int slot) {
    word value;
    bool read = read_value(r, keyword, &value);
    if (read && (same_word(value, token_on) || same_word(value, token_off))) {
        r->misc_data[slot] = same_word(value, token_on) ? 1 : 0;
        return;
    }
    r->misc_data[slot] = 0;
    if (read)
        report_invalid(r, {keyword.text + " " + value.text, false},
                       "it takes ON or OFF alone, and stays off");
}

// The label's name for "Label diskettes"; one holding a NUL could only be
// kept cut short, so it is reported instead.
void read_volume(reading* r, const word& keyword) {
    word value;
    if (!read_value(r, keyword, &value))
        return;
    if (value.text.find('\0') != std::string::npos) {
        report_value(r, keyword, value, "it holds a NUL");
        return;
    }
    r->volume = value.text;
    r->volume_given = true;
}

bool is_comment(const word& token) {
    return token.text[0] == '/' || token.text[0] == '*';
}

void read_token(reading* r, const word& token) {
    // No keyword is that long, and neither is a comment that input_string
    // could hold.
    std::string value_of;
    value_of.swap(r->value_of);
    if (token.cut) {
        report_invalid(r, token, too_long(token_max) + ", which no keyword is");
        return;
    }
    if (same_word(token, token_filespec))
        return read_filespec(r, token);
    if (same_word(token, token_drive))
        return read_drive(r, token);
    for (const auto& option : option_keywords)
        if (same_word(token, option.keyword))
            return option.strict ? read_strict_option(r, token, option.slot)
                                 : read_option(r, token, option.slot);
    if (same_word(token, token_volume))
        return read_volume(r, token);
    if (is_comment(token))
        return;
    if (r->lines && !value_of.empty())
        con_error(("velmora: velmora.def: " + visible_text(value_of) + " takes one word: " +
                   shown(token) + " is not a keyword")
                      .c_str());
    else
        report_invalid(r, token, "not a keyword");
}

void report_unreadable(const std::string& error) {
    std::string message = "velmora: cannot read velmora.def: " + visible_text(error);
    con_error(message.c_str());
}

void report_rest_ignored() {
    std::string message = "velmora: velmora.def is longer than " + std::to_string(file_max) +
                          " bytes; the rest of it is ignored";
    con_error(message.c_str());
}

}  // namespace

void default_file_read(int16* misc_data, file_spec_entry* file_spec, char* volume_name,
                       bool message_lines) {
    reading r{};
    r.lines = message_lines;
    std::memcpy(r.misc_data, misc_data, sizeof r.misc_data);
    std::memcpy(r.file_spec, file_spec, sizeof r.file_spec);

    bool missing = false;
    r.default_file = token_open("velmora.def", {file_max, token_max}, &missing, &r.error);
    if (!r.default_file) {
        if (!missing)
            report_unreadable(r.error);
        return;
    }
    word token;
    while (next_token(&r, &token))
        read_token(&r, token);
    bool rest_ignored = token_rest_ignored(r.default_file);
    token_close(r.default_file);

    if (r.failed) {
        report_unreadable(r.error);
        return;
    }
    if (rest_ignored)
        report_rest_ignored();
    std::memcpy(misc_data, r.misc_data, sizeof r.misc_data);
    std::memcpy(file_spec, r.file_spec, sizeof r.file_spec);
    if (volume_name && r.volume_given)
        std::memcpy(volume_name, r.volume.c_str(), r.volume.size() + 1);
}
