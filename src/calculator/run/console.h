#pragma once

#include <string_view>

namespace osmira {

// Standard error as the progress line sees it.
bool stderrIsTerminal();
// Writes all of `text`, or gives up quietly: progress is a courtesy, and
// the run never fails over it.
void writeToStderr(std::string_view text);

} // namespace osmira
