#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace osmira {

// A raw image described by an ENVI header beside it: the plain-text header
// that GDAL, QGIS and NumPy users read and write.

// A path whose name ends in ".bin", in any case, is an image; any other is
// text.
bool isImagePath(std::string_view path);
// An input named ".img" or ".dat" is an image when an ENVI header is beside
// it, as GDAL reads it so.
bool isImageIfHeaded(std::string_view path);

// A raster format that is neither text nor our image, by its name's end
// (".tif", ".img", ".nc"...): what a message calls it and GDAL's name for it,
// for the advice to convert; empty when the name is no such format's.
struct OtherRaster {
    std::string_view description;
    std::string_view driver;
};
OtherRaster otherRasterOf(std::string_view path);
// The path with its name's end made ".bin": what to write or convert to.
std::string binPathOf(std::string_view path);

// The header beside an image: "NAME.bin" -> "NAME.hdr" ("NAME.HDR" beside an
// all-capital "NAME.BIN"; likewise for ".img" and ".dat").
std::string headerPathOf(std::string_view imagePath);
// GDAL also reads "NAME.bin.hdr"; an input may have its header there.
std::string appendedHeaderPathOf(std::string_view imagePath);

enum class Interleave { Bsq, Bil, Bip };

// What the keys that matter say; the others are passed over.
struct EnviHeader {
    std::uint64_t samples = 0;
    std::uint64_t lines = 0;
    std::uint64_t bands = 0;
    std::uint64_t headerOffset = 0;
    std::uint64_t dataType = 0;
    Interleave interleave = Interleave::Bsq;
    bool bigEndian = false;
    std::vector<std::string> bandNames; // empty when not given
    // "data ignore value": a number that marks a point without data, as GDAL
    // writes a band's nodata. NaN when not given: a NaN always marks one.
    double ignoreValue = std::numeric_limits<double>::quiet_NaN();
    // Where the image lies on the Earth, as GDAL and QGIS read it: the
    // "map info", "coordinate system string" and "projection info" lines,
    // values as they stand, each ending in a newline. An image of angles
    // has the same pixels, and so the same place.
    std::string georeference;
};

// Reads a header's text. Throws InputError saying what is wrong with it,
// without the file's name.
EnviHeader parseEnviHeader(std::string_view text);

// The seven bands of an input image, float64, in this order.
constexpr int kInputBands = 7;
constexpr int kFloat64 = 5;
constexpr int kFloat32 = 4;
// Refuses a header that does not describe an input image of `fileBytes`
// bytes. Throws InputError.
void checkInputImage(const EnviHeader &header, std::uint64_t fileBytes);

// The five bands of an output image, float32, pixel-interleaved.
constexpr int kOutputBands = 5;

// The header of an output image. The description names the program, its
// version and the input; a brace in the input's name, which would end the
// value, is written as a parenthesis. `withoutData`: some points had none,
// and their pixels are NaN, which the header names as the nodata.
// `georeference` is the input image's (EnviHeader::georeference), or empty.
std::string outputHeaderText(std::uint64_t samples, std::uint64_t lines, std::string_view version,
                             std::string_view inputName, bool withoutData, std::string_view georeference = {});

// The largest header read: far more than any real one, and not so much that
// a wrong file named as a header fills the memory.
constexpr std::size_t kMaxHeaderBytes = 1 << 20;

} // namespace osmira
