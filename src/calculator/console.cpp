/*
 * Tells whether stderr is a terminal, and writes text to it directly, past stdio's buffers.
 */
#include "console.h"

#include <unistd.h>

namespace osmira {

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void writeToStderr(std::string_view text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
        // On an error the rest is dropped silently.
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace osmira
