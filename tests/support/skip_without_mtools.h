// Skips a test that needs the mtools programs where they are not installed:
// image drives reach their diskettes only through them, so such a test
// could show nothing there. Each test program brings its own
// mtools_installed(): the unit tests ask the program's own runner, the
// end-to-end tests, which link nothing of the program, their own.
#pragma once

#include <gtest/gtest.h>

#define SKIP_WITHOUT_MTOOLS()                                                \
    do {                                                                     \
        if (!mtools_installed())                                             \
            GTEST_SKIP() << "mtools is not installed (no mformat on PATH)"; \
    } while (0)
