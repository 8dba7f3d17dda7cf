/*
 * Reads CLOCK_MONOTONIC as whole milliseconds and sleeps by nanosleep, 1500 ms being split into 1
 * s and 500000000 ns.
 */
#include "platform/dos/elapsed_time.h"

#include <ctime>

long long monotonic_ms() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void sleep_ms(int milliseconds) {
    timespec wait = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000};
    nanosleep(&wait, nullptr);
}
