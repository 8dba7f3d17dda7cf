// velmora: spreads the matching files of the current directory over as few
// diskettes as it can. main() owns the run's state record and tables; every
// stage gets their addresses and works on them in place.
#include <clocale>
#include <cstdio>
#include <string>

#include "defaults/defrd.h"
#include "driver/arguments.h"
#include "driver/copy_run.h"
#include "driver/startup.h"
#include "driver/state.h"
#include "platform/console.h"
#include "platform/terminal.h"

namespace {

// The reader's messages run on in one line; they must be read before the
// screen is taken over and cleared.
void read_defaults(int16* misc_data, file_spec_entry* file_spec) {
    int messages_before = con_messages_given();
    default_file_read(misc_data, file_spec);
    if (con_messages_given() == messages_before)
        return;
    con_message("\nPress a key to continue");
    terminal_wait_for_key();
    con_message("\n");
}

}  // namespace

int main(int argc, char** argv) {
    // First, so that outside text is shown in the user's encoding from the
    // first message on.
    std::setlocale(LC_ALL, "");
    bool skip_menu = false;
    int status = parse_command_line(argc, argv, stdout, stderr, &skip_menu);
    if (status != run_the_program)
        return status;

    std::string why;
    if (!terminal_usable(&why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }

    int16 misc_data[misc_slot_count];
    file_spec_entry file_spec[file_spec_count_max];
    FILE_INFO filelist[table_size];
    FILE_ORIGIN file_origin[table_size];
    int16 file_index[table_size];
    int16 copy_list[table_size];

    set_start_values(misc_data, file_spec, filelist, file_index, copy_list);
    read_defaults(misc_data, file_spec);
    if (skip_menu)
        misc_data[menu_skipped] = 1;
    terminal_start();
    main_menu(misc_data, file_spec);
    int16 total_files = 0;
    copy_run(misc_data, file_spec, filelist, file_origin, file_index, copy_list, &total_files);
}
