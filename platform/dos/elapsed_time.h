// A clock for how long something takes: milliseconds from a start of its
// own, never set back by a change of the time of day.
#pragma once

long long monotonic_ms();
// Waits so long, or less when a signal comes.
void sleep_ms(int milliseconds);
