#pragma once

// Starting a program that outlives us: no shell, no PATH search, nothing of
// ours leaking into it, and no zombie left behind.

#include <optional>
#include <string>
#include <vector>

namespace launch {

struct Command {
    std::string program;                          // an absolute path, run as is
    std::vector<std::string> arguments;           // argv[1..], byte for byte
    std::optional<std::string> workingDirectory;  // none: ours
};

// Why a start failed; `error` is 0 when it did not.
struct StartResult {
    int error = 0;        // errno; on Windows the system's code, as GetLastError() gives it
    std::string reason;   // the system's words for `error`
    std::string program;  // what could not be started

    explicit operator bool() const { return error == 0; }
};

// Starts `command` and returns as soon as it runs (or failed to), without
// waiting for it to end. The program gets stdin from /dev/null, our stdout and
// stderr (/dev/null for one we have closed) and no other descriptor, default
// signal handling with nothing blocked, and a session of its own. Its end is
// collected in the background, so it never lingers as a zombie.
//
// Failures come back instead of vanishing in the child: a missing program, one
// that is not executable or not a program, a working directory that is gone,
// no resources, and an argument that cannot be passed as it is (a NUL byte).
//
// On Windows the program gets a console of its own, shown normally, and none
// of our handles; a text that is not UTF-8 cannot be passed either.
StartResult startDetached(const Command &command);

} // namespace launch
