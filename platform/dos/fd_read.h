// Reading an open file to its end, for the drives and the text files.
#pragma once

#include <cstddef>
#include <string>

// Reads from the current offset to the end, or to max_bytes (*cut then
// tells whether more was there). False with the errno on a read error.
bool read_to_end(int fd, size_t max_bytes, std::string* contents, bool* cut, int* error_number);

// The whole of it, however long.
bool read_whole(int fd, std::string* contents, int* error_number);
