// How fast osmira.exe computes and how much memory it takes.
//
// First the core on its own: the Sun's terms for a new instant, and the
// angles of one point once they are known. Then the real program on
// generated files: an image whose lines each share one instant, points that
// each have an instant of their own, and a small file beside a large one to
// show that memory does not grow with the file.
//
//   bench_calc [--lines N] [--width N] [--single N] [--dir DIR]
//
// With --dir the files are written there and kept; otherwise they go to a
// fresh folder under /tmp, removed at the end.
#include "sun.h"
#include "utctime.h"
#include "viewgeometry.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace osmira;
using Clock = std::chrono::steady_clock;

namespace {

struct Settings {
    int lines = 2000;  // image lines, one instant each
    int width = 1500;  // points per image line
    int single = 100000; // points with an instant each
    std::string folder; // where the files go and stay; a fresh one under /tmp if empty
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Keeps the optimiser from dropping work whose result is unused.
volatile double sink;

void benchCore()
{
    constexpr int kInstants = 3000;
    UtcInstant t = parseUtc("2021-07-14T11:02:37.418Z");
    auto start = Clock::now();
    double check = 0;
    for (int i = 0; i < kInstants; ++i) {
        t.jd2 += 0.01 / 86400.0;
        check += sunAt(t, -0.15).position.x;
    }
    const double perInstant = seconds(Clock::now() - start) / kInstants;
    sink = check;

    constexpr int kPoints = 2000000;
    const SunAtInstant sun = sunAt(t, -0.15);
    const Vec3 satellite = groundPoint(35.95, -5.62, 705000.0).position;
    start = Clock::now();
    for (int i = 0; i < kPoints; ++i) {
        const GroundPoint g = groundPoint(35.3 + i * 5e-7, -1.6 - i * 4e-6, 50.0 + (i % 700));
        const LookAngles s = sunAngles(sun, g);
        const LookAngles v = viewAngles(g, satellite);
        check += s.zenith + s.azimuth + v.zenith + v.azimuth;
    }
    const double perPoint = seconds(Clock::now() - start) / kPoints;
    sink = check;

    std::printf("core library, in process:\n");
    std::printf("  the Sun at a new instant    %8.2f us   %10.0f instants/s\n", perInstant * 1e6,
                1.0 / perInstant);
    std::printf("  angles of one point         %8.3f us   %10.0f points/s\n", perPoint * 1e6,
                1.0 / perPoint);
}

// A descending pass over the Strait of Gibraltar, a line every 10 ms; with
// perPointTime every point moves on by 10 ms instead.
void writeInput(const std::string &path, int lines, int width, bool perPointTime)
{
    std::FILE *f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::fprintf(f, "# time lat lon h x y z\n");
    long step = 0;
    for (int line = 0; line < lines; ++line) {
        const double alongTrack = line * 0.00063; // degrees of latitude per line
        const Vec3 sat = groundPoint(35.95 - alongTrack, -5.62 - alongTrack * 0.18, 705000.0).position;
        for (int p = 0; p < width; ++p, ++step) {
            const long ms = 37418 + 10 * (perPointTime ? step : line);
            const double across = (p - width / 2.0) / width;
            std::fprintf(f, "2021-07-14T11:%02ld:%02ld.%03ldZ %.7f %.7f %.1f %.2f %.2f %.2f\n",
                         2 + ms / 60000, ms / 1000 % 60, ms % 1000, 35.95 - alongTrack - across * 1.15,
                         -5.62 + across * 7.9, 50.0 + (p % 97) * 3.0, sat.x, sat.y, sat.z);
        }
    }
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

struct Run {
    double wall = 0;
    double cpu = 0;
    long maxRssKiB = 0;
};

Run runCalculator(const std::string &in, const std::string &out)
{
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execl(OSMIRA_CALCULATOR, "osmira.exe", "-i", in.c_str(), "-o", out.c_str(),
                static_cast<char *>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "osmira.exe failed on %s\n", in.c_str());
        std::exit(1);
    }
    Run r;
    r.wall = seconds(Clock::now() - start);
    r.cpu = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec * 1e-6 + usage.ru_stime.tv_sec
            + usage.ru_stime.tv_usec * 1e-6;
    r.maxRssKiB = usage.ru_maxrss;
    return r;
}

long fileMiB(const std::string &path)
{
    struct stat st = {};
    ::stat(path.c_str(), &st);
    return static_cast<long>(st.st_size >> 20);
}

void benchProgram(const Settings &s)
{
    std::string folder = s.folder;
    if (folder.empty()) {
        char pattern[] = "/tmp/bench_calc-XXXXXX";
        if (!::mkdtemp(pattern)) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        folder = pattern;
    }
    struct Case {
        const char *name;
        const char *file;
        int lines, width;
        bool perPointTime;
    };
    const Case cases[] = {
        {"small file, shared instants", "small", 10, 1000, false},
        {"image lines, shared instants", "image", s.lines, s.width, false},
        {"an instant per point", "instants", 1, s.single, true},
    };

    std::printf("\nosmira.exe on files (input and output in %s):\n", folder.c_str());
    // Rates per second of the program's own CPU time (user + system): what
    // one core does, whatever else the machine is busy with.
    std::printf("  %-30s %10s %7s %7s %7s %12s %10s\n", "case", "points", "MiB in", "wall s",
                "cpu s", "points/s", "max RSS");
    for (const Case &c : cases) {
        const std::string in = folder + "/" + c.file + ".txt";
        const std::string out = folder + "/" + c.file + "_ang.txt";
        writeInput(in, c.lines, c.width, c.perPointTime);
        const long points = static_cast<long>(c.lines) * c.width;
        const Run r = runCalculator(in, out);
        std::printf("  %-30s %10ld %7ld %7.2f %7.2f %12.0f %6.1f MiB\n", c.name, points, fileMiB(in),
                    r.wall, r.cpu, points / std::max(r.cpu, 1e-3), r.maxRssKiB / 1024.0);
        if (s.folder.empty()) {
            std::remove(in.c_str());
            std::remove(out.c_str());
        }
    }
    if (s.folder.empty())
        ::rmdir(folder.c_str());
    std::printf("\naims: >= 1000000 points/s with shared instants, >= 20000 points/s with an "
                "instant per point, the same max RSS for small and large files\n");
}

} // namespace

int main(int argc, char *argv[])
{
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--lines" && hasValue)
            s.lines = std::atoi(argv[++i]);
        else if (arg == "--width" && hasValue)
            s.width = std::atoi(argv[++i]);
        else if (arg == "--single" && hasValue)
            s.single = std::atoi(argv[++i]);
        else if (arg == "--dir" && hasValue)
            s.folder = argv[++i];
        else {
            std::fprintf(stderr, "usage: bench_calc [--lines N] [--width N] [--single N] [--dir DIR]\n");
            return 2;
        }
    }
    benchCore();
    benchProgram(s);
    return 0;
}
