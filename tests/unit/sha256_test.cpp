#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/dos/sha256.h"
#include "support/case_names.h"
#include "support/temp_dir.h"

namespace {

struct digest_case {
    const char* name;
    std::string bytes;
    const char* digest;
};

// The FIPS 180-4 examples, the empty message, and the lengths about the
// 56-byte padding edge, where the length field moves to a block of its own.
const digest_case digest_cases[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"55 bytes", std::string(55, 'a'),
     "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
    {"56 bytes", std::string(56, 'a'),
     "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
    {"64 bytes", std::string(64, 'a'),
     "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
    {"a million a", std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

void PrintTo(const digest_case& c, std::ostream* out) {
    *out << c.name;
}

class sha256_vectors : public ::testing::TestWithParam<digest_case> {};

TEST_P(sha256_vectors, whole_in_pieces_and_from_a_file) {
    const digest_case& c = GetParam();
    EXPECT_EQ(sha256_of(c.bytes), c.digest);
    // Pieces that straddle the block edges give the same digest.
    sha256_state state;
    sha256_start(&state);
    for (size_t at = 0, piece = 1; at < c.bytes.size(); at += piece, piece = piece * 3 % 97 + 1)
        sha256_feed(&state, c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
    EXPECT_EQ(sha256_finish(&state), c.digest);

    temp_dir dir;
    dir.write("file", c.bytes + "beyond");
    int fd = open("file", O_RDONLY);
    ASSERT_GE(fd, 0);
    std::string digest;
    int error_number = 0;
    EXPECT_TRUE(sha256_of_file(fd, c.bytes.size(), &digest, &error_number));
    EXPECT_EQ(digest, c.digest) << "only the first bytes count";
    // A file shorter than the bytes asked for cannot give their digest.
    EXPECT_FALSE(sha256_of_file(fd, c.bytes.size() + 7, &digest, &error_number));
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(known, sha256_vectors, ::testing::ValuesIn(digest_cases),
                         case_named{});

}  // namespace
