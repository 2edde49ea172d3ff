#include "utctime.h"

#include "inputerror.h"
#include "printable.h"

#include <erfa.h>
#include <erfam.h>

#include <charconv>
#include <cmath>
#include <cstdint>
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

namespace {

// The civil date of a day counted from 1970-01-01, in the proleptic
// Gregorian calendar (H. Hinnant's days-to-civil).
void civilFromDays(std::int64_t days, int &year, int &month, int &day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

char *digits(char *out, std::int64_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        out[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + count;
}

} // namespace

char *formatPosixTime(char *out, double seconds)
{
    // 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z.
    constexpr double kFirst = -62167219200.0, kLast = 253402300799.0;
    if (!(seconds >= kFirst && seconds < kLast + 1.0)) {
        char number[32];
        const auto end = std::to_chars(number, number + sizeof number, seconds).ptr;
        throw InputError("time " + std::string(number, end)
                         + (std::isfinite(seconds)
                                ? " is not a time of the years 0 to 9999 (seconds since 1970-01-01T00:00:00Z)"
                                : " is not a finite number"));
    }
    // The whole seconds and the fraction apart: both are exact, and the
    // fraction rounds to the microsecond with no error from the seconds'
    // size.
    double whole = std::floor(seconds);
    std::int64_t micro = std::llround((seconds - whole) * 1e6);
    if (micro == 1000000) {
        whole += 1.0;
        micro = 0;
    }
    if (whole > kLast) {
        whole = kLast;
        micro = 999999;
    }
    const auto total = static_cast<std::int64_t>(whole);
    const std::int64_t days = (total >= 0 ? total : total - 86399) / 86400;
    const std::int64_t ofDay = total - days * 86400;
    int year = 0, month = 0, day = 0;
    civilFromDays(days, year, month, day);
    out = digits(out, year, 4);
    *out++ = '-';
    out = digits(out, month, 2);
    *out++ = '-';
    out = digits(out, day, 2);
    *out++ = 'T';
    out = digits(out, ofDay / 3600, 2);
    *out++ = ':';
    out = digits(out, ofDay / 60 % 60, 2);
    *out++ = ':';
    out = digits(out, ofDay % 60, 2);
    *out++ = '.';
    out = digits(out, micro, 6);
    *out++ = 'Z';
    return out;
}

UtcInstant parseUtc(std::string_view text) { return UtcParser().parse(text); }

} // namespace osmira
