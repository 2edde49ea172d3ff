/*
 * Refuses a bad command before spawning, turns either step's error code into a StartResult, and
 * passes only a spawned pid to reapWhenDone().
 */
#include "detached.h"

#include "spawnsettings.h"

namespace launch {

StartResult startDetached(const Command &command)
{
    using namespace detail;
    if (const int error = checkCommand(command))
        return failure(error, command.program);

    pid_t pid = 0;
    if (const int error = spawnDetached(pid, command))
        return failure(error, command.program);
    reapWhenDone(pid);
    return {};
}

} // namespace launch
