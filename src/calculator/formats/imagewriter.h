#pragma once

#include "conversion.h"
#include "outputfile.h"

#include <cstdint>
#include <string>
#include <vector>

namespace osmira {

class PathNames;

// The lines of an image written from a text input: the runs of consecutive
// points that share one instant, when every run has the same length (a
// pushbroom image has one instant a line); otherwise one line of all the
// points. Learns them from the blocks in the input's order.
//
// It also keeps the first and last points of runs, every run's while there
// are few, every other's once there are more, and so on, for the image's
// place on the Earth: as ENVI's tie points ("geo points"), which GDAL reads
// as ground control points, so that a GIS can place the image.
class LinesOfInstants {
public:
    void add(const Block &block);
    // Samples and lines of `points` points.
    void shape(std::uint64_t points, std::uint64_t &samples, std::uint64_t &lines) const;
    // The header's "geo points" line for the image of that many samples a
    // line: at most some 66 tie points, at the ends of lines spread over the
    // image, the first and last points among them.
    std::string geoPoints(std::uint64_t samples) const;

private:
    void close(std::uint64_t run);
    // Keeps the ends of the run under way, which ends here.
    void keepEnds();

    bool started_ = false;
    double lastDay_ = 0, lastSeconds_ = 0;
    std::uint64_t current_ = 0; // the run under way
    std::uint64_t length_ = 0;  // of every run closed so far, if alike
    bool alike_ = true;

    struct Ends {
        std::uint64_t run, first; // the run's number, and its first point's
        Block::Place firstPlace, lastPlace;
        std::uint64_t length;
    };
    std::vector<Ends> kept_;
    std::uint64_t every_ = 1; // runs between two kept
    std::uint64_t runs_ = 0;  // ended so far
    std::uint64_t points_ = 0;
    std::uint64_t runFirst_ = 0; // the run under way's first point
    Block::Place runFirstPlace_, lastPlace_;
};

// An output image and its header beside it: the image is written beside its
// final name while the run goes on, the header at the end; then the two are
// put in place together (OutputFile::commitTogether): both left as they were
// on any failure, or both new.
class ImageWriter {
public:
    // Throws FileError when the image or its header cannot be written there.
    ImageWriter(const std::string &imagePath, const PathNames &names);

    void write(const Block &block);
    // Throws FileError.
    // `withoutData`: some pixels are NaN, points without data.
    // `georeference`: the input image's, or empty (see EnviHeader).
    void commit(std::uint64_t samples, std::uint64_t lines, const std::string &inputName, bool withoutData,
                const std::string &georeference);

private:
    static std::string checkedHeader(const std::string &headerPath, const PathNames &names);

    const PathNames &names_;
    std::string imagePath_;
    // Before the image: the header is checked first.
    std::string headerPath_;
    OutputFile image_;
};

} // namespace osmira
