#include "detached.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <system_error>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace launch {
namespace {

StartResult failure(int error)
{
    return {error, std::strerror(error)};
}

bool holdsNul(const std::string &text)
{
    return text.find('\0') != std::string::npos;
}

// posix_spawn's two sets of settings, released however we leave. (glibc's
// init functions only clear memory; they cannot fail.)
struct SpawnSettings {
    posix_spawn_file_actions_t files;
    posix_spawnattr_t attributes;

    SpawnSettings()
    {
        posix_spawn_file_actions_init(&files);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSettings()
    {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
    }
    SpawnSettings(const SpawnSettings &) = delete;
    SpawnSettings &operator=(const SpawnSettings &) = delete;
};

// The program gets nothing of ours but stdout and stderr: stdin from
// /dev/null, every other descriptor closed, whether or not we marked it
// close-on-exec; default handling for every signal, none blocked; a session
// of its own, away from our terminal and its signals.
int describeChild(SpawnSettings &s, const Command &command)
{
    int error = posix_spawn_file_actions_addclosefrom_np(&s.files, STDERR_FILENO + 1);
    if (error == 0)
        error = posix_spawn_file_actions_addopen(&s.files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0 && command.workingDirectory)
        error = posix_spawn_file_actions_addchdir_np(&s.files, command.workingDirectory->c_str());

    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    if (error == 0)
        error = posix_spawnattr_setsigdefault(&s.attributes, &all);
    if (error == 0)
        error = posix_spawnattr_setsigmask(&s.attributes, &none);
    if (error == 0)
        error = posix_spawnattr_setflags(&s.attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK
                                                            | POSIX_SPAWN_SETSID);
    return error;
}

// The program is our child until it ends; someone must collect its exit
// status or it lingers as a zombie. A small thread does that, so that
// nothing of ours ever waits for it.
void reapWhenDone(pid_t pid)
{
    try {
        std::thread([pid] {
            while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error &) {
        // Out of threads: the program runs all the same, and what is left of
        // it once it ends goes with us.
    }
}

} // namespace

StartResult startDetached(const Command &command)
{
    // A NUL would cut a path short and run or pass something else than asked.
    if (holdsNul(command.program) || command.program.empty() || command.program.front() != '/')
        return failure(EINVAL);
    if (command.workingDirectory && holdsNul(*command.workingDirectory))
        return failure(EINVAL);
    for (const auto &argument : command.arguments)
        if (holdsNul(argument))
            return failure(EINVAL);

    std::vector<char *> argv;
    argv.reserve(command.arguments.size() + 2);
    argv.push_back(const_cast<char *>(command.program.c_str()));
    for (const auto &argument : command.arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    SpawnSettings settings;
    if (const int error = describeChild(settings, command))
        return failure(error);

    // posix_spawn(), not posix_spawnp(): no PATH search, and no second try
    // through /bin/sh for a file that is not a program. It shares our memory
    // until the exec instead of copying it, and reports a failed exec or
    // chdir as its result.
    pid_t pid = 0;
    if (const int error = posix_spawn(&pid, argv[0], &settings.files, &settings.attributes,
                                      argv.data(), environ))
        return failure(error);
    reapWhenDone(pid);
    return {};
}

} // namespace launch
