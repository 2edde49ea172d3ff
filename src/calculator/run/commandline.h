#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace osmira {

constexpr std::string_view kProgramName = "osmira.exe";

struct Options {
    enum class Action { Calculate, RunJobs, ShowJobs, ShowHelp, ShowVersion };
    Action action = Action::Calculate;
    // Relative to the current directory, as the launcher's run without
    // arguments expects.
    std::string input = "egeo_loc.txt";
    std::string output = "egeo_loc_ang.txt";
    double dut1 = 0.0; // UT1 - UTC, seconds
    unsigned threads = 0; // 0: as many as the cores the process may use
    // --batch: the list of jobs that stands for -i and -o; --task: the one
    // job of it to run, counted from 0 among its jobs.
    std::string batch;
    std::optional<std::uint64_t> task;
    // Put before every message of the run: the list's name and line, for a
    // job of a list.
    std::string messagePrefix;
};

// UT1 - UTC never leaves [-0.9, 0.9] s; a few seconds more let results be
// matched with tools that take Delta T = TT - UT1 instead (Delta T 0 needs
// 69 s), and no real use needs more than this.
constexpr double kMaxDut1 = 200.0;
constexpr unsigned kMaxThreads = 1024;

// osmira.exe [-i INPUT] [-o OUTPUT] [--dut1 SECONDS] [--threads N] [--help] [--version]
// osmira.exe --batch LIST [--task N | --dry-run] [--dut1 SECONDS] [--threads N]
// The word after -i, -o and --dut1 is their value, whatever it looks like:
// "-o -x" names the file "-x". Throws InputError.
Options parseCommandLine(int argc, const char *const argv[]);

std::string helpText();
std::string versionText();

} // namespace osmira
