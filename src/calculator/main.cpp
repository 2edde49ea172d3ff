/*
 * Parses the command line, then either prints the help or version text or hands the options to
 * calculate(), whose result becomes the exit status.
 */
#include "calculation.h"
#include "commandline.h"
#include "inputerror.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    osmira::Options options;
    try {
        options = osmira::parseCommandLine(argc, argv);
    } catch (const osmira::InputError &e) {
        // The error's text lacks the program's name, so it is put in front here.
        std::fprintf(stderr, "%s: %s\n", osmira::kProgramName.data(), e.what());
        return osmira::kBadInput;
    }
    switch (options.action) {
    case osmira::Options::Action::ShowHelp:
        std::fputs(osmira::helpText().c_str(), stdout);
        return osmira::kDone;
    case osmira::Options::Action::ShowVersion:
        std::fputs(osmira::versionText().c_str(), stdout);
        return osmira::kDone;
    case osmira::Options::Action::Calculate:
        break;
    }
    return osmira::calculate(options);
}
