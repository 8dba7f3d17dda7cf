/*
 * Keeps the catalogue "velmora.cat", a tab-separated text file with two head lines followed by one
 * line for each copied file or cleared diskette. Fields go out through catalogue_field() and come
 * back through catalogue_unfield(), so a tab or line end inside a name cannot break the layout.
 * Readers call catalogue_read(), which parses the text, sets lines it cannot read aside as a
 * count, and then judges whether the catalogue belongs to this directory. Writers get their file
 * from catalogue_open(), which writes the head of an empty file or checks the first line of an
 * existing one, and then append whole lines.
 */
#include "driver/catalogue.h"

#include "driver/file_names.h"

#include <cstdio>
#include <ctime>

#include "platform/dos/dirsearch.h"
#include "platform/dos/long_names.h"
#include "platform/drives/drive.h"

const char catalogue_file_name[] = "velmora.cat";

namespace {

// The reader wants exactly these words and a tab after them, so changing them makes it refuse
// every catalogue written before.
const char first_words[] = "#velmora-catalogue 1";
// A cleared line has seven parts and a file line thirteen, so neither parser can take the other's
// line for its own.
const char clear_words[] = "#cleared";

// The columns in the order they stand in a line; the second line of a
// catalogue names them.
enum catalogue_column {
    // These values index the field arrays of the writer and the parser alike, and column_titles
    // must follow the same order. Moving or adding a column changes the file format: lines with
    // another number of parts are counted as unreadable.
    column_run, column_diskette, column_drive, column_target, column_label, column_serial,
    column_path, column_name, column_alias, column_size, column_mtime, column_sha256,
    column_moved, column_count
};
const char* const column_titles[column_count] = {
    "run", "diskette", "drive", "target", "label", "serial", "path",
    "name", "alias", "size", "mtime", "sha256", "moved",
};

// Far more than the lines of a thousand runs; one beyond it is read up to
// here, and the reader is told.
constexpr size_t catalogue_read_max = 64 * 1024 * 1024;
// Enough for the first line and the first files, which is all a writer
// looks at.
constexpr size_t first_line_read_max = 64 * 1024;
constexpr int directory_text_max = 4096;

// Returns -1 for a character that is no hex digit. Both cases are read, though catalogue_field()
// writes lower case.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Empty pieces are kept, so the result has one part more than there are separators: "a", tab, tab,
// "b" gives "a", "" and "b", and empty text gives one empty part. The column count relies on this
// where a label is empty, and catalogue_parse() relies on there being a last piece.
std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(at, start);
        parts.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Digits only: no sign, no blank, not empty. The limit keeps the later conversions in range, as 9
// digits fit an int32 (999999999 is below 2147483647) and 18 digits fit 64 bits.
bool is_number(const std::string& text, size_t max_digits) {
    return !text.empty() && text.size() <= max_digits &&
           text.find_first_not_of("0123456789") == std::string::npos;
}

// Empty text passes as "no digest recorded"; otherwise it must be 64 hex digits in lower case.
bool is_digest(const std::string& text) {
    return text.empty() || (text.size() == 64 && text.find_first_not_of("0123456789abcdef") ==
                                                     std::string::npos);
}

std::string current_directory() {
    char buffer[directory_text_max] = "";
    get_current_dir(buffer, sizeof buffer);
    return buffer;
}

// The first line names the directory the catalogue was made in. A path
// that reaches this directory some other way (through a link) is here too.
bool made_here(const std::string& directory) {
    return directory == current_directory() || is_current_dir(directory.c_str());
}

// A catalogue of a directory since renamed or moved elsewhere still
// lists files and diskettes by paths that hold from here: a source by its
// path as listed, an image of a set below the directory by its own.
bool resolves_here(const catalogue& read) {
    // Only whether a path can be identified counts; the identity itself is thrown away. One hit is
    // enough, and a catalogue without file lines gives false.
    file_identity id;
    for (const auto& line : read.lines)
        if (path_identity(line.path, &id) || path_identity(line.target, &id))
            return true;
    return false;
}

// The tab belongs to the words compared, so a first line beginning "#velmora-catalogue 12" is
// refused. An empty directory is refused too.
bool parse_first_line(const std::string& line, std::string* directory) {
    std::string words = std::string(first_words) + "\t";
    return line.compare(0, words.size(), words) == 0 &&
           catalogue_unfield(line.substr(words.size()), directory) && !directory->empty();
}

// "#cleared", then run, diskette, drive, target, label and serial.
bool parse_clear_line(const std::string& text, catalogue_clear* clear) {
    std::vector<std::string> parts = split(text, '\t');
    if (parts.size() != 7 || parts[0] != clear_words)
        return false;
    // field[0] stays empty, because the marker was already compared as it stands and the loop
    // starts at 1.
    std::string field[7];
    for (size_t i = 1; i < parts.size(); ++i)
        if (!catalogue_unfield(parts[i], &field[i]))
            return false;
    // is_number() has to come before std::stol, which throws on text without digits. Label and
    // serial are not tested, so both may be empty.
    if (field[1].empty() || !is_number(field[2], 9) || std::stol(field[2]) < 1 ||
        (field[3] != "A" && field[3] != "B") || field[4].empty())
        return false;
    *clear = catalogue_clear{field[1], static_cast<int32>(std::stol(field[2])), field[3][0],
                             field[4], field[5], field[6], 0};
    return true;
}

// The old count is tested, so only the first bad line leaves its number while every one is
// counted.
void note_unreadable(catalogue* into, int32 line_number) {
    if (into->unreadable++ == 0)
        into->first_unreadable = line_number;
}

// `fields` must point at column_count strings. The titles are joined unescaped, the values of a
// line escaped.
std::string tab_joined(const std::string* fields, bool escaped) {
    std::string text;
    for (size_t i = 0; i < column_count; ++i)
        text += (i ? "\t" : "") + (escaped ? catalogue_field(fields[i]) : fields[i]);
    return text;
}

std::string column_names() {
    std::string titles[column_count];
    for (size_t i = 0; i < column_count; ++i)
        titles[i] = column_titles[i];
    return tab_joined(titles, false);
}

// Whether a line's fields are as a writer makes them.
bool fields_sound(const std::string* field) {
    // Label, serial, name and digest are the fields that may be empty. A line written with an
    // empty mtime would be counted as unreadable when read back, so a writer has to fill it in. As
    // above, the digit test guards the conversion that follows it.
    return !field[column_run].empty() && is_number(field[column_diskette], 9) &&
           std::stol(field[column_diskette]) >= 1 &&
           (field[column_drive] == "A" || field[column_drive] == "B") &&
           !field[column_target].empty() && !field[column_path].empty() &&
           !field[column_alias].empty() && is_number(field[column_size], 18) &&
           !field[column_mtime].empty() && is_digest(field[column_sha256]) &&
           (field[column_moved] == "yes" || field[column_moved] == "no");
}

std::string plural(int32 count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

// A byte that starts no character of UTF-8 (a name from a Latin-1 disk)
// is written \xNN too, so that the catalogue stays UTF-8 text.
std::string catalogue_field(const std::string& text) {
    // The backslash is escaped as well, since otherwise a name holding a backslash and a "t" would
    // come back with a tab in it. `length` is both the size of the character found and the step of
    // the loop.
    std::string field;
    size_t length = 1;
    for (size_t at = 0; at < text.size(); at += length) {
        unsigned char c = static_cast<unsigned char>(text[at]);
        if (!utf8_character_at(text, at, &length)) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            field += escape;
            continue;
        }
        // A character of several bytes is copied whole; the tests below are for single bytes only.
        if (length > 1) {
            field.append(text, at, length);
            continue;
        }
        if (c == '\t')
            field += "\\t";
        else if (c == '\n')
            field += "\\n";
        else if (c == '\\')
            field += "\\\\";
        else if (c < 0x20 || c == 0x7F) {
            // Control bytes without a short form end here: the byte 27 is written as \x1b.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", c);
            field += escape;
        } else {
            field += static_cast<char>(c);
        }
    }
    return field;
}

// The inverse of catalogue_field(). It returns false on a raw control byte or on an escape it does
// not know, and `text` then holds only what was decoded up to there, so a caller must not use it.
bool catalogue_unfield(const std::string& field, std::string* text) {
    text->clear();
    for (size_t i = 0; i < field.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(field[i]);
        if (c < 0x20 || c == 0x7F)
            return false;  // a writer escapes these
        if (c != '\\') {
            *text += field[i];
            continue;
        }
        // A backslash at the very end gets '\0' as its successor, which matches no escape and so
        // makes the field invalid.
        char next = i + 1 < field.size() ? field[i + 1] : '\0';
        if (next == 't' || next == 'n' || next == '\\') {
            *text += next == 't' ? '\t' : next == 'n' ? '\n' : '\\';
            ++i;
        } else if (next == 'x' && i + 3 < field.size() && hex_value(field[i + 2]) >= 0 &&
                   hex_value(field[i + 3]) >= 0) {
            *text += static_cast<char>(hex_value(field[i + 2]) * 16 + hex_value(field[i + 3]));
            // Together with the loop's own step this passes the four characters of the escape:
            // \x1b gives 1 * 16 + 11 = 27 and is then left behind.
            i += 3;
        } else {
            return false;
        }
    }
    return true;
}

// Exactly the two lines catalogue_parse() looks for at the top. The directory is escaped like any
// field, so a line end in its name does not split the first line.
std::string catalogue_head(const std::string& directory) {
    return std::string(first_words) + "\t" + catalogue_field(directory) + "\n" + column_names() +
           "\n";
}

std::string catalogue_text(const catalogue_line& line) {
    // Filled by column index, so the order in the file comes from the enum alone. The spellings of
    // drive, size and moved must remain ones that fields_sound() accepts.
    std::string field[column_count];
    field[column_run] = line.run;
    field[column_diskette] = std::to_string(line.diskette);
    field[column_drive] = std::string(1, line.drive);
    field[column_target] = line.target;
    field[column_label] = line.label;
    field[column_serial] = line.serial;
    field[column_path] = line.path;
    field[column_name] = line.name;
    field[column_alias] = line.alias;
    field[column_size] = std::to_string(line.size);
    field[column_mtime] = line.mtime;
    field[column_sha256] = line.sha256;
    field[column_moved] = line.moved ? "yes" : "no";
    return tab_joined(field, true) + "\n";
}

// Splits before it unescapes: tabs inside a field are still written as \t at that point, so each
// real tab is a separator. `line` is assigned only after all checks have passed and is untouched
// on failure.
bool catalogue_parse_line(const std::string& text, catalogue_line* line) {
    std::vector<std::string> parts = split(text, '\t');
    if (parts.size() != column_count)
        return false;
    std::string field[column_count];
    for (size_t i = 0; i < column_count; ++i)
        if (!catalogue_unfield(parts[i], &field[i]))
            return false;
    if (!fields_sound(field))
        return false;
    // An empty name column stands for the alias.
    const std::string& name = field[column_name];
    *line = catalogue_line{field[column_run], static_cast<int32>(std::stol(field[column_diskette])),
                           field[column_drive][0], field[column_target], field[column_label],
                           field[column_serial], field[column_path],
                           name.empty() ? field[column_alias] : name, field[column_alias],
                           std::stoll(field[column_size]), field[column_mtime],
                           field[column_sha256], field[column_moved] == "yes"};
    return true;
}

bool catalogue_parse(const std::string& text, catalogue* into, std::string* why) {
    *into = catalogue{};
    // For a text of two head lines, one file line and a piece "par" without a line end, this gives
    // four pieces. The last is not empty, so `cut` is set, and it is dropped rather than parsed.
    std::vector<std::string> lines = split(text, '\n');
    // After the last line end comes an empty piece; anything else there is
    // a line cut short.
    if (!lines.back().empty())
        into->cut = true;
    lines.pop_back();
    // No lines are left when the text holds no line end at all, which is how a cut first line is
    // told from a wrong one.
    if (lines.empty() || !parse_first_line(lines[0], &into->directory)) {
        *why = into->cut && lines.empty() ? "it is cut inside its first line"
                                          : "its first line is not a catalogue's";
        return false;
    }
    for (size_t i = 1; i < lines.size(); ++i) {
        catalogue_line line;
        // The titles are skipped only as the second line and only when they match exactly;
        // anywhere else they count as an unreadable line.
        if (i == 1 && lines[i] == column_names())
            continue;
        catalogue_clear clear;
        if (catalogue_parse_line(lines[i], &line)) {
            into->lines.push_back(line);
            // Keeps line_numbers in step with lines, one number for each entry. Index 0 is the
            // first line of the file, hence the + 1.
            into->line_numbers.push_back(static_cast<int32>(i + 1));
        } else if (parse_clear_line(lines[i], &clear)) {
            // Files and clears go into separate lists, so the number of file lines ahead of the
            // clear is noted to keep their order: with 5 files read so far, `after` is 5 and the
            // clear stands behind lines[4].
            clear.after = into->lines.size();
            into->clears.push_back(clear);
        } else
            note_unreadable(into, static_cast<int32>(i + 1));
    }
    return true;
}

// A file that is missing or empty counts as no catalogue; one that cannot be read, does not parse
// or belongs elsewhere is refused. `why` is set in all of these cases. A catalogue that is cut or
// has unreadable lines is still read well, and catalogue_warnings() tells of it.
catalogue_found catalogue_read(catalogue* into, std::string* why) {
    std::string text, error;
    bool cut = false, missing = false;
    if (!text_read_whole(catalogue_file_name, catalogue_read_max, &text, &cut, &missing,
                         &error)) {
        *why = "velmora.cat cannot be read: " + error;
        return missing ? catalogue_none : catalogue_refused;
    }
    if (text.empty()) {
        *why = "velmora.cat is empty";
        return catalogue_none;
    }
    std::string reason;
    if (!catalogue_parse(text, into, &reason)) {
        *why = "velmora.cat is no catalogue: " + reason;
        return catalogue_refused;
    }
    // The parser sees a cut only when the text ends inside a line. If the size limit falls just
    // behind a line end it sees none, so the reader's own flag is added.
    into->cut = into->cut || cut;
    into->over_limit = cut;
    into->made_elsewhere = !made_here(into->directory);
    // A catalogue made elsewhere is accepted when one of its paths holds from here; made_elsewhere
    // stays set, and catalogue_origin_note() makes its note from it.
    if (into->made_elsewhere && !resolves_here(*into)) {
        *why = "velmora.cat was made in " + into->directory + ", not here";
        return catalogue_refused;
    }
    return catalogue_read_well;
}

std::vector<std::string> catalogue_warnings(const catalogue& read) {
    std::vector<std::string> warnings;
    // over_limit implies cut, so it is asked first and only the more exact of the two warnings is
    // given.
    if (read.over_limit)
        warnings.push_back("velmora.cat is longer than 64 MiB: only its first 64 MiB were read");
    else if (read.cut)
        warnings.push_back("velmora.cat is cut: its last line is not whole and was not read");
    if (read.unreadable > 0)
        warnings.push_back("velmora.cat holds " +
                           plural(read.unreadable, "line", "lines") +
                           " that cannot be read, the first at line " +
                           std::to_string(read.first_unreadable));
    return warnings;
}

namespace {

// Only the first lines matter to a writer: no catalogue, or one of
// another directory none of whose first files is found from here, is
// never added to. False, with why, for such a file; true for one made
// here or in this directory under another name.
bool first_line_ours(std::string* error) {
    std::string text, why;
    bool cut = false, missing = false;
    std::string directory;
    catalogue head;
    // Tested from cheap to dear: the files are looked up only when the directory itself does not
    // match. Parsing stops behind the last line end, so a line split by the 64 KiB limit is left
    // out; with no line end, npos + 1 is 0 and the empty text fails to parse.
    if (text_read_whole(catalogue_file_name, first_line_read_max, &text, &cut, &missing, &why) &&
        parse_first_line(text.substr(0, text.find('\n')), &directory) &&
        (made_here(directory) ||
         (catalogue_parse(text.substr(0, text.rfind('\n') + 1), &head, &why) &&
          resolves_here(head))))
        return true;
    *error = directory.empty() ? "it is not a catalogue"
                               : "it was made in " + directory + ", not here";
    return false;
}

}  // namespace

std::string catalogue_origin_note(const catalogue& read) {
    return read.made_elsewhere ? "velmora.cat was made in " + read.directory : "";
}

text_file* catalogue_open(std::string* error) {
    // On success the caller owns the open file and must close it; on every other way out it is
    // disposed of here and null is returned.
    text_file* file = text_append_open(catalogue_file_name, error);
    if (!file)
        return nullptr;
    long long size = text_size(file);
    // Size 0 covers both a file just created and an empty one found, and either gets its head
    // before any line can be added.
    if (size == 0 && text_append_lines(file, catalogue_head(current_directory()), error))
        return file;
    if (size == 0) {
        // Its head could not be written (a full disk): no empty catalogue
        // is left where there was none.
        text_discard_empty(file, catalogue_file_name);
        return nullptr;
    }
    if (size > 0 && first_line_ours(error))
        return file;
    // The close has an error text of its own, so that it cannot overwrite the reason for the
    // refusal already in `error`.
    std::string ignored;
    text_close(file, &ignored);
    return nullptr;
}

// Answers beforehand whether catalogue_open() would turn the file down, without opening it for
// appending. A missing or empty file is no refusal, because catalogue_open() gives it a head.
bool catalogue_refused_for_writing(std::string* why) {
    std::string text, error;
    bool cut = false, missing = false;
    // One byte is enough to tell a missing, an unreadable and an empty file apart;
    // first_line_ours() reads more when there is something to judge.
    if (!text_read_whole(catalogue_file_name, 1, &text, &cut, &missing, &error)) {
        if (missing)
            return false;
        *why = error;
        return true;
    }
    return !text.empty() && !first_line_ours(why);
}

// `file` has to come from catalogue_open(), which has seen to the head; nothing is checked here.
bool catalogue_write(text_file* file, const catalogue_line& line, std::string* error) {
    return text_append_lines(file, catalogue_text(line), error);
}

// The order of the seven parts must match parse_clear_line(). Number and drive need no escaping,
// being digits and a single letter.
std::string catalogue_clear_text(const catalogue_diskette& diskette) {
    return std::string(clear_words) + "\t" + catalogue_field(diskette.run) + "\t" +
           std::to_string(diskette.number) + "\t" + std::string(1, diskette.drive) + "\t" +
           catalogue_field(diskette.target) + "\t" + catalogue_field(diskette.label) + "\t" +
           catalogue_field(diskette.serial) + "\n";
}

// Opens and closes the catalogue itself, unlike catalogue_write(), which leaves the file open for
// the next line.
bool catalogue_record_clear(const catalogue_diskette& diskette, std::string* error) {
    text_file* file = catalogue_open(error);
    if (!file)
        return false;
    bool written = text_append_lines(file, catalogue_clear_text(diskette), error);
    std::string why;
    bool closed = text_close(file, &why);
    // A failed close counts as a failure too, but its text is used only when the write went well,
    // so the first cause is the one reported.
    if (written && !closed)
        *error = why;
    return written && closed;
}

// Second 0 with 5 nanoseconds gives "1970-01-01T00:00:00.000000005Z", and without nanoseconds
// "1970-01-01T00:00:00Z". The fraction has nine digits as long as the value lies between 0 and
// 999999999.
std::string utc_time(int64_t seconds, int32 nanoseconds, bool with_nanoseconds) {
    std::time_t when = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&when, &parts);
    char text[48];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    std::string result = text;
    if (with_nanoseconds) {
        char fraction[16];
        std::snprintf(fraction, sizeof fraction, ".%09d", static_cast<int>(nanoseconds));
        result += fraction;
    }
    return result + "Z";
}

// `stored` is taken as the alias when it is not empty, otherwise own_name() supplies it. For a
// long name "Holiday pictures.txt" the name is that text, but with short_only it is the alias; an
// 8.3 name "ReadMe.txt" keeps its case unless short_only is set.
void catalogue_file_names(const FILE_INFO* file, const FILE_ORIGIN* origin,
                          const std::string& stored, bool short_only, std::string* path,
                          std::string* name, std::string* alias) {
    *path = listed_name(*file, *origin);
    *alias = stored.empty() ? own_name(*file, *origin) : stored;
    // A long name is the file's name there, but with short names only. An
    // 8.3 name keeps its case (by the lower-case flags or a long entry),
    // but one of mixed case with short names only.
    bool long_name = origin->long_name[0] != '\0';
    bool kept_long = long_name && !short_only;
    bool kept_case = !long_name && !(short_only && mixed_case_name(file->filename));
    *name = kept_long ? std::string(origin->long_name) : kept_case ? file->filename : *alias;
}

catalogue_line catalogue_copied_line(const catalogue_diskette& diskette, const FILE_INFO* file,
                                     const FILE_ORIGIN* origin, const std::string& stored,
                                     bool short_only) {
    // Size, mtime, digest and moved are only placeholders here. The caller has to fill in at least
    // mtime before writing, since fields_sound() does not accept it empty.
    catalogue_line line{diskette.run, diskette.number, diskette.drive, diskette.target,
                        diskette.label, diskette.serial, "", "", "", 0, "", "", false};
    catalogue_file_names(file, origin, stored, short_only, &line.path, &line.name, &line.alias);
    return line;
}

// Accepts only the two forms utc_time() makes, with and without nanoseconds. The results may have
// been written even when it returns false, so they count only on true.
bool utc_time_parse(const std::string& text, int64_t* seconds, int32* nanoseconds) {
    std::tm parts{};
    int year, month, day, hour, minute, second, used = 0;
    // %n stores how many characters were read. Requiring 19 turns down shortened fields, as in
    // "2024-1-5T10:00:00Z", which the six conversions alone would let through.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour,
                    &minute, &second, &used) != 6 || used != 19)
        return false;
    std::string rest = text.substr(19);
    *nanoseconds = 0;
    // What is left is either "Z" or eleven characters: a point, nine digits and the "Z", whose
    // presence is tested below.
    if (rest.size() == 11 && rest[0] == '.' && is_number(rest.substr(1, 9), 9))
        *nanoseconds = static_cast<int32>(std::stol(rest.substr(1, 9)));
    else if (rest != "Z")
        return false;
    if (rest.back() != 'Z' || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60)
        return false;
    // struct tm counts years from 1900 and months from 0, so February 2024 becomes 124 and 1.
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    *seconds = static_cast<int64_t>(timegm(&parts));
    // timegm moves impossible dates on instead of failing: 30 February 2023 becomes 2 March.
    // Writing the time out again and comparing it with the text finds these, and any sign or blank
    // that sscanf let pass.
    return utc_time(*seconds, *nanoseconds, rest.size() == 11) == text;
}
