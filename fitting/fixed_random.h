// Numbers from a generator of a fixed seed (splitmix64), for the solver's
// random choices: the same files give the same groups on every machine
// and every standard library.
#pragma once

#include <cstdint>

inline uint64_t fixed_random_next(uint64_t* state) {
    *state += 0x9E3779B97F4A7C15ull;
    uint64_t z = *state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A number of [0, 1).
inline double fixed_random_unit(uint64_t* state) {
    return static_cast<double>(fixed_random_next(state) >> 11) / 9007199254740992.0;
}
