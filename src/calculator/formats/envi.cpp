/*
 * Parses the text header of an ENVI image, checks that it describes an image this program can take
 * as input, and writes the header of an output image; further functions tell image files by their
 * ending and derive the paths that go with them. parseEnviHeader() turns the text into an
 * EnviHeader and refuses only what it cannot read. Whether the values suit an input image is left
 * to checkInputImage(), which also needs the file's size. The georeference lines gathered in
 * parsing have the form in which outputHeaderText() appends them. What is refused leaves as an
 * InputError; no state is kept between calls.
 */
#include "envi.h"

#include "inputerror.h"
#include "pathnames.h"
#include "printable.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace osmira {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The result is a view into the caller's characters, not a copy: parseEnviHeader() relies on this
// when it computes a value's offset from its pointer.
std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Changes ASCII letters only, whatever the locale; all other bytes, those of UTF-8 sequences
// included, pass through as they are.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Keys are compared in lower case, with any run of blanks as one space:
// "Header  Offset" is "header offset".
std::string normalisedKey(std::string_view key)
{
    std::string out;
    bool blank = false;
    for (char c : trimmed(key)) {
        if (isBlank(c)) {
            blank = true;
            continue;
        }
        // A run of blanks is written only once a further character follows it, so "data \t type"
        // gives "data type".
        if (blank)
            out += ' ';
        blank = false;
        out += lower(c);
    }
    return out;
}

bool sameWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

std::string quotedValue(std::string_view key, std::string_view value)
{
    return std::string(key) + " = " + printable(value);
}

// Accepts digits alone, to the end of the value: from_chars takes no sign or leading blank for an
// unsigned number, stops at the point of "12.0", and reports an error for a number above 64 bits.
// Each of these is refused, as is an empty value.
std::uint64_t wholeNumber(std::string_view key, std::string_view value)
{
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || end != value.data() + value.size())
        throw InputError(quotedValue(key, value) + " is not a whole number");
    return number;
}

// The items of a "{a, b, c}" value.
std::vector<std::string> listItems(std::string_view value)
{
    std::vector<std::string> items;
    if (value.starts_with('{') && value.ends_with('}'))
        value = value.substr(1, value.size() - 2);
    // Each turn takes the text up to the next comma, and the last turn what remains, so at least
    // one item is always pushed. An empty item between two commas is kept, which leaves the later
    // items in their positions.
    while (true) {
        const std::size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        std::string one;
        // An item may run over a line end inside the braces; the LF becomes a space so that the
        // item stays on one line.
        for (char c : trimmed(item))
            one += c == '\n' ? ' ' : c;
        items.push_back(one);
        if (comma == std::string_view::npos)
            break;
        value.remove_prefix(comma + 1);
    }
    // "{}" and an empty value come out of the loop as one empty item, which means no items at all.
    if (items.size() == 1 && items.front().empty())
        items.clear();
    return items;
}

// Words for the message of checkInputImage(). The number comes straight from the header, so it can
// be anything, and the default answers for the rest.
const char *typeName(std::uint64_t type)
{
    switch (type) {
    case 1: return "8-bit bytes";
    case 2: return "int16";
    case 3: return "int32";
    case 4: return "float32";
    case 5: return "float64";
    case 6: return "complex float32";
    case 9: return "complex float64";
    case 12: return "uint16";
    case 13: return "uint32";
    case 14: return "int64";
    case 15: return "uint64";
    default: return "not a type ENVI knows";
    }
}

// In the order of the bands in the image: checkInputImage() compares names by position, so "lon"
// before "lat" is refused.
constexpr std::string_view kInputBandNames[kInputBands] = {"time", "lat", "lon", "h", "x", "y", "z"};

std::string joined(const std::vector<std::string> &items)
{
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i)
        out += (i ? ", " : "") + printable(items[i], 40);
    return out + "}";
}

} // namespace

// Whether the path ends in `end`, in any case.
bool endsIn(std::string_view path, std::string_view end)
{
    // The length is compared first because the subtraction would wrap around for a path shorter
    // than the ending.
    return path.size() >= end.size() && sameWord(path.substr(path.size() - end.size()), end);
}

bool isImagePath(std::string_view path)
{
    return endsIn(path, ".bin");
}

// These endings do not settle the matter alone: otherRasterOf() also has an answer for ".img", so
// a caller has to look for a header to tell the two apart.
bool isImageIfHeaded(std::string_view path)
{
    return endsIn(path, ".img") || endsIn(path, ".dat");
}

// A path with none of these endings gets a value-initialised OtherRaster. The order of the table
// does not matter, since no path can end in two of its entries: "a.tiff" does not end in ".tif".
OtherRaster otherRasterOf(std::string_view path)
{
    static constexpr struct {
        std::string_view end;
        OtherRaster raster;
    } kRasters[] = {
        {".tif", {"a GeoTIFF", "GTiff"}},
        {".tiff", {"a GeoTIFF", "GTiff"}},
        {".img", {"an ERDAS Imagine image", "HFA"}},
        {".jp2", {"a JPEG 2000 image", "JP2OpenJPEG"}},
        {".nc", {"a netCDF file", "netCDF"}},
        {".h5", {"an HDF5 file", "HDF5"}},
        {".hdf", {"an HDF file", "HDF4"}},
        {".vrt", {"a GDAL virtual raster", "VRT"}},
    };
    for (const auto &r : kRasters) {
        if (endsIn(path, r.end))
            return r.raster;
    }
    return {};
}

// Replaces everything from the last dot, so "a.b.img" becomes "a.b.bin". Without a dot, rfind()
// gives npos, substr() keeps the whole path, and ".bin" is added to it.
std::string binPathOf(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    return std::string(path.substr(0, dot)) + ".bin";
}

namespace {

// ".HDR" beside an image whose name ends in capitals, ".hdr" otherwise.
std::string_view headerEnd(std::string_view imagePath)
{
    // The path must have at least three characters, or the position wraps around and substr()
    // throws. "A.BIN" gets ".HDR", while "A.Bin" gets ".hdr" because all three must be capitals.
    const std::string_view end = imagePath.substr(imagePath.size() - 3);
    return std::all_of(end.begin(), end.end(), [](char c) { return c >= 'A' && c <= 'Z'; }) ? ".HDR" : ".hdr";
}

} // namespace

// Cuts off exactly four characters, so the path must end in a dot and three letters: "scene.bin"
// gives "scene.hdr".
std::string headerPathOf(std::string_view imagePath)
{
    return std::string(imagePath.substr(0, imagePath.size() - 4)) + std::string(headerEnd(imagePath));
}

// The other way of naming a header, which keeps the image's own ending: "scene.bin" gives
// "scene.bin.hdr".
std::string appendedHeaderPathOf(std::string_view imagePath)
{
    return std::string(imagePath) + std::string(headerEnd(imagePath));
}

// Unknown keys are passed over. When a key is repeated the last value wins, except for the
// georeference keys, whose lines add up.
EnviHeader parseEnviHeader(std::string_view original)
{
    // A UTF-8 byte order mark would otherwise be part of the first line, which would then not
    // compare equal to "ENVI".
    if (original.starts_with("\xEF\xBB\xBF"))
        original.remove_prefix(3);
    // Lines may end in CR alone, as files of the old Mac OS do, and GDAL
    // reads them so: every line end, CR, LF or CRLF, is read as an LF.
    std::string ended;
    ended.reserve(original.size());
    // A CR before an LF is dropped and any other CR becomes an LF: "a\r\nb\rc" turns into
    // "a\nb\nc".
    for (std::size_t i = 0; i < original.size(); ++i) {
        if (original[i] != '\r')
            ended += original[i];
        else if (i + 1 == original.size() || original[i + 1] != '\n')
            ended += '\n';
    }
    std::string_view text = ended;
    // From here on lineEnd is the position in `text` of the LF that ends the current line, or npos
    // on the last line, where substr() then takes all that is left.
    std::size_t lineEnd = text.find('\n');
    if (!sameWord(trimmed(text.substr(0, lineEnd)), "ENVI"))
        throw InputError("not an ENVI header: its first line is not \"ENVI\"");

    EnviHeader header;
    // Kept apart from the values because a header may well give 0, which is not the same as
    // leaving the key out.
    bool haveSamples = false, haveLines = false, haveBands = false, haveType = false;
    std::uint64_t lineNumber = 1;
    while (lineEnd != std::string_view::npos) {
        text.remove_prefix(lineEnd + 1);
        ++lineNumber;
        lineEnd = text.find('\n');
        const std::string_view line = text.substr(0, lineEnd);
        const std::size_t equals = line.find('=');
        // Blank lines, ENVI's ";" comments and anything else without a key
        // carry nothing we need.
        if (equals == std::string_view::npos)
            continue;
        const std::string key = normalisedKey(line.substr(0, equals));
        std::string_view value = trimmed(line.substr(equals + 1));
        if (value.starts_with('{') && value.find('}') == std::string_view::npos) {
            // A braced value goes on over the lines up to its closing brace.
            const std::size_t from = static_cast<std::size_t>(value.data() - text.data());
            // The search runs in `text`, not in the line, so that it reaches the following lines;
            // a "=" inside the braces is thus never taken for a new key.
            const std::size_t close = text.find('}', from);
            if (close == std::string_view::npos) {
                throw InputError("the value of \"" + printable(key) + "\" opened with { on line "
                                 + std::to_string(lineNumber) + " is never closed");
            }
            value = text.substr(from, close + 1 - from);
            lineEnd = text.find('\n', close);
            lineNumber += static_cast<std::uint64_t>(std::count(value.begin(), value.end(), '\n'));
        }
        if (key == "samples") {
            header.samples = wholeNumber(key, value);
            haveSamples = true;
        } else if (key == "lines") {
            header.lines = wholeNumber(key, value);
            haveLines = true;
        } else if (key == "bands") {
            header.bands = wholeNumber(key, value);
            haveBands = true;
        } else if (key == "header offset") {
            header.headerOffset = wholeNumber(key, value);
        } else if (key == "data type") {
            header.dataType = wholeNumber(key, value);
            haveType = true;
        } else if (key == "interleave") {
            if (sameWord(value, "bsq"))
                header.interleave = Interleave::Bsq;
            else if (sameWord(value, "bil"))
                header.interleave = Interleave::Bil;
            else if (sameWord(value, "bip"))
                header.interleave = Interleave::Bip;
            else
                throw InputError(quotedValue(key, value) + " is not bsq, bil or bip");
        } else if (key == "byte order") {
            if (value != "0" && value != "1") {
                throw InputError(quotedValue(key, value)
                                 + " is neither 0 (little-endian) nor 1 (big-endian)");
            }
            header.bigEndian = value == "1";
        } else if (key == "data ignore value") {
            // from_chars also reads "nan" and "inf" as numbers, but refuses a leading "+" and a
            // value out of the range of a double.
            double number = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            if (value.empty() || error != std::errc() || end != value.data() + value.size())
                throw InputError(quotedValue(key, value) + " is not a number");
            header.ignoreValue = number;
        } else if (key == "band names") {
            header.bandNames = listItems(value);
        } else if (key == "map info" || key == "coordinate system string" || key == "projection info") {
            // A braced value ends at its first closing brace, so that what
            // is copied cannot end in the middle of a value of ours.
            header.georeference += key + " = " + std::string(value) + "\n";
        }
    }
    // Names the first missing key in this order. The other keys are optional, and without them the
    // header keeps the values EnviHeader starts with.
    const char *missing = !haveSamples ? "samples"
                          : !haveLines ? "lines"
                          : !haveBands ? "bands"
                          : !haveType  ? "data type"
                                       : nullptr;
    if (missing)
        throw InputError(std::string("no \"") + missing + "\": the header must give it");
    return header;
}

void checkInputImage(const EnviHeader &header, std::uint64_t fileBytes)
{
    // Must come before the size check below, which divides by header.lines.
    if (header.samples == 0 || header.lines == 0) {
        throw InputError("samples = " + std::to_string(header.samples) + " and lines = "
                         + std::to_string(header.lines) + ": the image holds no points");
    }
    if (header.bands != kInputBands) {
        throw InputError("bands = " + std::to_string(header.bands)
                         + ", but an input image has 7: time lat lon h x y z");
    }
    if (header.dataType != kFloat64) {
        throw InputError("data type = " + std::to_string(header.dataType) + " ("
                         + typeName(header.dataType)
                         + "), but an input image is float64 (data type = 5)");
    }
    if (!header.bandNames.empty()) {
        // With a different number of names `same` starts false, and the loop never indexes past
        // the end of the list.
        bool same = header.bandNames.size() == kInputBands;
        // GDAL writes "Band K" for a band it was given no name for, as it
        // does for every band of a georeferenced image made without names:
        // that says nothing either way.
        for (std::size_t i = 0; same && i < kInputBands; ++i) {
            same = sameWord(header.bandNames[i], kInputBandNames[i])
                   || sameWord(header.bandNames[i], "band " + std::to_string(i + 1));
        }
        if (!same) {
            throw InputError("band names = " + joined(header.bandNames)
                             + ", but an input image's are {time, lat, lon, h, x, y, z}");
        }
    }
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    constexpr std::uint64_t kPointBytes = kInputBands * sizeof(double);
    // Tested by division, as the products themselves could wrap around and match a small file by
    // accident. Once both conditions hold, the sum in `expected` fits in 64 bits.
    const bool fits = header.samples <= kMax / header.lines
                      && header.samples * header.lines <= (kMax - header.headerOffset) / kPointBytes;
    const std::string described = std::to_string(header.samples) + " x "
                                  + std::to_string(header.lines) + " points of 7 float64 after "
                                  + std::to_string(header.headerOffset) + " header bytes";
    if (!fits)
        throw InputError("the image it describes, " + described + ", is larger than any file");
    const std::uint64_t expected = header.headerOffset + header.samples * header.lines * kPointBytes;
    // The size must match exactly. A point takes 7 x 8 = 56 bytes, so 100 x 50 points after no
    // header bytes need 280000.
    if (fileBytes != expected) {
        throw InputError(std::string("the image is ") + (fileBytes < expected ? "shorter" : "longer")
                         + " than the header says: " + described + " take "
                         + std::to_string(expected) + " bytes, the image holds "
                         + std::to_string(fileBytes));
    }
}

std::string outputHeaderText(std::uint64_t samples, std::uint64_t lines, std::string_view version,
                             std::string_view inputName, bool withoutData, std::string_view georeference)
{
    const std::size_t slash = inputName.find_last_of(kPathSeparators);
    std::string name = printable(slash == std::string_view::npos ? inputName : inputName.substr(slash + 1),
                                 255, false);
    // A "}" in the file name would end the braced description early for a reader such as
    // parseEnviHeader(): "scan{1}.bin" is written as "scan(1).bin".
    for (char &c : name) {
        if (c == '{')
            c = '(';
        else if (c == '}')
            c = ')';
    }
    // The layout has to agree with what Converter writes: five float32 per point (data type 4),
    // the bands of a point side by side (bip). The georeference comes last and brings its own line
    // ends.
    return "ENVI\n"
           "description = {osmira.exe "
           + std::string(version) + ": solar and view zenith and azimuth angles, degrees, of " + name
           + "}\n"
             "samples = "
           + std::to_string(samples) + "\nlines = " + std::to_string(lines)
           + "\nbands = 5\n"
             "header offset = 0\n"
             "file type = ENVI Standard\n"
             "data type = 4\n"
             "interleave = bip\n"
             "byte order = 0\n"
             "band names = {sza, saa, vza, vaa, raa}\n"
           + (withoutData ? "data ignore value = nan\n" : "") + std::string(georeference);
}

} // namespace osmira
