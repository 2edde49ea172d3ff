#pragma once

#include <string>
#include <string_view>

namespace osmira {

constexpr std::string_view kProgramName = "osmira.exe";

struct Options {
    enum class Action { Calculate, ShowHelp, ShowVersion };
    Action action = Action::Calculate;
    // Relative to the current directory, as the launcher's run without
    // arguments expects.
    std::string input = "egeo_loc.txt";
    std::string output = "egeo_loc_ang.txt";
    double dut1 = 0.0; // UT1 - UTC, seconds
};

// osmira.exe [-i INPUT] [-o OUTPUT] [--dut1 SECONDS] [--help] [--version]
// The word after -i, -o and --dut1 is their value, whatever it looks like:
// "-o -x" names the file "-x". Throws InputError.
Options parseCommandLine(int argc, const char *const argv[]);

std::string helpText();
std::string versionText();

} // namespace osmira
