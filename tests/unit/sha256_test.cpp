/*
 * Checks the SHA-256 code against the digest that the sha256sum program gives for the same bytes.
 * Each length case makes its bytes from a fixed seed, writes them to a file and runs sha256sum on
 * it. The same digest must then come from one call, from a state fed in uneven pieces and from an
 * open file. Files are written and opened by bare names, so the temporary directory has to be the
 * current one.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/dos/sha256.h"
#include "support/case_names.h"
#include "support/random_source.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

struct length_case {
    const char* name;
    size_t length;
};

// About the 56-byte padding edge, where the length field moves to a block
// of its own, the block edges, and the edges of the 64 KiB pieces a file
// is read in.
const length_case length_cases[] = {
    {"empty", 0},         {"one byte", 1},          {"55 bytes", 55},
    {"56 bytes", 56},     {"63 bytes", 63},         {"64 bytes", 64},
    {"65 bytes", 65},     {"119 bytes", 119},       {"120 bytes", 120},
    {"64 KiB less one", 65535}, {"64 KiB", 65536},  {"64 KiB and one", 65537},
    {"a diskette's worth", 1457664},
};

void PrintTo(const length_case& c, std::ostream* out) {
    *out << c.name;
}

std::string random_bytes(size_t length, uint64_t seed) {
    random_source random{seed};
    std::string bytes(length, '\0');
    for (char& byte : bytes)
        byte = static_cast<char>(random.next() >> 56);
    return bytes;
}

// Debian's sha256sum of a file, the yardstick the digest must meet.
std::string sha256sum_of(const std::string& path) {
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, ends[0]);
    std::string program = "sha256sum";
    std::vector<char*> argv = {program.data(), const_cast<char*>(path.c_str()), nullptr};
    pid_t pid = -1;
    int started = posix_spawnp(&pid, "sha256sum", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before the read loop: read reports the end of a pipe
    // only when no writer is left, so the loop would wait for good.
    close(ends[1]);
    std::string output;
    char buffer[256];
    ssize_t got;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0)
        output.append(buffer, static_cast<size_t>(got));
    close(ends[0]);
    int status = 0;
    // After a failed spawn waitpid is not reached. The messages returned here are not 64
    // characters long, which is how the caller tells them from a digest.
    if (started != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return "sha256sum failed";
    return output.substr(0, 64);
}

class sha256_lengths : public ::testing::TestWithParam<length_case> {};

TEST_P(sha256_lengths, equals_sha256sum_whole_in_pieces_and_from_a_file) {
    const length_case& c = GetParam();
    std::string bytes = random_bytes(c.length, c.length + 1);
    temp_dir dir;
    dir.write("bytes", bytes);
    std::string expected = sha256sum_of("bytes");
    ASSERT_EQ(expected.size(), 64u) << expected;

    EXPECT_EQ(sha256_of(bytes), expected);
    // Pieces that straddle the block edges give the same digest.
    sha256_state state;
    sha256_start(&state);
    // The pieces run 1, 4, 13, 40, 24, 73, 26 and so on, never above 97 bytes; empty input is not
    // fed at all.
    for (size_t at = 0, piece = 1; at < bytes.size(); at += piece, piece = piece * 3 % 97 + 1)
        sha256_feed(&state, bytes.data() + at, std::min(piece, bytes.size() - at));
    EXPECT_EQ(sha256_finish(&state), expected);

    // Six bytes more than c.length: the first call must stop before them, and the second, which
    // asks for seven more, finds one too few.
    dir.write("longer", bytes + "beyond");
    int fd = open("longer", O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string digest;
    int error_number = 0;
    EXPECT_TRUE(sha256_of_file(fd, c.length, &digest, &error_number));
    EXPECT_EQ(digest, expected) << "only the first bytes count";
    // A file shorter than the bytes asked for cannot give their digest.
    EXPECT_FALSE(sha256_of_file(fd, c.length + 7, &digest, &error_number));
    EXPECT_EQ(error_number, EIO);
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(edges, sha256_lengths, ::testing::ValuesIn(length_cases), case_named{});

}  // namespace
