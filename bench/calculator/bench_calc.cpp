// How fast osmira.exe computes and how much memory it takes.
//
// First the core on its own: the Sun's full terms at a node, the Sun at a
// new instant between nodes, a time read, and the angles of one point. Then
// the real program on generated files: a small file, an image whose lines
// each share one instant (on one thread and on every core, written to the
// disk and to /dev/null), and points that each have an instant of their own. Every case runs several times, with
// its input cold (dropped from the page cache first) and warm (just read);
// the tables give the median and, in brackets, the lowest and highest. The
// runs on one file take turns between one thread and every core, and each
// writes a new output file. Last, one thread is held to each core in turn,
// to show how alike the cores are. Then binary images (an ENVI image in, one
// out) beside text on the same points, two threads against one on a large
// image beside two one-thread runs at once, and the memory of a small image
// and a large one (see benchImages()). At the end a NumPy peer, the angles as a
// user of the field would work them out in Python (numpy_peer.py), against
// the calculator on the same image: speed, memory and how far the angles
// differ (see benchPeer()). --peer-only runs the peer alone.
//
//   bench_calc [--lines N] [--width N] [--single N] [--repeat N] [--dir DIR]
//              [--image-points N] [--big-image-points N] [--images-only]
//              [--peer-points N] [--peer-only]
//
// With --dir the input files are written there and kept; otherwise they go
// to a fresh folder under /tmp, removed at the end. Every N is a whole
// number of at least 1; the images' points are rounded up to whole lines of
// 2000, so that --image-points 1000 gives an image of one line.
//
// Rates are per second of CPU time (user + system) unless they say "wall":
// CPU time is what a core did for us, whatever else the machine was busy
// with; wall time shows what several threads gain, and suffers from every
// other process on the machine.
#include "batchangles.h"
#include "orderedpool.h"
#include "sun.h"
#include "utctime.h"
#include "viewgeometry.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace osmira;
using Clock = std::chrono::steady_clock;

namespace {

struct Settings {
    int lines = 2000;    // image lines, one instant each
    int width = 1500;    // points per image line
    int single = 1000000; // points with an instant each
    int repeat = 7;      // runs of each case
    std::string folder;  // where the files go and stay; a fresh one under /tmp if empty
    int imagePoints = 2000000;     // text and image beside each other
    int bigImagePoints = 10000000; // two threads against one
    bool imagesOnly = false;
    int peerPoints = 1000000; // the NumPy peer and the calculator
    bool peerOnly = false;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double cpuNow()
{
    timespec t = {};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Spread {
    double median = 0, low = 0, high = 0;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
    return {median, values.front(), values.back()};
}

// Keeps the optimiser from dropping work whose result is unused.
volatile double sink;

// CPU seconds per call of `work`, `calls` at a time, as a spread over runs.
template <class Work>
Spread perCall(int runs, int calls, Work work)
{
    std::vector<double> samples;
    for (int r = 0; r < runs; ++r) {
        const double start = cpuNow();
        double check = 0;
        for (int i = 0; i < calls; ++i)
            check += work(r * calls + i);
        samples.push_back((cpuNow() - start) / calls);
        sink = check;
    }
    return spread(samples);
}

void printCore(const char *what, Spread s, const char *unit)
{
    std::printf("  %-40s %9.3f us  [%.3f-%.3f]  %12.0f %s\n", what, s.median * 1e6, s.low * 1e6,
                s.high * 1e6, 1.0 / s.median, unit);
}

// CPU seconds for the angles of a point, a block of 4096 at a time, as the
// program works them out: in lanes, rounded and checked; the satellite and
// the Sun as over the Strait of Gibraltar.
Spread blockAnglesPerPoint(int runs)
{
    const SunAtInstant sun = SunEphemeris().at(parseUtc("2021-07-14T11:02:37.418Z"), -0.15);
    const Vec3 satellite = groundPoint(35.95, -5.62, 705000.0).position;
    constexpr int kBlock = 4096;
    std::vector<double> columns[14];
    for (std::vector<double> &column : columns)
        column.resize(kBlock);
    std::vector<std::uint8_t> refused(kBlock);
    for (int i = 0; i < kBlock; ++i) {
        columns[0][i] = 35.3 + i * 5e-7;
        columns[1][i] = -1.6 - i * 4e-6;
        columns[2][i] = 50.0 + (i % 700);
        const double numbers[6] = {satellite.x, satellite.y, satellite.z, sun.position.x, sun.position.y,
                                   sun.position.z};
        for (int k = 0; k < 6; ++k)
            columns[3 + k][i] = numbers[k];
    }
    const AngleColumns block{columns[0].data(), columns[1].data(), columns[2].data(),
                             {columns[3].data(), columns[4].data(), columns[5].data()},
                             {columns[6].data(), columns[7].data(), columns[8].data()},
                             {columns[9].data(), columns[10].data(), columns[11].data(), columns[12].data(),
                              columns[13].data()},
                             refused.data(), kBlock};
    const Spread perBlock = perCall(runs, 250, [&](int) {
        anglesOfColumns(block);
        return columns[9][0];
    });
    return {perBlock.median / kBlock, perBlock.low / kBlock, perBlock.high / kBlock};
}

void benchCore(int runs)
{
    std::printf("core library, in process (CPU time per call; median [lowest-highest] of %d runs):\n",
                runs);
    const UtcInstant start = parseUtc("2021-07-14T11:02:37.418Z");
    const TwoPartDate tt = terrestrialTime(start);

    printCore("the Sun's full terms at a node (ERFA)", perCall(runs, 200, [&](int i) {
                  return sunIntermediate({tt.jd1, tt.jd2 + i * 0.125}).x;
              }),
              "nodes/s");

    // Every call a new instant 10 ms on, as when each pixel has its own
    // time; the nodes it needs come every 3 hours.
    SunEphemeris ephemeris;
    printCore("the Sun at a new instant (interpolated)", perCall(runs, 1000000, [&](int i) {
                  UtcInstant t = start;
                  t.secondsOfDay += (i % 1000000) * 0.01 - 5000.0;
                  return ephemeris.at(t, -0.15).position.x;
              }),
              "instants/s");

    char texts[1000][32];
    for (int i = 0; i < 1000; ++i) {
        const int ms = 37418 + 10 * i;
        std::snprintf(texts[i], sizeof texts[i], "2021-07-14T11:%02d:%02d.%03dZ", 2 + ms / 60000,
                      ms / 1000 % 60, ms % 1000);
    }
    UtcParser parser;
    printCore("a time read", perCall(runs, 1000000, [&](int i) {
                  return parser.parse(texts[i % 1000]).jd2;
              }),
              "times/s");

    const SunAtInstant sun = ephemeris.at(start, -0.15);
    const Vec3 satellite = groundPoint(35.95, -5.62, 705000.0).position;
    printCore("the angles of one point", perCall(runs, 1000000, [&](int i) {
                  const GroundPoint g = groundPoint(35.3 + (i % 2000000) * 5e-7, -1.6 - (i % 2000000) * 4e-6,
                                                    50.0 + (i % 700));
                  const LookAngles s = sunAngles(sun, g);
                  const LookAngles v = viewAngles(g, satellite);
                  return s.zenith + s.azimuth + v.zenith + v.azimuth;
              }),
              "points/s");

    const Spread perPoint = blockAnglesPerPoint(runs);
    printCore("the angles of a point, a block at a time", perPoint, "points/s");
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
            // Milliseconds of the day, from 11:02:37.418 on.
            const long ms = 39757418 + 10 * (perPointTime ? step : line);
            const double across = (p - width / 2.0) / width;
            std::fprintf(f, "2021-07-14T%02ld:%02ld:%02ld.%03ldZ %.7f %.7f %.1f %.2f %.2f %.2f\n",
                         ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000,
                         35.95 - alongTrack - across * 1.15, -5.62 + across * 7.9,
                         50.0 + (p % 97) * 3.0, sat.x, sat.y, sat.z);
        }
    }
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

// The same pass as an image: seven float64 bands, band-sequential as GDAL
// writes by default, little-endian, with its header beside it. A line an
// instant, 10 ms apart.
void writeImage(const std::string &path, int lines, int width)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        std::exit(1);
    }
    std::vector<double> band(static_cast<std::size_t>(width));
    for (int b = 0; b < 7; ++b) {
        for (int line = 0; line < lines; ++line) {
            const double alongTrack = line * 0.00063;
            const Vec3 sat = groundPoint(35.95 - alongTrack, -5.62 - alongTrack * 0.18, 705000.0).position;
            for (int p = 0; p < width; ++p) {
                const double across = (p - width / 2.0) / width;
                const double values[7] = {1626220800.0 + 39757.418 + 0.01 * line,
                                          35.95 - alongTrack - across * 1.15, -5.62 + across * 7.9,
                                          50.0 + (p % 97) * 3.0, sat.x, sat.y, sat.z};
                band[static_cast<std::size_t>(p)] = values[b];
            }
            std::fwrite(band.data(), sizeof(double), band.size(), f);
        }
    }
    if (std::fclose(f) != 0) {
        std::perror(path.c_str());
        std::exit(1);
    }
    const std::string header = path.substr(0, path.size() - 4) + ".hdr";
    std::FILE *h = std::fopen(header.c_str(), "w");
    std::fprintf(h, "ENVI\nsamples = %d\nlines = %d\nbands = 7\nheader offset = 0\ndata type = 5\n"
                    "interleave = bsq\nbyte order = 0\nband names = {time, lat, lon, h, x, y, z}\n",
                 width, lines);
    std::fclose(h);
}

// Drops the file's pages from the page cache, so that the next run reads it
// from the disk.
void makeCold(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

struct Run {
    double wall = 0;
    double cpu = 0;    // user and system
    double system = 0; // of it, the system's: reading, writing, syncing
    double maxRssMiB = 0;
};

// What wait4 said of a finished run started at `start`.
Run measuredRun(const rusage &usage, Clock::time_point start)
{
    Run r;
    r.wall = seconds(Clock::now() - start);
    r.system = static_cast<double>(usage.ru_stime.tv_sec) + usage.ru_stime.tv_usec * 1e-6;
    r.cpu = static_cast<double>(usage.ru_utime.tv_sec) + usage.ru_utime.tv_usec * 1e-6 + r.system;
    r.maxRssMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return r;
}

// Starts the real program; with core >= 0 it may only use that core.
// An output file of an earlier run is removed first, untimed: each run
// writes a new file, as a new image gets one. A device is left alone.
pid_t startCalculator(const std::string &in, const std::string &out, unsigned threads, int core)
{
    struct stat earlier = {};
    if (::lstat(out.c_str(), &earlier) == 0 && S_ISREG(earlier.st_mode))
        std::remove(out.c_str());
    const std::string threadsText = std::to_string(threads);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (core >= 0) {
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(core, &set);
            ::sched_setaffinity(0, sizeof set, &set);
        }
        ::execl(OSMIRA_CALCULATOR, "osmira.exe", "-i", in.c_str(), "-o", out.c_str(), "--threads",
                threadsText.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Waits for a started run, which must succeed; its wall time from `start`.
Run finishCalculator(pid_t pid, Clock::time_point start, const std::string &in)
{
    int status = 0;
    rusage usage = {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status)
        || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "osmira.exe failed on %s\n", in.c_str());
        std::exit(1);
    }
    return measuredRun(usage, start);
}

// One run of the real program; with core >= 0 it may only use that core.
Run runCalculator(const std::string &in, const std::string &out, unsigned threads, int core = -1)
{
    const auto start = Clock::now();
    return finishCalculator(startCalculator(in, out, threads, core), start, in);
}

// The first two cores this process may use, or none.
std::vector<int> firstTwoCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    std::vector<int> ids;
    if (usableCores() < 2 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return ids;
    for (int id = 0; id < CPU_SETSIZE && ids.size() < 2; ++id) {
        if (CPU_ISSET(id, &allowed))
            ids.push_back(id);
    }
    return ids;
}

// Image lines enough for `points` points, `width` to a line: whole lines,
// rounded up, so that an image always has at least one.
int linesFor(long points, int width)
{
    return static_cast<int>(std::max(1L, (points + width - 1) / width));
}

double fileMiB(const std::string &path)
{
    struct stat st = {};
    ::stat(path.c_str(), &st);
    return static_cast<double>(st.st_size) / (1 << 20);
}

struct Case {
    const char *name;
    const char *file;
    int lines, width;
    bool perPointTime;
    unsigned threads;
    bool toNull = false; // writes to /dev/null: the calculator's own work, without the disk
};

struct Measured {
    std::vector<double> wall, cpu;
    double maxRssMiB = 0;
};

// The cases of one file, cold and then warm. Their runs take turns, so that
// the machine's ups and downs fall on each of them alike: on a virtual
// machine a core's speed can change by half from one minute to the next.
void benchFile(const std::string &folder, const std::vector<Case> &cases, int repeat)
{
    const Case &first = cases.front();
    const std::string in = folder + "/" + first.file + ".txt";
    const std::string out = folder + "/" + first.file + "_ang.txt";
    writeInput(in, first.lines, first.width, first.perPointTime);
    const double points = static_cast<double>(first.lines) * first.width;

    for (const bool cold : {true, false}) {
        std::vector<Measured> measured(cases.size());
        if (!cold)
            runCalculator(in, out, 1); // warms the cache
        for (int r = 0; r < repeat; ++r) {
            for (std::size_t c = 0; c < cases.size(); ++c) {
                if (cold)
                    makeCold(in);
                const Run run = runCalculator(in, cases[c].toNull ? "/dev/null" : out,
                                              cases[c].threads);
                measured[c].wall.push_back(run.wall);
                measured[c].cpu.push_back(run.cpu);
                measured[c].maxRssMiB = std::max(measured[c].maxRssMiB, run.maxRssMiB);
            }
        }
        for (std::size_t c = 0; c < cases.size(); ++c) {
            const Measured &m = measured[c];
            std::vector<double> rate;
            for (double cpu : m.cpu)
                rate.push_back(points / std::max(cpu, 1e-3));
            const Spread w = spread(m.wall), u = spread(m.cpu), p = spread(rate);
            char wallText[32], cpuText[32], rateText[40];
            std::snprintf(wallText, sizeof wallText, "%.3f [%.3f-%.3f]", w.median, w.low, w.high);
            std::snprintf(cpuText, sizeof cpuText, "%.3f [%.3f-%.3f]", u.median, u.low, u.high);
            std::snprintf(rateText, sizeof rateText, "%.2fM [%.2f-%.2f]", p.median / 1e6,
                          p.low / 1e6, p.high / 1e6);
            std::printf("  %-34s %-4s %9.0f %7.1f  %-22s %-22s %-26s %8.2fM %5.1f MiB\n",
                        cases[c].name, cold ? "cold" : "warm", points, fileMiB(in), wallText,
                        cpuText, rateText, points / w.median / 1e6, m.maxRssMiB);
        }
        // Every core against one thread, in wall time: each run on every
        // core against the one-thread run just before it, which met the
        // same machine. The cases come in such pairs.
        for (std::size_t c = 0; c + 1 < cases.size(); c += 2) {
            if (cases[c + 1].threads <= cases[c].threads)
                continue;
            std::vector<double> gains;
            for (int r = 0; r < repeat; ++r)
                gains.push_back(measured[c].wall[std::size_t(r)] / measured[c + 1].wall[std::size_t(r)]);
            const Spread g = spread(gains);
            std::printf("    %-32s %-4s %.2fx [%.2f-%.2f]\n",
                        cases[c].toNull ? "every core against 1, /dev/null" : "every core against 1 thread",
                        cold ? "cold" : "warm", g.median, g.low, g.high);
        }
    }
    std::remove(out.c_str());
}

// One thread held to each core in turn, on the warm image: on a virtual
// machine the cores need not be alike, and two threads can then do no more
// than the faster core's rate plus the slower one's.
void benchEachCore(const std::string &folder, int repeat)
{
    const unsigned cores = usableCores();
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (cores < 2 || ::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    const std::string in = folder + "/image.txt";
    const std::string out = folder + "/image_ang.txt";
    std::vector<int> ids;
    for (int id = 0; id < CPU_SETSIZE && ids.size() < cores; ++id) {
        if (CPU_ISSET(id, &allowed))
            ids.push_back(id);
    }
    std::vector<std::vector<double>> walls(ids.size());
    for (int r = 0; r < repeat; ++r) {
        for (std::size_t i = 0; i < ids.size(); ++i)
            walls[i].push_back(runCalculator(in, out, 1, ids[i]).wall);
    }
    std::remove(out.c_str());
    std::printf("\nimage lines, warm, 1 thread held to one core (median wall s):");
    double fastest = 1e300, sumOfRates = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const double median = spread(walls[i]).median;
        std::printf("  core %d %.3f", ids[i], median);
        fastest = std::min(fastest, median);
        sumOfRates += 1.0 / median;
    }
    std::printf("\n  the most every core could give here: %.2fx the fastest core alone\n",
                fastest * sumOfRates);
}

// Binary images beside text: the same points as text in and out, and as an
// image in and out, on one thread, in CPU time, each image run against the
// text run just before it; then two threads against one on a large image
// written to the disk, in wall time; then the peak memory of a small image
// and a large one. Warm input: the disk is not what is measured.
void benchImages(const std::string &folder, const Settings &s)
{
    const std::string text = folder + "/pass.txt", textOut = folder + "/pass_ang.txt";
    const std::string image = folder + "/pass.bin", imageOut = folder + "/pass_ang.bin";
    const int width = 2000;
    const int lines = linesFor(s.imagePoints, width);
    const double points = static_cast<double>(lines) * width;
    writeInput(text, lines, width, false);
    writeImage(image, lines, width);
    runCalculator(text, textOut, 1);
    runCalculator(image, imageOut, 1);
    std::vector<double> textRate, imageRate, gain, angles, aroundAngles, ownAroundAngles;
    for (int r = 0; r < s.repeat; ++r) {
        const Run t = runCalculator(text, textOut, 1);
        const Run i = runCalculator(image, imageOut, 1);
        // The angles alone, in turns with the runs, so that both meet the
        // machine in the same mood.
        const double anglesAlone = blockAnglesPerPoint(1).median;
        textRate.push_back(points / t.cpu);
        imageRate.push_back(points / i.cpu);
        gain.push_back(t.cpu / i.cpu);
        angles.push_back(1.0 / anglesAlone);
        aroundAngles.push_back(i.cpu / points / anglesAlone);
        ownAroundAngles.push_back((i.cpu - i.system) / points / anglesAlone);
    }
    std::remove(text.c_str());
    std::remove(textOut.c_str());
    const auto line = [](const char *what, Spread p, const char *unit) {
        std::printf("  %-44s %7.2f%s [%.2f-%.2f]\n", what, p.median / (unit[0] == 'M' ? 1e6 : 1.0),
                    unit, p.low / (unit[0] == 'M' ? 1e6 : 1.0), p.high / (unit[0] == 'M' ? 1e6 : 1.0));
    };
    std::printf("\nbinary images beside text, %d runs each, warm (median [lowest-highest])\n", s.repeat);
    std::printf("  %.0f points, %d lines of %d, a line an instant, 1 thread, written to the disk:\n",
                points, lines, width);
    line("text in, text out: points per CPU s", spread(textRate), "M");
    line("image in, image out: points per CPU s", spread(imageRate), "M");
    line("image against text, CPU s of the same points", spread(gain), "x");
    line("the angles alone, a block at a time: per CPU s", spread(angles), "M");
    line("image run against the angles alone, a point", spread(aroundAngles), "x");
    line("  its user CPU alone, without the system's", spread(ownAroundAngles), "x");

    const int bigLines = linesFor(s.bigImagePoints, width);
    const std::string big = folder + "/big.bin", bigOut = folder + "/big_ang.bin";
    writeImage(big, bigLines, width);
    const double bigPoints = static_cast<double>(bigLines) * width;
    std::vector<double> one, two, twoGain;
    double bigRss = 0;
    runCalculator(big, bigOut, 1);
    for (int r = 0; r < s.repeat; ++r) {
        const Run a = runCalculator(big, bigOut, 1);
        const Run b = runCalculator(big, bigOut, 2);
        one.push_back(bigPoints / a.wall);
        two.push_back(bigPoints / b.wall);
        twoGain.push_back(a.wall / b.wall);
        bigRss = std::max({bigRss, a.maxRssMiB, b.maxRssMiB});
    }
    // What two cores give here at all: two one-thread runs at once, a core
    // each, each on an image of its own, against one of them alone. Cores
    // of a virtual machine can slow each other down (shared caches, the
    // host's own hyperthreads), and both share the disk and the system's
    // work: two threads of one run cannot beat this.
    const std::vector<int> cores = firstTwoCores();
    std::vector<double> sideBySide;
    const std::string big2 = folder + "/big2.bin", bigOut2 = folder + "/big2_ang.bin";
    if (!cores.empty())
        writeImage(big2, bigLines, width);
    for (int r = 0; !cores.empty() && r < s.repeat; ++r) {
        const double alone = runCalculator(big, bigOut, 1, cores[0]).wall;
        const auto start = Clock::now();
        const pid_t first = startCalculator(big, bigOut, 1, cores[0]);
        const pid_t second = startCalculator(big2, bigOut2, 1, cores[1]);
        const double both = std::max(finishCalculator(first, start, big).wall,
                                     finishCalculator(second, start, big2).wall);
        sideBySide.push_back(2.0 * alone / both);
    }
    std::printf("  %.0f points (%.0f MiB in), image in and out, written to the disk, wall time:\n",
                bigPoints, fileMiB(big));
    line("1 thread: points per wall s", spread(one), "M");
    line("2 threads: points per wall s", spread(two), "M");
    line("2 threads against 1, run by run", spread(twoGain), "x");
    if (!sideBySide.empty())
        line("two 1-thread runs at once, against one alone", spread(sideBySide), "x");

    // Memory: a tenth of the points against all of them.
    const int smallLines = std::max(1, bigLines / 10);
    writeImage(image, smallLines, width);
    double smallRss = 0;
    for (int r = 0; r < s.repeat; ++r) {
        for (unsigned threads : {1u, 2u})
            smallRss = std::max(smallRss, runCalculator(image, imageOut, threads).maxRssMiB);
    }
    std::printf("  max RSS, 1 and 2 threads: %.0f points %.1f MiB, %.0f points %.1f MiB\n",
                static_cast<double>(smallLines) * width, smallRss, bigPoints, bigRss);
    for (const std::string &file : {image, imageOut, big, bigOut, big2, bigOut2})
        std::remove(file.c_str());
    for (const std::string &file : {image, imageOut, big, bigOut, big2, bigOut2})
        std::remove((file.substr(0, file.size() - 4) + ".hdr").c_str());
    std::printf("  aims: image >= 3x text per CPU second; the image run at most 1.3x the angles alone;\n"
                "        2 threads >= 1.8x one on the large image\n"
                "        (two runs at once show what two cores give here); the same max RSS for both sizes\n");
}

// Runs a program other than the calculator to its end, measured as the
// calculator is (wait4), with one thread for any maths library that would
// start more. False if it did not start or did not end with status 0.
bool runProgram(const std::vector<std::string> &argv, Run &run)
{
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        for (const char *name : {"OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"})
            ::setenv(name, "1", 1);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage = {};
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return false;
    run = measuredRun(usage, start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The five angles of each point of a text written by the calculator, in
// the image's order; empty if the file is not that.
std::vector<double> readCalculatorText(const std::string &path, std::size_t points)
{
    std::vector<double> angles;
    angles.reserve(points * 5);
    std::FILE *f = std::fopen(path.c_str(), "r");
    if (!f)
        return {};
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == '#')
            continue;
        // time lat lon sza saa vza vaa raa
        char *p = line;
        for (int field = 0; field < 3 && p; ++field) {
            p = std::strchr(p, ' ');
            if (p)
                ++p;
        }
        for (int k = 0; k < 5 && p; ++k) {
            char *end = nullptr;
            angles.push_back(std::strtod(p, &end));
            p = end == p ? nullptr : end;
        }
        if (!p)
            break;
    }
    std::fclose(f);
    if (angles.size() != points * 5)
        return {};
    return angles;
}

std::vector<double> readDoubles(const std::string &path, std::size_t count)
{
    std::vector<double> values(count);
    std::FILE *f = std::fopen(path.c_str(), "rb");
    const bool whole = f && std::fread(values.data(), sizeof(double), count, f) == count
                       && std::fgetc(f) == EOF;
    if (f)
        std::fclose(f);
    return whole ? values : std::vector<double>();
}

// A NumPy peer (numpy_peer.py): the angles as someone in the field would
// work them out, float64 over whole arrays, with an almanac Sun. On the same
// kind of image as benchImages(), warm, image in and image out, each run of
// the calculator on one thread followed by one of the peer: points per CPU
// second and peak memory of each, measured alike. Then, untimed, each writes
// the same points once more with every digit it has (the calculator as
// text, six decimals; the peer as float64), and the angles are compared:
// the view angles must agree to the decimals the calculator prints. False if
// they do not.
bool benchPeer(const std::string &folder, const Settings &s)
{
    const int width = 2000;
    const int lines = linesFor(s.peerPoints, width);
    const std::size_t points = static_cast<std::size_t>(lines) * width;
    const std::string python = "/usr/bin/python3", peer = OSMIRA_NUMPY_PEER;
    std::printf("\nNumPy peer (%s: float64 over whole arrays, an almanac Sun; a measure, not a test)\n",
                "bench/calculator/numpy_peer.py");
    Run run;
    if (!runProgram({python, "-c", "import numpy"}, run)) {
        std::printf("  skipped: %s with NumPy is not there\n", python.c_str());
        return true;
    }
    const std::string image = folder + "/peer.bin", out = folder + "/peer_ang.bin";
    const std::string peerOut = folder + "/peer_numpy_ang.bin";
    const std::string text = folder + "/peer_ang.txt", wide = folder + "/peer_numpy_ang64.bin";
    writeImage(image, lines, width);
    const auto runPeer = [&](const std::string &target, bool float64) {
        std::vector<std::string> argv = {python, peer, image, target};
        if (float64)
            argv.push_back("--float64");
        Run r;
        if (!runProgram(argv, r)) {
            std::fprintf(stderr, "the NumPy peer failed on %s\n", image.c_str());
            std::exit(1);
        }
        return r;
    };
    runCalculator(image, out, 1); // warms the cache
    runPeer(peerOut, false);
    std::vector<double> calcRate, peerRate, gain, bare, peerCpu;
    double calcRss = 0, peerRss = 0, bareRss = 0;
    for (int r = 0; r < s.repeat; ++r) {
        const Run c = runCalculator(image, out, 1);
        const Run p = runPeer(peerOut, false);
        calcRate.push_back(static_cast<double>(points) / c.cpu);
        peerRate.push_back(static_cast<double>(points) / p.cpu);
        gain.push_back(p.cpu / c.cpu);
        peerCpu.push_back(p.cpu);
        calcRss = std::max(calcRss, c.maxRssMiB);
        peerRss = std::max(peerRss, p.maxRssMiB);
        if (runProgram({python, "-c", "import numpy"}, run)) {
            bare.push_back(run.cpu);
            bareRss = std::max(bareRss, run.maxRssMiB);
        }
    }
    runCalculator(image, text, 1);
    runPeer(wide, true);

    const std::vector<double> calc = readCalculatorText(text, points);
    const std::vector<double> mine = readDoubles(wide, points * 5);
    for (const std::string &file : {image, out, peerOut, text, wide}) {
        std::remove(file.c_str());
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".bin") == 0)
            std::remove((file.substr(0, file.size() - 4) + ".hdr").c_str());
    }
    if (calc.empty() || mine.empty()) {
        std::fprintf(stderr, "the angles of the calculator or of the NumPy peer could not be read back\n");
        std::exit(1);
    }

    const Spread c = spread(calcRate), p = spread(peerRate), g = spread(gain);
    std::printf("  %zu points, %d lines of %d, a line an instant, image in and out, warm, %d runs each\n"
                "  in turns (median [lowest-highest]; CPU s and max RSS of each process):\n",
                points, lines, width, s.repeat);
    std::printf("  %-44s %7.2fM [%.2f-%.2f]  max RSS %7.1f MiB\n", "osmira.exe --threads 1: points per CPU s",
                c.median / 1e6, c.low / 1e6, c.high / 1e6, calcRss);
    std::printf("  %-44s %7.2fM [%.2f-%.2f]  max RSS %7.1f MiB\n", "NumPy peer: points per CPU s",
                p.median / 1e6, p.low / 1e6, p.high / 1e6, peerRss);
    if (!bare.empty()) {
        const double start = spread(bare).median, work = spread(peerCpu).median - start;
        std::printf("    of which python3 starting and importing NumPy alone: %.3f CPU s, max RSS %.1f MiB;\n"
                    "    the rest, %.3f CPU s, is %.2fM points per CPU s\n",
                    start, bareRss, work, static_cast<double>(points) / work / 1e6);
    }
    std::printf("  %-44s %7.2fx [%.2f-%.2f]\n", "osmira.exe against the peer, CPU s, run by run", g.median,
                g.low, g.high);
    std::printf("  %-44s %7.2fx\n", "the peer's max RSS against osmira.exe's", peerRss / calcRss);

    // Largest differences, the peer's float64 against the calculator's six
    // decimals; azimuths across 0 and 360 as the angle between them.
    const char *names[5] = {"sza", "saa", "vza", "vaa", "raa"};
    double largest[5] = {};
    std::size_t where[5] = {};
    for (std::size_t i = 0; i < points; ++i) {
        for (int k = 0; k < 5; ++k) {
            double d = std::fabs(mine[i * 5 + k] - calc[i * 5 + k]);
            if (k == 1 || k == 3)
                d = std::min(d, 360.0 - d);
            if (std::isnan(d) ? !std::isnan(largest[k]) : d > largest[k]) { // a NaN is the largest
                largest[k] = d;
                where[k] = i;
            }
        }
    }
    std::printf("  largest difference, the peer's float64 against the calculator's six decimals (deg):\n");
    constexpr double printed = 1e-6;
    bool agree = true;
    for (int k : {2, 3}) {
        const bool ok = largest[k] <= printed;
        agree = agree && ok;
        std::printf("    %s %.1e: %s\n", names[k], largest[k],
                    ok ? "agree to the printed decimals (1e-6)" : "DISAGREE, more than the printed decimals (1e-6)");
        if (!ok) {
            const std::size_t i = where[k];
            std::printf("      at line %zu, sample %zu: osmira.exe %.6f, the peer %.9f\n", i / width, i % width,
                        calc[i * 5 + k], mine[i * 5 + k]);
        }
    }
    std::printf("    sza %.1e, saa %.1e, raa %.1e: the almanac Sun's own error, for information\n", largest[0],
                largest[1], largest[4]);
    if (!agree)
        std::printf("  THE VIEW ANGLES DISAGREE: the peer and the calculator do not compute the same thing\n");
    return agree;
}

// False if the NumPy peer's view angles disagree with the calculator's.
bool benchProgram(const Settings &s)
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
    const unsigned cores = usableCores();
    const std::vector<std::vector<Case>> files = {
        {{"small file", "small", 10, 1000, false, 1}},
        {{"image lines, 1 thread", "image", s.lines, s.width, false, 1},
         {"image lines, every core", "image", s.lines, s.width, false, cores},
         {"image lines, 1 thread, /dev/null", "image", s.lines, s.width, false, 1, true},
         {"image lines, every core, /dev/null", "image", s.lines, s.width, false, cores, true}},
        {{"an instant per point, 1 thread", "instants", 1, s.single, true, 1},
         {"an instant per point, every core", "instants", 1, s.single, true, cores}},
    };

    if (!s.imagesOnly) {
        std::printf("\nosmira.exe on files in %s, %d runs each, %u cores usable\n", folder.c_str(),
                    s.repeat, cores);
        std::printf("(median [lowest-highest]; cold: input dropped from the page cache before each run;\n"
                    " each run writes a new output, on the disk of that folder, synced before it is named)\n");
        std::printf("  %-34s %-4s %9s %7s  %-22s %-22s %-26s %9s %8s\n", "case", "", "points", "MiB in",
                    "wall s", "cpu s", "points per CPU s", "wall p/s", "max RSS");
        for (const std::vector<Case> &cases : files)
            benchFile(folder, cases, s.repeat);
        benchEachCore(folder, s.repeat);
    }
    if (!s.peerOnly)
        benchImages(folder, s);
    const bool peerAgrees = benchPeer(folder, s);

    if (s.folder.empty()) {
        for (const char *name : {"small", "image", "instants"})
            std::remove((folder + "/" + name + ".txt").c_str());
        ::rmdir(folder.c_str());
    }
    if (!s.imagesOnly) {
        std::printf("\naims: >= 1 M points per CPU second on one core, with shared instants or an "
                    "instant per point;\n      on 2 cores >= 1.7x the one-thread wall rate on image "
                    "lines; the same max RSS for small and large files\n");
    }
    return peerAgrees;
}

// The number an option such as --image-points takes: a whole number of at
// least 1, or the benchmark stops and says why.
int count(const std::string &option, const char *text)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || value < 1 || value > 1000000000L) {
        std::fprintf(stderr, "bench_calc: %s takes a whole number from 1 to 1000000000, not \"%s\"\n",
                     option.c_str(), text);
        std::exit(2);
    }
    return static_cast<int>(value);
}

} // namespace

int main(int argc, char *argv[])
{
    Settings s;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--lines" && hasValue)
            s.lines = count(arg, argv[++i]);
        else if (arg == "--width" && hasValue)
            s.width = count(arg, argv[++i]);
        else if (arg == "--single" && hasValue)
            s.single = count(arg, argv[++i]);
        else if (arg == "--repeat" && hasValue)
            s.repeat = std::max(1, std::atoi(argv[++i]));
        else if (arg == "--dir" && hasValue)
            s.folder = argv[++i];
        else if (arg == "--image-points" && hasValue)
            s.imagePoints = count(arg, argv[++i]);
        else if (arg == "--big-image-points" && hasValue)
            s.bigImagePoints = count(arg, argv[++i]);
        else if (arg == "--images-only")
            s.imagesOnly = true;
        else if (arg == "--peer-points" && hasValue)
            s.peerPoints = count(arg, argv[++i]);
        else if (arg == "--peer-only")
            s.imagesOnly = s.peerOnly = true;
        else {
            std::fprintf(stderr, "usage: bench_calc [--lines N] [--width N] [--single N] "
                                 "[--repeat N] [--dir DIR] [--image-points N]\n"
                                 "                 [--big-image-points N] [--images-only] [--peer-points N]\n"
                                 "                 [--peer-only]\n");
            return 2;
        }
    }
    if (!s.imagesOnly)
        benchCore(s.repeat);
    if (!benchProgram(s)) {
        std::fprintf(stderr, "bench_calc: the NumPy peer's view angles disagree with the calculator's\n");
        return 1;
    }
    return 0;
}
