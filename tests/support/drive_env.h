// Points drive A: (and B:) at something for one test, and puts the
// environment back afterwards.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/drives/drive.h"

struct drive_env {
    explicit drive_env(const std::string& drive_a, const std::string& drive_b = "") {
        setenv("VELMORA_DRIVE_A", drive_a.c_str(), 1);
        if (drive_b.empty())
            unsetenv("VELMORA_DRIVE_B");
        else
            setenv("VELMORA_DRIVE_B", drive_b.c_str(), 1);
        std::string ignored;
        drive_configure(1, &ignored);
        drive_configure(2, &ignored);
    }
    ~drive_env() {
        unsetenv("VELMORA_DRIVE_A");
        unsetenv("VELMORA_DRIVE_B");
    }
};
