#include "utctime.h"

#include "inputerror.h"
#include "printable.h"

#include <erfa.h>

#include <cmath>
#include <string>

namespace osmira {

namespace {

// Reads exactly `count` digits at text[pos].
bool readDigits(std::string_view text, std::size_t pos, std::size_t count, int &value)
{
    if (pos + count > text.size())
        return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

[[noreturn]] void fail(std::string_view text, const std::string &why)
{
    throw InputError("time \"" + printable(text) + "\"" + (why.starts_with(':') ? "" : " ") + why);
}

std::string outside(const char *what, int value, const char *range)
{
    return ": " + std::string(what) + " " + std::to_string(value) + " is outside " + range;
}

} // namespace

UtcInstant parseUtc(std::string_view text)
{
    // YYYY-MM-DDThh:mm:ss[.fff]Z
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, whole = 0;
    const bool shapeOk = readDigits(text, 0, 4, year) && text.size() > 4 && text[4] == '-'
                         && readDigits(text, 5, 2, month) && text.size() > 7 && text[7] == '-'
                         && readDigits(text, 8, 2, day) && text.size() > 10 && text[10] == 'T'
                         && readDigits(text, 11, 2, hour) && text.size() > 13 && text[13] == ':'
                         && readDigits(text, 14, 2, minute) && text.size() > 16 && text[16] == ':'
                         && readDigits(text, 17, 2, whole);
    std::size_t pos = 19;
    double fraction = 0.0;
    bool fractionOk = true;
    if (shapeOk && pos < text.size() && text[pos] == '.') {
        ++pos;
        double scale = 0.1;
        const std::size_t first = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            fraction += (text[pos] - '0') * scale;
            scale *= 0.1;
            ++pos;
        }
        fractionOk = pos > first;
    }
    if (!shapeOk || !fractionOk || pos + 1 != text.size() || text[pos] != 'Z')
        fail(text, "is not of the form YYYY-MM-DDThh:mm:ss[.sss]Z");

    if (year < kFirstUtcYear) {
        fail(text, ": year " + std::to_string(year) + " is before "
                       + std::to_string(kFirstUtcYear) + ", where the leap-second table begins");
    }
    if (month < 1 || month > 12)
        fail(text, outside("month", month, "[1, 12]"));
    if (hour > 23)
        fail(text, outside("hour", hour, "[0, 23]"));
    if (minute > 59)
        fail(text, outside("minute", minute, "[0, 59]"));

    // So many nines that they round up must not carry into the next second.
    double seconds = whole + fraction;
    if (seconds >= whole + 1)
        seconds = std::nextafter(whole + 1.0, 0.0);

    UtcInstant t;
    t.year = year;
    const int status = eraDtf2d("UTC", year, month, day, hour, minute, seconds, &t.jd1, &t.jd2);
    if (status == -3 || day < 1)
        fail(text, ": day " + std::to_string(day) + " is not in that month");
    if (status < 0)
        fail(text, "is not a valid date and time");
    if (status & 2) {
        fail(text, ": second " + std::to_string(whole)
                       + " is past the end of the minute (60 only in a leap second)");
    }
    t.beyondLeapSeconds = (status & 1) != 0;
    return t;
}

} // namespace osmira
