#include "orderedpool.h"

#include <bit>
#include <windows.h>

namespace osmira {

unsigned usableCores()
{
    // The cores this process may use, which a job or `start /affinity` can
    // make fewer than the machine's. The mask covers one processor group,
    // where Windows starts a process.
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return static_cast<unsigned>(std::popcount(static_cast<unsigned long long>(process)));
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

} // namespace osmira
