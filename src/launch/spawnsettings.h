#pragma once

// What every start of ours shares: the checks on a command before it runs,
// posix_spawn's settings for a child that takes nothing of ours along, and the
// collection of its end. Internal to this library.

#include "detached.h"

#include <spawn.h>
#include <sys/types.h>
#include <vector>

namespace launch::detail {

// posix_spawn's two sets of settings, released however we leave. (glibc's
// init functions only clear memory; they cannot fail.)
struct SpawnSettings {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;

    SpawnSettings();
    ~SpawnSettings();
    SpawnSettings(const SpawnSettings &) = delete;
    SpawnSettings &operator=(const SpawnSettings &) = delete;
};

StartResult failure(int error, const std::string &program);

// EINVAL for what cannot run as asked: a program that is not an absolute path,
// or a NUL byte anywhere, which would cut a path or an argument short.
int checkCommand(const Command &command);

// argv for `command`, pointing into it: keep `command` alive while it is used.
std::vector<char *> argumentVector(const Command &command);

// Default handling for every signal, none blocked, and a session of its own,
// away from our terminal and its signals.
int resetSignalsAndSession(SpawnSettings &settings);

// The working directory `command` asks for, if any; then every descriptor
// from `firstClosed` on is closed, whether or not it was marked close-on-exec.
int chdirAndCloseFrom(SpawnSettings &settings, const Command &command, int firstClosed);

// posix_spawn(), not posix_spawnp(): no PATH search, and no second try
// through /bin/sh for a file that is not a program. Reports a failed exec or
// chdir as its result. `environment`, when given, replaces ours.
int spawn(pid_t &pid, const Command &command, SpawnSettings &settings, char *const *environment = nullptr);

// A descriptor of ours that a detached program gets as `target`.
struct Passed {
    int fd;
    int target;
};

// Spawns `command` as a detached program: stdin from /dev/null, our stdout
// and stderr (/dev/null for either that we have closed), then `passed`
// handed over in order (so that one may move aside
// before another takes its number), and nothing else; signals and session as
// resetSignalsAndSession() leaves them.
int spawnDetached(pid_t &pid, const Command &command, const std::vector<Passed> &passed = {});

// Closes `fd` if it is open, and marks it closed (-1).
void closeIfOpen(int &fd);

// The program is our child until it ends; someone must collect its exit
// status or it lingers as a zombie. A small thread does that, so that nothing
// of ours ever waits for it.
void reapWhenDone(pid_t pid);

} // namespace launch::detail
