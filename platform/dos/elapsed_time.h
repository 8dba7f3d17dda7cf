// A clock for how long something takes: milliseconds from a start of its
// own, never set back by a change of the time of day.
#pragma once

long long monotonic_ms();
