// SHA-256, for the catalogue's record of the bytes copied and the check
// that reads them back. Computed by nettle, which uses the processor's SHA
// instructions where it has them. Fed in pieces of any size.
#pragma once

#include <nettle/sha2.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct sha256_state {
    sha256_ctx context;
};

void sha256_start(sha256_state* state);
void sha256_feed(sha256_state* state, const void* data, size_t size);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256_finish(sha256_state* state);

std::string sha256_of(const std::string& bytes);
// Of the first `size` bytes of an open file, read from its start; false
// with the errno when they cannot all be read.
bool sha256_of_file(int fd, uint64_t size, std::string* digest, int* error_number);
