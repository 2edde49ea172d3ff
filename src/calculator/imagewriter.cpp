#include "imagewriter.h"

#include "conversion.h"
#include "envi.h"
#include "pathnames.h"

#ifndef OSMIRA_VERSION
#error "the build sets OSMIRA_VERSION"
#endif

namespace osmira {

void LinesOfInstants::close(std::uint64_t run)
{
    if (length_ == 0)
        length_ = run;
    else if (run != length_)
        alike_ = false;
}

void LinesOfInstants::add(const Block &block)
{
    if (block.runs.empty())
        return;
    const bool goesOn = started_ && block.firstInstant.day == lastDay_
                        && block.firstInstant.seconds == lastSeconds_;
    std::size_t from = 0;
    if (goesOn) {
        current_ += block.runs.front();
        from = 1;
    }
    for (std::size_t i = from; i < block.runs.size(); ++i) {
        if (started_ || i > 0)
            close(current_);
        current_ = block.runs[i];
    }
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
