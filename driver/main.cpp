// velmora: spreads the matching files of the current directory over as few
// diskettes as it can. main() owns the run's state record and tables; every
// stage gets their addresses and works on them in place.
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "defaults/defrd.h"
#include "driver/arguments.h"
#include "driver/check.h"
#include "driver/copy_run.h"
#include "driver/plan.h"
#include "driver/restore.h"
#include "driver/resume.h"
#include "driver/startup.h"
#include "driver/state.h"
#include "platform/dos/text_file.h"
#include "platform/dos/visible_text.h"
#include "platform/terminal/console.h"
#include "platform/screen/wn.h"
#include "platform/terminal/terminal.h"

namespace {

// The reader's messages run on in one line; they must be read before the
// screen is taken over and cleared.
void read_defaults(int16* misc_data, file_spec_entry* file_spec, char* volume_name) {
    int messages_before = con_messages_given();
    default_file_read(misc_data, file_spec, volume_name);
    if (con_messages_given() == messages_before)
        return;
    con_message("\nPress a key to continue");
    terminal_wait_for_key();
    con_message("\n");
}

// The options given on the command line hold over velmora.def's: they
// are set after it is read.
void take_command_line_options(int16* misc_data, const run_options& options) {
    const struct {
        bool given;
        misc_slot slot;
    } switched[] = {{options.track, track_option},   {options.verify, verify_option},
                    {options.label, label_option},   {options.delete_files, delete_option},
                    {options.erase, erase_option},   {options.group, group_option}};
    for (const auto& option : switched)
        if (option.given)
            misc_data[option.slot] = 1;
}

}  // namespace

int main(int argc, char** argv) {
    // First, so that outside text is shown in the user's encoding from the
    // first message on.
    std::setlocale(LC_ALL, "");
    run_options options;
    int status = read_arguments(argc, argv, stdout, stderr, &options);
    if (status != run_the_program)
        return con_close_output(status);
    // Every drive reads its format from here, new images and plan alike.
    if (options.format_kb != 0)
        setenv("VELMORA_FORMAT", std::to_string(options.format_kb).c_str(), 1);

    // A file size limit fails a log's write, which is told, instead of
    // ending the run in the middle of a line.
    text_size_limit_fails_writes();
    if (options.check)
        return check_set(stdout);
    if (options.restore_into)
        return con_close_output(
            restore_set({options.restore_into, options.plan, options.in_place}, stdout));

    static earlier_run earlier;
    std::string why;
    if (options.resume && !read_earlier_run(&earlier, &why)) {
        std::fprintf(stderr, "velmora: %s\n", visible_text(why).c_str());
        return 1;
    }
    const earlier_run* resumed = options.resume ? &earlier : nullptr;
    if (!options.plan && !options.batch && !terminal_usable(&why)) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }

    int16 misc_data[misc_slot_count];
    file_spec_entry file_spec[file_spec_count_max];
    FILE_INFO filelist[table_size];
    // Long names make it large for the stack.
    static FILE_ORIGIN file_origin[table_size];
    int16 file_index[table_size];
    int16 copy_list[table_size];
    char volume_name[volume_name_size] = "";

    set_start_values(misc_data, file_spec, filelist, file_index, copy_list);
    misc_data[short_names] = options.short_names ? 1 : 0;
    int16 total_files = 0;
    // Where no screen follows, velmora.def's messages are lines of standard
    // error, each with its reason: standard output is the plan's or the
    // report's, which a script reads.
    if (options.plan) {
        default_file_read(misc_data, file_spec, volume_name, true);
        take_command_line_options(misc_data, options);
        // With --tsv standard output is the program's: the rows alone.
        std::FILE* words = options.tsv ? stderr : stdout;
        return con_close_output(plan_run(misc_data, file_spec, filelist, file_origin, file_index,
                                         copy_list, &total_files, options.format_kb, resumed,
                                         words, volume_name, options.tsv ? stdout : nullptr));
    }
    if (options.batch) {
        default_file_read(misc_data, file_spec, volume_name, true);
        take_command_line_options(misc_data, options);
        run_mode mode{true, options.delete_files, options.erase};
        std::string refused = no_screen_refusal(misc_data, mode);
        if (!refused.empty()) {
            std::fprintf(stderr, "velmora: --batch: %s.\n", visible_text(refused).c_str());
            return con_close_output(1);
        }
        // The windows are drawn on the screen model as ever; nothing shows it.
        terminal_take_signals();
        clrscr();
        wn_init();
        copy_run(misc_data, file_spec, filelist, file_origin, file_index, copy_list, &total_files,
                 resumed, volume_name, mode);
    }
    read_defaults(misc_data, file_spec, volume_name);
    take_command_line_options(misc_data, options);
    if (options.skip_menu)
        misc_data[menu_skipped] = 1;
    terminal_start();
    main_menu(misc_data, file_spec);
    copy_run(misc_data, file_spec, filelist, file_origin, file_index, copy_list, &total_files,
             resumed, volume_name);
}
