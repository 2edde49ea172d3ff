#include "imagewriter.h"

#include "conversion.h"
#include "envi.h"
#include "pathnames.h"

#include <algorithm>
#include <charconv>

#ifndef OSMIRA_VERSION
#error "the build sets OSMIRA_VERSION"
#endif

namespace osmira {

namespace {

// Runs whose ends are kept, at most: twice as many tie points.
constexpr std::size_t kKeptRuns = 512;
// Of those, the header's: some 66 tie points, enough to place a swath.
constexpr std::size_t kTiedRuns = 32;

std::string shortest(double value)
{
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

} // namespace

void LinesOfInstants::close(std::uint64_t run)
{
    if (length_ == 0)
        length_ = run;
    else if (run != length_)
        alike_ = false;
}

void LinesOfInstants::keepEnds()
{
    if (runs_ % every_ == 0) {
        kept_.push_back({runs_, runFirst_, runFirstPlace_, lastPlace_, current_});
        if (kept_.size() > kKeptRuns) {
            every_ *= 2;
            std::erase_if(kept_, [this](const Ends &ends) { return ends.run % every_ != 0; });
        }
    }
    ++runs_;
}

void LinesOfInstants::add(const Block &block)
{
    if (block.runs.empty())
        return;
    const bool goesOn = started_ && block.firstInstant.day == lastDay_
                        && block.firstInstant.seconds == lastSeconds_;
    std::size_t at = 0; // the block's point
    for (std::size_t i = 0; i < block.runs.size(); ++i) {
        if (i > 0 || !goesOn) {
            if (started_ || i > 0) {
                close(current_);
                keepEnds();
            }
            current_ = 0;
            runFirst_ = points_ + at;
            runFirstPlace_ = block.places[at];
        }
        current_ += block.runs[i];
        at += static_cast<std::size_t>(block.runs[i]);
        lastPlace_ = block.places[at - 1];
    }
    points_ += at;
    started_ = true;
    lastDay_ = block.lastInstant.day;
    lastSeconds_ = block.lastInstant.seconds;
}

void LinesOfInstants::shape(std::uint64_t points, std::uint64_t &samples, std::uint64_t &lines) const
{
    LinesOfInstants ended = *this;
    if (started_)
        ended.close(current_);
    if (ended.alike_ && ended.length_ > 0) {
        samples = ended.length_;
        lines = points / ended.length_;
    } else {
        samples = points;
        lines = 1;
    }
}

std::string LinesOfInstants::geoPoints(std::uint64_t samples) const
{
    if (!started_ || samples == 0)
        return {};
    // The last run, under way, whatever runs are kept.
    std::vector<Ends> runs = kept_;
    runs.push_back({runs_, runFirst_, runFirstPlace_, lastPlace_, current_});
    const std::size_t step = (runs.size() + kTiedRuns - 1) / kTiedRuns;
    std::string text = "geo points = {";
    bool first = true;
    const auto tie = [&](std::uint64_t point, const Block::Place &place) {
        // ENVI counts pixels from 1, and a pixel's centre is half a pixel in.
        text += first ? "\n " : ",\n ";
        first = false;
        text += shortest(static_cast<double>(point % samples) + 1.5) + ", "
                + shortest(static_cast<double>(point / samples) + 1.5) + ", " + shortest(place.latitude) + ", "
                + shortest(place.longitude);
    };
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i % step != 0 && i + 1 != runs.size())
            continue;
        tie(runs[i].first, runs[i].firstPlace);
        if (runs[i].length > 1)
            tie(runs[i].first + runs[i].length - 1, runs[i].lastPlace);
    }
    return text + "}\n";
}

std::string ImageWriter::checkedHeader(const std::string &headerPath, const PathNames &names)
{
    // A header that cannot be written is refused before any work, as the
    // image would be: a trial file beside it, taken away at once, while the
    // image's own is not there yet (the run's signals take one file away).
    OutputFile trial(headerPath, names);
    return headerPath;
}

ImageWriter::ImageWriter(const std::string &imagePath, const PathNames &names)
    : names_(names), imagePath_(imagePath), headerPath_(checkedHeader(headerPathOf(imagePath), names)),
      image_(imagePath, names)
{
}

void ImageWriter::write(const Block &block) { image_.write(block.out.data(), block.outSize); }

void ImageWriter::commit(std::uint64_t samples, std::uint64_t lines, const std::string &inputName,
                         bool withoutData, const std::string &georeference)
{
    OutputFile header(headerPath_, names_);
    const std::string text = outputHeaderText(samples, lines, OSMIRA_VERSION, inputName, withoutData, georeference);
    header.write(text.data(), text.size());
    // GDAL keeps what it computed of an image (its statistics, which QGIS
    // shows and stretches by) beside it, and would show the old image's of
    // the new one: that file goes first, so that no moment has the new
    // image with it.
    const std::string sideFile = imagePath_ + ".aux.xml";
    removeBelonging(sideFile, names_.full(sideFile));
    OutputFile::commitTogether(image_, header);
}

} // namespace osmira
