// The catalogue velmora.cat as --check, --restore and --resume read it,
// whatever it holds: every line taken reads back the same from the text
// it would be written as, every line taken is of one diskette of the set
// or a repeat, and every time taken is one the writer makes.
#include <cstdint>
#include <string>

#include "driver/catalogue.h"
#include "driver/catalogue_set.h"
#include "fuzz_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    static catalogue read;
    std::string why;
    if (!catalogue_parse(text, &read, &why)) {
        FUZZ_CHECK(!why.empty());
        return 0;
    }
    FUZZ_CHECK(read.line_numbers.size() == read.lines.size());
    for (const auto& line : read.lines) {
        std::string written = catalogue_text(line);
        catalogue_line back;
        FUZZ_CHECK(catalogue_parse_line(written.substr(0, written.size() - 1), &back));
        FUZZ_CHECK(catalogue_text(back) == written);
        int64_t seconds = 0;
        int32 nanoseconds = 0;
        if (utc_time_parse(line.mtime, &seconds, &nanoseconds))
            FUZZ_CHECK(utc_time(seconds, nanoseconds, line.mtime.size() > 20) == line.mtime);
    }
    for (const auto& clear : read.clears)
        FUZZ_CHECK(clear.after <= read.lines.size() && !clear.target.empty());
    static catalogue_set set;
    catalogue_set_of(read, &set);
    size_t grouped = set.duplicates.size();
    for (const auto& diskette : set.diskettes) {
        FUZZ_CHECK(!diskette.lines.empty());
        grouped += diskette.lines.size();
        diskette_called(set, diskette);
    }
    FUZZ_CHECK(grouped == read.lines.size());
    duplicates_text(set);
    catalogue_warnings(read);
    return 0;
}
