// Prints the SHA-256 of a file as the catalogue gets it, in sha256sum's
// form, so that the two can be timed side by side as whole processes:
//
//   head -c 100000000 /dev/urandom >big
//   digest_bench big        against        sha256sum big
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/dos/sha256.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: digest_bench FILE\n");
        return 2;
    }
    int fd = open(argv[1], O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0) {
        std::fprintf(stderr, "digest_bench: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::string digest;
    int error_number = 0;
    if (!sha256_of_file(fd, static_cast<uint64_t>(info.st_size), &digest, &error_number)) {
        std::fprintf(stderr, "digest_bench: %s: %s\n", argv[1], std::strerror(error_number));
        return 1;
    }
    std::printf("%s  %s\n", digest.c_str(), argv[1]);
    return 0;
}
