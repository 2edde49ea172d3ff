// Windows only: the calculator in a console of its own, as the system starts
// a console program from a window; nothing to reap there.
#include "detached.h"

#include "process_win.h"

#include <windows.h>

namespace launch {

StartResult startDetached(const Command &command)
{
    detail::Handle process;
    if (const DWORD error = detail::createProcess(command, CREATE_NEW_CONSOLE, {}, process))
        return detail::failure(error, command.program);
    return {};
}

} // namespace launch
