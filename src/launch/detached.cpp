#include "detached.h"

#include "spawnsettings.h"

#include <fcntl.h>
#include <unistd.h>

namespace launch {

StartResult startDetached(const Command &command)
{
    using namespace detail;
    if (const int error = checkCommand(command))
        return failure(error, command.program);

    // stdin from /dev/null; our stdout and stderr; nothing else.
    SpawnSettings settings;
    int error = posix_spawn_file_actions_addopen(&settings.files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (error == 0)
        error = chdirAndCloseFrom(settings, command, STDERR_FILENO + 1);
    if (error == 0)
        error = resetSignalsAndSession(settings);

    pid_t pid = 0;
    if (error == 0)
        error = spawn(pid, command, settings);
    if (error != 0)
        return failure(error, command.program);
    reapWhenDone(pid);
    return {};
}

} // namespace launch
