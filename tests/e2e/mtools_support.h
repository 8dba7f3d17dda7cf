// The mtools programs as the end-to-end tests run them: to make diskette
// images, put files on them and read them back the way a user would look
// into one. Each is started by the harness, with fork/exec and an argument
// vector, never through a shell. The program's own runner is not used:
// these tests link nothing of the program, so that they see only what it
// does.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/skip_without_mtools.h"

namespace mtools_support {

namespace fs = std::filesystem;

struct tool_result {
    int status = -1;  // the exit status; -1 when it did not exit normally
    std::string output;
    std::string errors;

    bool ok() const { return status == 0; }
};

// Where the search path has the program; the name itself when it has not,
// so that the start fails and says so.
inline std::string on_search_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= directories.size()) {
        size_t end = directories.find(':', start);
        if (end == std::string::npos)
            end = directories.size();
        std::string candidate = directories.substr(start, end - start) + "/" + name;
        if (end > start && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return name;
}

// Runs one mtools program as the harness runs a program without a
// terminal, with MTOOLS_SKIP_CHECK=1 so that an image's geometry draws no
// complaint.
inline tool_result run_tool(const std::vector<std::string>& arguments) {
    program_options options;
    options.program = on_search_path(arguments[0]);
    options.arguments.assign(arguments.begin() + 1, arguments.end());
    options.environment = {{"MTOOLS_SKIP_CHECK", std::string("1")}};
    captured_run run;
    tool_result result;
    ::testing::AssertionResult ended = run_captured(options, &run);
    if (!ended) {
        ADD_FAILURE() << ended.message();
        return result;
    }
    if (run.result.exited)
        result.status = run.result.status;
    result.output = run.out;
    result.errors = run.err;
    return result;
}

inline bool mtools_installed() {
    return run_tool({"mformat", "--version"}).ok();
}

// A blank image of the format (720, 1440 ...), as the program makes one.
inline ::testing::AssertionResult format_image(const fs::path& image, int kilobytes) {
    fs::create_directories(image.parent_path());
    write_file(image, std::string(static_cast<size_t>(kilobytes) * 1024, '\0'));
    tool_result run =
        run_tool({"mformat", "-i", image.string(), "-f", std::to_string(kilobytes), "::"});
    if (!run.ok())
        return ::testing::AssertionFailure() << "mformat " << image << ": " << run.errors;
    return ::testing::AssertionSuccess();
}

// Puts files on an image under their own names; what does not fit is
// left off, which is what a test that fills an image wants.
inline tool_result put_on_image(const fs::path& image, const std::vector<fs::path>& sources) {
    std::vector<std::string> arguments = {"mcopy", "-i", image.string(), "-o"};
    for (const auto& source : sources)
        arguments.push_back(source.string());
    arguments.push_back("::");
    return run_tool(arguments);
}

// The names in the image's root directory, in the order "mdir -b" lists
// them.
inline ::testing::AssertionResult list_image(const fs::path& image,
                                             std::vector<std::string>* names) {
    tool_result run = run_tool({"mdir", "-b", "-i", image.string(), "::"});
    if (!run.ok())
        return ::testing::AssertionFailure() << "mdir " << image << ": " << run.errors;
    size_t start = 0;
    while (start < run.output.size()) {
        size_t end = run.output.find('\n', start);
        if (end == std::string::npos)
            end = run.output.size();
        std::string line = run.output.substr(start, end - start);
        start = end + 1;
        if (line.rfind("::/", 0) == 0)
            line.erase(0, 3);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty())
            names->push_back(line);
    }
    return ::testing::AssertionSuccess();
}

// A file of the image, read back byte for byte.
inline ::testing::AssertionResult read_image_file(const fs::path& image, const std::string& name,
                                                  std::string* bytes) {
    tool_result run = run_tool({"mtype", "-i", image.string(), "::" + name});
    if (!run.ok())
        return ::testing::AssertionFailure()
               << "mtype " << name << " on " << image << ": " << run.errors;
    *bytes = run.output;
    return ::testing::AssertionSuccess();
}

// The names as a set, for a test that goes on after a failure; empty when
// they cannot be read. The files' bytes are read by e2e/sources.h.
inline std::set<std::string> image_names(const fs::path& image) {
    std::vector<std::string> names;
    EXPECT_TRUE(list_image(image, &names));
    return std::set<std::string>(names.begin(), names.end());
}

// A name in capitals, for telling whether two names are one on FAT, which
// does not tell case apart.
inline std::string folded(std::string name) {
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

}  // namespace mtools_support
