// What the tests of the catalogue and of the sets read back from it
// (--check, --restore) share: digests and times as other programs tell
// them, runs again in the same directory, and changes made to an image
// behind the program's back.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "e2e/faults_support.h"
#include "e2e/harness.h"

namespace catalogue_support {

namespace fs = std::filesystem;
using faults::fault_run;
using mtools_support::run_tool;
using mtools_support::tool_result;

constexpr int run_timeout_ms = 60000;

// By Debian's sha256sum, not by the program's own code.
inline std::string sha256_of(const std::string& bytes) {
    work_directory scratch;
    write_file(scratch.path / "bytes", bytes);
    tool_result run = run_tool({"sha256sum", (scratch.path / "bytes").string()});
    EXPECT_TRUE(run.ok()) << run.errors;
    return run.output.substr(0, 64);
}

// The time of last change, ISO 8601 in UTC with nanoseconds.
inline std::string mtime_of(const fs::path& file) {
    struct stat info;
    EXPECT_EQ(stat(file.c_str(), &info), 0) << file;
    std::tm parts{};
    gmtime_r(&info.st_mtim.tv_sec, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &parts);
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%09ldZ", static_cast<long>(info.st_mtim.tv_nsec));
    return std::string(text) + fraction;
}

// The same directory, run again with other arguments.
inline void run_again(fault_run* again, const fault_run& first,
                      const std::vector<std::string>& arguments) {
    again->options = first.options;
    again->options.arguments = arguments;
    again->sources = first.sources;
}

inline captured_run captured(const fault_run& run, const std::vector<std::string>& arguments) {
    program_options options = run.options;
    options.arguments = arguments;
    captured_run result;
    EXPECT_TRUE(run_captured(options, &result, run_timeout_ms));
    return result;
}

inline ::testing::AssertionResult says(const std::string& text, const std::string& words) {
    if (text.find(words) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "\"" << words << "\" is not in:\n" << text;
}

// Two runs started within one second share the start the catalogue names
// them by.
inline void wait_for_the_next_second() {
    std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// Puts `bytes` on the image as `as`, replacing a file of that name.
inline void put(fault_run* run, const std::string& image, const std::string& as,
                const std::string& bytes) {
    fs::create_directories(run->at("put"));
    write_file(run->at("put/" + as), bytes);
    tool_result done = run_tool({"mcopy", "-o", "-i", run->at(image).string(),
                                 run->at("put/" + as).string(), "::" + as});
    EXPECT_TRUE(done.ok()) << done.errors;
    fs::remove_all(run->at("put"));
}

inline void delete_from(fault_run* run, const std::string& image, const std::string& name) {
    tool_result done = run_tool({"mdel", "-i", run->at(image).string(), "::" + name});
    EXPECT_TRUE(done.ok()) << done.errors;
}

}  // namespace catalogue_support
