/*
 * Turns the program's arguments into an Options and holds the help and version texts. Arguments
 * are read once, from left to right, and the first mistake ends the reading with an InputError. An
 * option that is not given keeps its default from Options.
 */
#include "commandline.h"

#include "inputerror.h"
#include "printable.h"
#include "records.h"

#include <string>

#ifndef OSMIRA_VERSION
#error "the build sets OSMIRA_VERSION"
#endif

namespace osmira {

namespace {

std::string quoted(std::string_view text) { return "\"" + printable(text) + "\""; }

} // namespace

Options parseCommandLine(int argc, const char *const argv[])
{
    Options options;
    bool haveInput = false, haveOutput = false, haveDut1 = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Returns at once, so later arguments go unchecked, while a mistake before it has already
        // thrown.
        if (arg == "--help") {
            options.action = Options::Action::ShowHelp;
            return options;
        }
        if (arg == "--version") {
            options.action = Options::Action::ShowVersion;
            return options;
        }
        // Points at the flag of the option matched; still null after the tests, the word is no
        // option that takes a value.
        bool *seen = nullptr;
        if (arg == "-i")
            seen = &haveInput;
        else if (arg == "-o")
            seen = &haveOutput;
        else if (arg == "--dut1")
            seen = &haveDut1;
        if (!seen) {
            // A lone "-" is not taken for an option, but reported as an unexpected argument.
            if (arg.size() > 1 && arg[0] == '-')
                throw InputError("unknown option " + quoted(arg) + " (see --help)");
            throw InputError("unexpected argument " + quoted(arg) + " (see --help)");
        }
        // Tested before the value is looked for: "-i a -i" is reported as given twice, not as
        // lacking a value.
        if (*seen)
            throw InputError("option " + std::string(arg) + " is given twice");
        *seen = true;
        if (i + 1 == argc)
            throw InputError("option " + std::string(arg) + " needs a value (see --help)");
        // Steps past the value, so the loop does not read it as an option: "-i --help" names the
        // input "--help".
        const std::string_view value = argv[++i];
        if (value.empty()) {
            const char *what = arg == "-i" ? "input file name" : arg == "-o" ? "output file name" : "value";
            throw InputError("the " + std::string(what) + " after " + std::string(arg) + " is empty");
        }
        // Only the three options get this far, so what is neither --dut1 nor -i is -o.
        if (arg == "--dut1")
            options.dut1 = parseNumber(value, "--dut1");
        else
            (arg == "-i" ? options.input : options.output) = value;
    }
    return options;
}

std::string helpText()
{
    // The default file names repeat those in Options, and the exit statuses those in
    // calculation.h; change them together.
    return R"(Usage: osmira.exe [-i INPUT] [-o OUTPUT] [--dut1 SECONDS] [--help] [--version]

Computes the illumination and observation angles of geolocated image points.

  -i INPUT        the points to read (default: egeo_loc.txt)
  -o OUTPUT       the file to write (default: egeo_loc_ang.txt); it is
                  replaced whole at the end, or left as it was on an error
  --dut1 SECONDS  UT1 - UTC in seconds (default 0), any finite value; for a
                  DeltaT = TT - UT1 it is (TAI - UTC) + 32.184 - DeltaT
  --help          show this text
  --version       show the version

Each input line is one point: seven fields separated by blanks or tabs,
  time  lat  lon  h  x  y  z
time  UTC as 2003-10-17T19:30:30Z (fractional seconds allowed)
lat, lon  geodetic latitude and longitude on WGS84, degrees, east positive
h     height above the WGS84 ellipsoid, metres
x y z the satellite's Earth-fixed position (ITRS, as WGS84), metres
Blank lines and lines starting with # are skipped.

Each output line is
  time  lat  lon  sza  saa  vza  vaa  raa
with the Sun's zenith and azimuth (geometric, no refraction), the
satellite's zenith and azimuth seen from the point, and their relative
azimuth, in degrees, azimuths clockwise from north in [0, 360).

Exit status: 0 done, 1 a file could not be read or written, 2 bad input or
a bad option.
)";
}

std::string versionText() { return std::string(kProgramName) + " " + OSMIRA_VERSION + "\n"; }

} // namespace osmira
