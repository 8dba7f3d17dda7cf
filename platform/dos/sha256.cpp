/*
 * Wraps nettle's hash context in start, feed and finish steps, called in that order, and builds on
 * them the digest of a string and of a file read in 64 KiB pieces.
 */
#include "platform/dos/sha256.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

void sha256_start(sha256_state* state) {
    sha256_init(&state->context);
}

void sha256_feed(sha256_state* state, const void* data, size_t size) {
    sha256_update(&state->context, size, static_cast<const uint8_t*>(data));
}

std::string sha256_finish(sha256_state* state) {
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&state->context, sizeof digest, digest);
    static const char hex[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        // High half first: 0xA7 gives "a7", and 0x05 keeps its zero as "05".
        text += hex[byte >> 4];
        text += hex[byte & 15];
    }
    return text;
}

std::string sha256_of(const std::string& bytes) {
    sha256_state state;
    sha256_start(&state);
    sha256_feed(&state, bytes.data(), bytes.size());
    return sha256_finish(&state);
}

bool sha256_of_file(int fd, uint64_t size, std::string* digest, int* error_number) {
    sha256_state state;
    sha256_start(&state);
    char buffer[64 * 1024];
    uint64_t done = 0;
    while (done < size) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, size - done));
        // pread takes its own offset, so the descriptor's position neither matters nor moves; a
        // short read just advances `done` by less.
        ssize_t got = pread(fd, buffer, want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        // 0 means the file ended before `size`; that sets no errno, hence EIO.
        if (got <= 0) {
            *error_number = got < 0 ? errno : EIO;
            return false;
        }
        sha256_feed(&state, buffer, static_cast<size_t>(got));
        done += static_cast<uint64_t>(got);
    }
    *digest = sha256_finish(&state);
    return true;
}
