#include "console.h"

#include "writeall.h"

#include <unistd.h>

namespace osmira {

bool stderrIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

void writeToStderr(std::string_view text)
{
    // Nowhere to tell of a failure to tell.
    shared::writeAll(STDERR_FILENO, text);
}

} // namespace osmira
