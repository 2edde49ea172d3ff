/*
 * Parses the arguments into one Options value, then lets its action choose between printing help
 * or version, handling a job list and making one calculation.
 */
#include "program.h"

#include "calculation.h"
#include "commandline.h"
#include "inputerror.h"
#include "joblist.h"

#include <cstdio>

namespace osmira {

int runProgram(int argc, const char *const argv[])
{
    Options options;
    try {
        // Only InputError becomes a status here; any other exception leaves this function.
        options = parseCommandLine(argc, argv);
    } catch (const InputError &e) {
        std::fprintf(stderr, "%s: %s\n", kProgramName.data(), e.what());
        return kBadInput;
    }
    switch (options.action) {
    case Options::Action::ShowHelp:
        std::fputs(helpText().c_str(), stdout);
        return kDone;
    case Options::Action::ShowVersion:
        std::fputs(versionText().c_str(), stdout);
        return kDone;
    case Options::Action::RunJobs:
        return runJobs(options);
    case Options::Action::ShowJobs:
        return printJobs(options);
    case Options::Action::Calculate:
        // The single run follows the switch; the other cases have returned.
        break;
    }
    return calculate(options);
}

} // namespace osmira
