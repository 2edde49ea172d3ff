#include "utctime.h"

#include "inputerror.h"
#include "printable.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>
#include <string>

namespace osmira {

namespace {

constexpr double kSecondsPerDay = ERFA_DAYSEC;
constexpr double kTtMinusTai = 32.184; // s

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

// TAI seconds since 0h UTC of the day. Before 1972 a UTC second was not an
// SI second, hence the drift, as in eraUtctai.
double taiSeconds(const UtcInstant &when)
{
    return when.secondsOfDay * (1.0 + when.driftPerDay / kSecondsPerDay) + when.taiMinusUtc;
}

} // namespace

TwoPartDate terrestrialTime(const UtcInstant &when)
{
    return {when.jd1, (taiSeconds(when) + kTtMinusTai) / kSecondsPerDay};
}

TwoPartDate universalTime(const UtcInstant &when, double dut1)
{
    // eraUtcut1 takes TAI - UTC at 0h of the day, as here.
    return {when.jd1, (taiSeconds(when) - when.taiMinusUtc + dut1) / kSecondsPerDay};
}

// What the leap-second table says about one day, the way eraDtf2d and
// eraUtctai ask it: TAI - UTC at 0h, at noon (a drift before 1972) and at 0h
// of the next day (a leap second).
UtcParser::Day UtcParser::lookUp(std::string_view text, int year, int month, int day)
{
    Day d;
    d.year = year;
    d.month = month;
    d.day = day;
    double mjd0 = 0, mjd = 0;
    if (eraCal2jd(year, month, day, &mjd0, &mjd) != 0 || day < 1)
        fail(text, ": day " + std::to_string(day) + " is not in that month");
    d.jd = mjd0 + mjd;
    double dat0 = 0, dat12 = 0, dat24 = 0, fraction = 0;
    int nextYear = 0, nextMonth = 0, nextDay = 0;
    const int status = eraDat(year, month, day, 0.0, &dat0);
    if (status < 0 || eraDat(year, month, day, 0.5, &dat12) < 0
        || eraJd2cal(d.jd, 1.5, &nextYear, &nextMonth, &nextDay, &fraction) != 0
        || eraDat(nextYear, nextMonth, nextDay, 0.0, &dat24) < 0)
        fail(text, "is not a valid date and time");
    d.taiMinusUtc = dat0;
    d.driftPerDay = 2.0 * (dat12 - dat0);
    d.leap = dat24 - (dat0 + d.driftPerDay);
    d.beyondLeapSeconds = status == 1;
    d.valid = true;
    return d;
}

UtcInstant UtcParser::parse(std::string_view text)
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

    if (!cached_.valid || cached_.year != year || cached_.month != month || cached_.day != day)
        cached_ = lookUp(text, year, month, day);
    const Day &d = cached_;
    // Only the last minute of a day with a leap second has a second 60.
    const double endOfMinute = 60.0 + (hour == 23 && minute == 59 ? d.leap : 0.0);
    if (seconds >= endOfMinute) {
        fail(text, ": second " + std::to_string(whole)
                       + " is past the end of the minute (60 only in a leap second)");
    }

    UtcInstant t;
    t.year = year;
    t.jd1 = d.jd;
    t.secondsOfDay = 60.0 * (60 * hour + minute) + seconds;
    t.jd2 = t.secondsOfDay / (kSecondsPerDay + d.leap);
    t.taiMinusUtc = d.taiMinusUtc;
    t.driftPerDay = d.driftPerDay;
    t.beyondLeapSeconds = d.beyondLeapSeconds;
    return t;
}

UtcInstant parseUtc(std::string_view text) { return UtcParser().parse(text); }

} // namespace osmira
