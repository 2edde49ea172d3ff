#include "console.h"

#include <algorithm>
#include <windows.h>

namespace osmira {

bool stderrIsTerminal()
{
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (err == INVALID_HANDLE_VALUE || err == nullptr || !GetConsoleMode(err, &mode))
        return false;
    // The progress line erases its end as on a terminal; a console that
    // cannot take that escape shows a line that ends a little untidy.
    if (!(mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING))
        SetConsoleMode(err, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    return true;
}

void writeToStderr(std::string_view text)
{
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    std::size_t done = 0;
    while (done < text.size()) {
        DWORD n = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1 << 20));
        if (!WriteFile(err, text.data() + done, chunk, &n, nullptr) || n == 0)
            return;
        done += n;
    }
}

} // namespace osmira
