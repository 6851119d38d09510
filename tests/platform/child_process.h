#pragma once

#include <sys/types.h>

#include <functional>

namespace testsupport_platform {

// Runs `body` in a forked child and returns its exit code (-1 when it did not exit normally).
int RunInChild(const std::function<int()>& body);

// Starts `body` in a forked child and returns its pid without waiting.
pid_t StartChild(const std::function<int()>& body);

// Waits for `pid` and returns its exit code (-1 when it did not exit normally).
int WaitChild(pid_t pid);

// Runs `body` in a child process with the ids of the unprivileged user "nobody" when this process
// runs as root, else in the current user's child: permission tests must not be bypassed by root.
int RunUnprivileged(const std::function<int()>& body);

}  // namespace testsupport_platform
