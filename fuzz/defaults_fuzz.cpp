// The reader of velmora.def on any file contents: it must neither fault nor
// leave a slot or a spec that the rest of the program cannot take.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "defaults/defrd.h"
#include "driver/startup.h"
#include "fuzz_files.h"
#include "platform/terminal/console.h"

namespace {

// The slots the defaults file may set; every other one must keep its value.
bool slot_may_change(int slot) {
    switch (slot) {
        case drive_letter:
        case drive_given:
        case delete_option:
        case erase_option:
        case label_option:
        case track_option:
        case verify_option:
            return true;
        default:
            return false;
    }
}

void check_reading(const int16* before, const int16* misc_data, const file_spec_entry* file_spec) {
    for (int slot = 0; slot < misc_slot_count; ++slot) {
        if (!slot_may_change(slot))
            FUZZ_CHECK(misc_data[slot] == before[slot]);
    }
    for (int slot : {drive_given, delete_option, erase_option, label_option, track_option, verify_option})
        FUZZ_CHECK(misc_data[slot] == 0 || misc_data[slot] == 1);
    // A drive letter is a byte with its lower-case bit cleared.
    FUZZ_CHECK(misc_data[drive_letter] >= 0 && misc_data[drive_letter] <= 0xDF);
    FUZZ_CHECK((misc_data[drive_letter] & 0x20) == 0);
    for (int k = 0; k < file_spec_count_max; ++k)
        FUZZ_CHECK(std::memchr(file_spec[k], '\0', file_spec_size) != nullptr);
}

// The reports carry words of the file: in the C locale that the fuzzer
// runs in, every byte of them that reaches the terminal is printable ASCII,
// so no file can send the terminal a control sequence.
void check_messages(const std::string& messages) {
    for (unsigned char byte : messages)
        FUZZ_CHECK(byte >= 0x20 && byte < 0x7F);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The reader's reports are the program's own messages: kept, not printed.
    console_hold_messages(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The reader takes velmora.def from the current directory, so each run
    // goes into the scratch directory and back out: libFuzzer itself keeps
    // writing the corpus and the artifacts by the paths it was given, which
    // may be relative.
    static const int start_directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    static const std::string def_path = fuzz_directory() + "/velmora.def";
    FUZZ_CHECK(start_directory >= 0);
    write_fuzz_file(def_path, data, size);

    static int16 misc_data[misc_slot_count];
    static file_spec_entry file_spec[file_spec_count_max];
    static FILE_INFO filelist[table_size];
    static int16 file_index[table_size];
    static int16 copy_list[table_size];
    set_start_values(misc_data, file_spec, filelist, file_index, copy_list);
    int16 before[misc_slot_count];
    std::memcpy(before, misc_data, sizeof before);

    FUZZ_CHECK(chdir(fuzz_directory().c_str()) == 0);
    default_file_read(misc_data, file_spec);
    FUZZ_CHECK(fchdir(start_directory) == 0);
    check_reading(before, misc_data, file_spec);
    check_messages(console_take_messages());
    return 0;
}
