// What mtools itself says about an image, for checking our own reading of
// it: images made by mformat, the cluster size from minfo and the free
// bytes from mdir. Also the drive settings of one test, put back after it.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/drives/mtools.h"
#include "support/skip_without_mtools.h"

// Asked through the program's own runner, which these tests link anyway.
inline bool mtools_installed() {
    mtools_run run;
    run_mtools({"mformat", "-V"}, true, nullptr, &run);
    return run.started;
}

// Runs an mtools program and fails the test when it does not succeed.
inline std::string mtools_output(const std::vector<std::string>& arguments) {
    mtools_run run;
    bool ok = run_mtools(arguments, true, nullptr, &run);
    EXPECT_TRUE(ok) << arguments[0] << ": " << run.errors;
    return run.output;
}

inline void make_image(const std::string& path, const std::vector<std::string>& format) {
    std::vector<std::string> arguments = {"mformat", "-C", "-i", path};
    arguments.insert(arguments.end(), format.begin(), format.end());
    arguments.push_back("::");
    mtools_output(arguments);
}

inline bool fsck_installed() {
    return mtools_program_found("fsck.fat");
}

// fsck.fat's verdict, looking only (-n), with what it found.
inline ::testing::AssertionResult fsck_clean(const std::string& image) {
    mtools_run run;
    if (run_mtools({"fsck.fat", "-n", "-V", image}, true, nullptr, &run))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "fsck.fat -n " << image << ":\n" << run.output << run.errors;
}

// The number after `label` in minfo's report, e.g. "cluster size: 2 sectors".
inline uint64_t minfo_figure(const std::string& image, const std::string& label) {
    std::string report = mtools_output({"minfo", "-i", image, "::"});
    size_t at = report.find("\n" + label);
    EXPECT_NE(at, std::string::npos) << label << " not in minfo's report";
    if (at == std::string::npos)
        return 0;
    return std::strtoull(report.c_str() + at + 1 + label.size(), nullptr, 10);
}

inline uint64_t mtools_cluster_bytes(const std::string& image) {
    return minfo_figure(image, "cluster size:") * minfo_figure(image, "sector size:");
}

// mdir's "1 213 952 bytes free", digits grouped by blanks.
inline uint64_t mtools_free_bytes(const std::string& image) {
    std::string listing = mtools_output({"mdir", "-i", image, "::"});
    size_t end = listing.find(" bytes free");
    EXPECT_NE(end, std::string::npos) << listing;
    if (end == std::string::npos)
        return 0;
    size_t start = listing.rfind('\n', end);
    std::string digits;
    for (size_t i = start + 1; i < end; ++i)
        if (listing[i] >= '0' && listing[i] <= '9')
            digits += listing[i];
    return std::strtoull(digits.c_str(), nullptr, 10);
}

// The drive variables as the test sets them; the earlier values come back
// when it ends, so that tests running in one process do not see each other.
struct drive_environment {
    const char* names[4] = {"VELMORA_DRIVE_A", "VELMORA_DRIVE_B", "VELMORA_FORMAT", "PATH"};
    std::optional<std::string> saved[4];

    drive_environment() {
        for (int i = 0; i < 4; ++i)
            if (const char* value = std::getenv(names[i]))
                saved[i] = value;
        unsetenv("VELMORA_DRIVE_A");
        unsetenv("VELMORA_DRIVE_B");
        unsetenv("VELMORA_FORMAT");
    }
    ~drive_environment() {
        for (int i = 0; i < 4; ++i) {
            if (saved[i])
                setenv(names[i], saved[i]->c_str(), 1);
            else
                unsetenv(names[i]);
        }
    }
    void set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
};
