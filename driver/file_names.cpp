/*
 * Chooses a listed file's name, the long one before the 8.3 one, and turns text into code page 437
 * cells.
 */
#include "driver/file_names.h"

#include "platform/dos/long_names.h"
#include "platform/terminal/cp437.h"

namespace {

constexpr char cut_mark = static_cast<char>(0xAF);  // the PC's "»"

}  // namespace

std::string own_name(const FILE_INFO& file, const FILE_ORIGIN& origin) {
    return origin.long_name[0] != '\0' ? origin.long_name : file.filename;
}

std::string listed_name(const FILE_INFO& file, const FILE_ORIGIN& origin) {
    std::string directory = origin.directory;
    return directory.empty() ? own_name(file, origin) : directory + "/" + own_name(file, origin);
}

std::string screen_cells(const std::string& text, size_t width) {
    std::u32string characters = unicode_of(text);
    std::string cells;
    for (char32_t code : characters) {
        // Control characters and DEL skip the lookup and become "?" too.
        int pc = code < 0x20 || code == 0x7F ? -1 : cp437_from_unicode(code);
        cells.push_back(pc < 0 ? '?' : static_cast<char>(pc));
    }
    // Width 0 leaves the text uncut, since width - 1 would wrap around; at width 5, eight cells
    // become four and the mark.
    if (cells.size() > width && width > 0) {
        cells.resize(width - 1);
        cells.push_back(cut_mark);
    }
    return cells;
}
