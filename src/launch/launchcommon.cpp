// What the Linux and Windows builds start alike: the placeholder test and the
// calculator's place, and the default-file run. (How a relative input is
// anchored, and so the path run, is each system's own.)
#include "launch.h"

namespace launch {

bool isInputPlaceholder(std::string_view inputText)
{
    return inputText == kInputPlaceholder;
}

std::string calculatorPath(const std::string &programDir)
{
    return programDir + std::string(kCalculatorName);
}

Command defaultRun(const std::string &programDir)
{
    return {calculatorPath(programDir), {}, std::nullopt};
}

} // namespace launch
