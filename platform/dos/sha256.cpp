/*
 * Computes SHA-256 digests over data held in memory or read from a descriptor. Start loads the
 * initial hash, feed gathers bytes into 64-byte blocks and compresses each full one into the hash,
 * and finish pads the tail and prints the result. The three share one sha256_state, which must be
 * started before the first feed and again after a finish, since finishing feeds the padding
 * through the same state.
 */
#include "platform/dos/sha256.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

const uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
    0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
    0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
    0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
    0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
    0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
    0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
    0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
    0xc67178f2,
};

// `bits` must stay within 1 to 31: with 0 the left shift would be by 32, which is undefined for a
// 32-bit value.
uint32_t rotate_right(uint32_t value, int bits) {
    return (value >> bits) | (value << (32 - bits));
}

void compress(uint32_t* hash, const unsigned char* block) {
    uint32_t w[64];
    // Words are big-endian whatever the host. The top byte is widened first, as shifting it by 24
    // as a promoted int could reach the sign bit.
    for (int i = 0; i < 16; ++i)
        w[i] = static_cast<uint32_t>(block[4 * i]) << 24 | block[4 * i + 1] << 16 |
               block[4 * i + 2] << 8 | block[4 * i + 3];
    for (int i = 16; i < 64; ++i) {
        uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
        uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
        w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t v[8];
    std::memcpy(v, hash, sizeof v);
    for (int i = 0; i < 64; ++i) {
        uint32_t s1 = rotate_right(v[4], 6) ^ rotate_right(v[4], 11) ^ rotate_right(v[4], 25);
        uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
        uint32_t t1 = v[7] + s1 + choice + round_constants[i] + w[i];
        uint32_t s0 = rotate_right(v[0], 2) ^ rotate_right(v[0], 13) ^ rotate_right(v[0], 22);
        uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
        // Moves every working word up one place, dropping the last, whose value t1 already holds.
        // v[4] is then the former v[3], so adding t1 there and rewriting v[0] completes the round.
        std::memmove(v + 1, v, 7 * sizeof v[0]);
        v[4] += t1;
        v[0] = t1 + s0 + majority;
    }
    for (int i = 0; i < 8; ++i)
        hash[i] += v[i];
}

}  // namespace

void sha256_start(sha256_state* state) {
    static const uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                        0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    std::memcpy(state->hash, initial, sizeof initial);
    state->filled = 0;
    state->length = 0;
}

// Between calls `filled` stays below 64, because a full block is compressed at once; so `take` is
// never 0 and the loop always advances.
void sha256_feed(sha256_state* state, const void* data, size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    state->length += size;
    while (size > 0) {
        size_t take = std::min(size, sizeof state->block - state->filled);
        std::memcpy(state->block + state->filled, bytes, take);
        state->filled += take;
        bytes += take;
        size -= take;
        if (state->filled == sizeof state->block) {
            compress(state->hash, state->block);
            state->filled = 0;
        }
    }
}

std::string sha256_finish(sha256_state* state) {
    // Taken before the padding is fed, which adds to `length` too.
    uint64_t bits = state->length * 8;
    unsigned char pad[72] = {0x80};
    // Pads to 56 bytes modulo 64, leaving 8 for the bit count. With 3 bytes waiting, 53 + 8 fill
    // the block; with 60, 60 + 8 run to the end of a second one. The longest case, 56 waiting,
    // needs 64 + 8 = 72 bytes, the size of `pad`.
    size_t pad_size = (state->filled < 56 ? 56 : 120) - state->filled;
    for (int i = 0; i < 8; ++i)
        pad[pad_size + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    sha256_feed(state, pad, pad_size + 8);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (uint32_t word : state->hash)
        for (int shift = 28; shift >= 0; shift -= 4)
            text += digits[(word >> shift) & 0xF];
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
        // Reading at an explicit offset leaves the descriptor's own file position where the caller
        // had it.
        ssize_t got = pread(fd, buffer, want, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        // A read of 0 means the file ended before `size` bytes; errno is not set then, so EIO
        // stands in. `digest` is left untouched.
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
