// Runs part of a test in a child process as the unprivileged user nobody
// (65534) when the tests run as root, as CI does: permissions do not stop
// root, and a test of what they stop must run as a user they do stop.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include <gtest/gtest.h>

constexpr uid_t nobody_id = 65534;

inline ::testing::AssertionResult run_unprivileged(const std::function<void()>& body) {
    std::fflush(nullptr);
    pid_t child = fork();
    if (child < 0)
        return ::testing::AssertionFailure() << "fork failed";
    if (child == 0) {
        if (geteuid() == 0 &&
            (setgroups(0, nullptr) != 0 || setgid(nobody_id) != 0 || setuid(nobody_id) != 0))
            _exit(3);
        body();
        std::fflush(nullptr);
        // The child's failures were printed as they happened; its status
        // carries them to the parent.
        _exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return ::testing::AssertionSuccess();
    if (WIFEXITED(status) && WEXITSTATUS(status) == 3)
        return ::testing::AssertionFailure() << "could not become user " << nobody_id;
    return ::testing::AssertionFailure() << "the unprivileged part failed (status " << status << ")";
}
