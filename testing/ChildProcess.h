// Runs a piece of a test in a forked child process, so that what it does to process-wide state
// (standard output and error redirected into a log file, the platform component table) cannot disturb
// the test runner. The child's GoogleTest failures are not seen by the parent: the function reports
// through its exit code (0 = success) and the parent asserts on it.
#pragma once

#include <functional>

namespace ash::testing {

// The child's exit code, or 128 + signal number when it was killed by a signal, or -1 when it could not
// be started.
int RunInChild(const std::function<int()>& body);

} // namespace ash::testing
