#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/terminal/console.h"
#include "support/temp_dir.h"

namespace {

// What the console writes on standard output from its kept messages and
// its closing text at the end of a run, read from a file put in place of
// standard output meanwhile.
std::string shutdown_output(const char* message, const std::string& closing) {
    temp_dir dir;
    std::fflush(stdout);
    int saved = dup(STDOUT_FILENO);
    std::FILE* file = std::fopen("out", "w+");
    dup2(fileno(file), STDOUT_FILENO);
    // A line ended first, whatever the tests before left open.
    console_hold_messages(false);
    con_message("start\n");
    console_hold_messages(true);
    if (message)
        con_message(message);
    con_closing_text(closing);
    console_shutdown();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::fclose(file);
    std::string text = read_file(dir.path / "out");
    EXPECT_EQ(text.substr(0, 6), "start\n");
    return text.substr(6);
}

struct closing_case {
    const char* name;
    const char* message;
    const char* output;
};

// A message carries no line end of its own; the report after it must
// begin a line of its own all the same.
const closing_case closing_cases[] = {
    {"a message without a line end", "Unable to open window.",
     "Unable to open window.\nvelmora: 2 files copied onto 1 diskette.\n"},
    {"a message that ends its line", "Press a key\n",
     "Press a key\nvelmora: 2 files copied onto 1 diskette.\n"},
    {"no message", nullptr, "velmora: 2 files copied onto 1 diskette.\n"},
};

TEST(console, the_closing_text_begins_a_line_of_its_own) {
    for (const auto& c : closing_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shutdown_output(c.message, "velmora: 2 files copied onto 1 diskette.\n"),
                  c.output);
    }
}

}  // namespace
