/*
 * Turns the program's arguments into an Options value, and supplies the help and version texts.
 * Parsing is one pass that stores each value as it is met, followed by checks on which options may
 * stand together. Anything refused is thrown as InputError, with the user's own text passed
 * through printable() first. Nothing is printed or run here: the action field tells the caller
 * what was asked for.
 */
#include "commandline.h"

#include "inputerror.h"
#include "printable.h"
#include "records.h"

#include <charconv>
#include <string>

#ifndef OSMIRA_VERSION
#error "the build sets OSMIRA_VERSION"
#endif

namespace osmira {

namespace {

std::string quoted(std::string_view text) { return "\"" + printable(text) + "\""; }

// from_chars skips no blanks and takes no plus sign, and a number too large for the type comes
// back as an error. Comparing `end` with the end of the text refuses leftovers, as in "4x". Zero
// is refused too, so a 0 in Options::threads still means that no count was given.
unsigned parseThreads(std::string_view text)
{
    unsigned value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxThreads) {
        throw InputError("--threads " + printable(text) + " is not a whole number in [1, "
                         + std::to_string(kMaxThreads) + "]");
    }
    return value;
}

// Unlike a thread count, 0 is valid here, being the first job. The number is not compared with the
// length of the list, which is not read at this point.
std::uint64_t parseTask(std::string_view text)
{
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        throw InputError("--task " + printable(text) + " is not a whole number from 0");
    return value;
}

} // namespace

Options parseCommandLine(int argc, const char *const argv[])
{
    Options options;
    // These record that an option was given, which the values can't tell: input and output start
    // with default names, so "-i egeo_loc.txt" would look like no -i at all. They serve to refuse
    // repeats and, after the loop, bad combinations.
    bool haveInput = false, haveOutput = false, haveDut1 = false, haveThreads = false;
    bool haveBatch = false, haveTask = false, dryRun = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Returns at once, so whatever follows is not looked at, while a mistake before it is
        // still reported: "--help --bogus" shows the help, "--bogus --help" is an error.
        if (arg == "--help") {
            options.action = Options::Action::ShowHelp;
            return options;
        }
        if (arg == "--version") {
            options.action = Options::Action::ShowVersion;
            return options;
        }
        // Handled apart from the options below because it takes no value; there, the next argument
        // would be swallowed as one.
        if (arg == "--dry-run") {
            if (dryRun)
                throw InputError("option --dry-run is given twice");
            dryRun = true;
            continue;
        }
        // Points at the flag of the option that was recognised. Still null after the chain, it
        // means the argument is no known option.
        bool *seen = nullptr;
        if (arg == "-i")
            seen = &haveInput;
        else if (arg == "-o")
            seen = &haveOutput;
        else if (arg == "--dut1")
            seen = &haveDut1;
        else if (arg == "--threads")
            seen = &haveThreads;
        else if (arg == "--batch")
            seen = &haveBatch;
        else if (arg == "--task")
            seen = &haveTask;
        if (!seen) {
            // A lone "-" is reported as an unexpected argument, not as an option.
            if (arg.size() > 1 && arg[0] == '-')
                throw InputError("unknown option " + quoted(arg) + " (see --help)");
            throw InputError("unexpected argument " + quoted(arg) + " (see --help)");
        }
        if (*seen)
            throw InputError("option " + std::string(arg) + " is given twice");
        *seen = true;
        // Guards the ++i below, which would otherwise step past the last argument.
        if (i + 1 == argc)
            throw InputError("option " + std::string(arg) + " needs a value (see --help)");
        // Moving i here keeps the value from being read as an option on the next turn: "-i --help"
        // names a file and shows no help.
        const std::string_view value = argv[++i];
        if (value.empty()) {
            const char *what = arg == "-i"        ? "input file name"
                               : arg == "-o"      ? "output file name"
                               : arg == "--batch" ? "list name"
                                                  : "value";
            throw InputError("the " + std::string(what) + " after " + std::string(arg) + " is empty");
        }
        // The last branch takes whatever is neither -i nor one of the options named here as the
        // output. A new option with a value therefore needs a branch here as well as a flag above,
        // or its value would replace the output's name.
        if (arg == "--dut1") {
            options.dut1 = parseNumber(value, "--dut1");
            // Both ends are accepted: 200 passes, 200.5 does not.
            if (options.dut1 < -kMaxDut1 || options.dut1 > kMaxDut1) {
                throw InputError("--dut1 " + printable(value)
                                 + " is outside [-200, 200] seconds (UT1 - UTC stays within 0.9 s)");
            }
        } else if (arg == "--threads") {
            options.threads = parseThreads(value);
        } else if (arg == "--task") {
            options.task = parseTask(value);
        } else if (arg == "--batch") {
            options.batch = value;
        } else
            (arg == "-i" ? options.input : options.output) = value;
    }
    // Checked after the loop so that the order of the options doesn't matter: "--task 3 --batch
    // LIST" is as good as the other way round.
    if (haveBatch) {
        // The list names every input and output.
        if (haveInput || haveOutput)
            throw InputError("--batch takes the inputs and outputs from its list, not from -i or -o");
        if (haveTask && dryRun)
            throw InputError("--dry-run shows every job of the list, not one --task");
        // RunJobs covers the whole list and a single job alike; whether options.task holds a value
        // tells them apart.
        options.action = dryRun ? Options::Action::ShowJobs : Options::Action::RunJobs;
    } else if (haveTask || dryRun) {
        // When both were given without a list, the message names --task.
        throw InputError(std::string(haveTask ? "--task" : "--dry-run") + " needs --batch LIST (see --help)");
    }
    return options;
}

std::string helpText()
{
    // A raw string, shown exactly as laid out here, line breaks included; a closing parenthesis
    // followed directly by a double quote would end it early. The default names and the --dut1
    // limits are typed in by hand, so a change to Options or kMaxDut1 has to be repeated here, and
    // for the limits in the parser's message too.
    return R"(Usage: osmira.exe [-i INPUT] [-o OUTPUT] [--dut1 SECONDS] [--threads N]
                  [--help] [--version]
       osmira.exe --batch LIST [--task N | --dry-run] [--dut1 SECONDS]
                  [--threads N]

Computes the illumination and observation angles of geolocated image points.

  -i INPUT        the points to read (default: egeo_loc.txt)
  -o OUTPUT       the file to write (default: egeo_loc_ang.txt); it is
                  replaced whole at the end, or left as it was on an error
                  (an image first, then its header)
  --dut1 SECONDS  UT1 - UTC in seconds (default 0), within [-200, 200]; for
                  a DeltaT = TT - UT1 it is (TAI - UTC) + 32.184 - DeltaT
  --threads N     how many cores to use (default: all this process may use);
                  the output is the same whatever N is
  --batch LIST    run the jobs of a list instead of -i and -o: one job a
                  line, the input path, a tab, the output path (relative
                  paths are taken against the list's folder); blank lines
                  and lines starting with # are skipped. Every job runs,
                  in order, whether or not the one before failed, and the
                  status is the worst of theirs. A list in which two jobs
                  write one file, or a job writes a file that it or another
                  job reads, however the paths spell it, is refused before
                  any job runs.
  --task N        with --batch, run job N only, counted from 0 among the
                  jobs (as a Slurm array counts its tasks)
  --dry-run       with --batch, check the list and print each job's input
                  and output in full, a tab between them, one job a line
  --help          show this text
  --version       show the version

Each input line is one point: seven fields separated by blanks or tabs,
  time  lat  lon  h  x  y  z
time  UTC as 2003-10-17T19:30:30Z (fractional seconds allowed), from 1960
lat, lon  geodetic latitude and longitude on WGS84, degrees, east positive,
      lat in [-90, 90], lon in [-180, 360)
h     height above the WGS84 ellipsoid, metres, in [-12000, 10000]
x y z the satellite's Earth-fixed position (ITRS, as WGS84), metres (not
      km): above the point's horizon, at least 1 m from it and at most
      1e10 m from the Earth's centre
Blank lines and lines starting with # are skipped. A line outside these
ranges is refused.

Each output line is
  time  lat  lon  sza  saa  vza  vaa  raa
with the Sun's zenith and azimuth (geometric, no refraction), the
satellite's zenith and azimuth seen from the point, and their relative
azimuth, in degrees, azimuths clockwise from north in [0, 360).

A name ending in .bin (any case) is a binary image with an ENVI header
beside it, NAME.hdr (an input's may be NAME.bin.hdr), as GDAL, QGIS and
NumPy read and write them; an input .img or .dat with its header is one
too. Names of other raster formats (.tif, .img, .nc...) are refused with
the gdal_translate command that converts; any other name is text.
An input image holds 7 float64 bands in this order: time lat lon h x y z,
time in seconds since 1970-01-01T00:00:00Z (UTC, leap seconds not counted),
the others as above; bsq, bil or bip, either byte order, any header offset.
Its points are taken line by line, sample by sample; a bad one is named as
NAME.bin: line L, sample S. A point with a NaN, or the header's data ignore
value (GDAL's nodata), among its numbers has no data: its angles are NaN in
an output image, whose header says data ignore value = nan, and a text
output leaves it out.
An output image holds 5 float32 bands, sza saa vza vaa raa: the text's
six-decimal angles rounded to float32, little-endian, bip, with the input
image's samples and lines. From a text input, its lines are the runs of
points that share one instant when all runs are as long, else one line
holds every point. Text written from an image gives the time to the
microsecond and lat and lon with nine decimals.

Exit status: 0 done, 1 a file could not be read or written, 2 bad input or
a bad option. A message about a job of a list starts with the list's name
and line: "jobs.txt:4: /data/in.txt:12: latitude 95 is outside [-90, 90]".
)";
}

// OSMIRA_VERSION has to be something a std::string can append, such as a quoted literal; a bare
// 1.2 would not compile.
std::string versionText() { return std::string(kProgramName) + " " + OSMIRA_VERSION + "\n"; }

} // namespace osmira
