#pragma once

#include <cstddef>
#include <string_view>

namespace osmira {

// A UTC instant as ERFA takes it: a two-part quasi Julian date, so that a day
// with a leap second has 86401 seconds. It also carries what the leap-second
// table says about its day, so that TT and UT1 follow without looking the
// table up again.
struct UtcInstant {
    double jd1 = 0; // 0h UTC of the day
    double jd2 = 0; // the part of the day gone, in units of that day's length
    double secondsOfDay = 0;
    double taiMinusUtc = 0;    // at 0h of the day, s
    double driftPerDay = 0;    // how TAI - UTC grew during a day before 1972, s
    int year = 0;
    // ERFA's own verdict: past the leap seconds that the linked ERFA can
    // vouch for, so one may have been added since and the time could be off
    // by whole seconds.
    bool beyondLeapSeconds = false;
};

// A date as two parts, as ERFA takes it.
struct TwoPartDate {
    double jd1 = 0;
    double jd2 = 0;
};

// Terrestrial Time, and UT1 given UT1 - UTC in seconds: ERFA's eraUtctai,
// eraTaitt and eraUtcut1 without their table look-ups.
TwoPartDate terrestrialTime(const UtcInstant &when);
TwoPartDate universalTime(const UtcInstant &when, double dut1);

// The first year of the leap-second table; UTC has no defined offset from
// TAI before it.
constexpr int kFirstUtcYear = 1960;

// Reads times like "2003-10-17T19:30:30Z" (fractional seconds allowed, the Z
// required). It remembers the last day it looked up, since an image holds
// few; the result never depends on what it read before.
class UtcParser {
public:
    // Throws InputError naming the text and what is wrong with it.
    UtcInstant parse(std::string_view text);

private:
    struct Day {
        int year = 0, month = 0, day = 0;
        double jd = 0;
        double taiMinusUtc = 0;
        double driftPerDay = 0;
        double leap = 0; // the leap second at its end, s (usually 0)
        bool beyondLeapSeconds = false;
        bool valid = false;
    };
    Day lookUp(std::string_view text, int year, int month, int day);
    Day cached_;
};

// Seconds since 1970-01-01T00:00:00Z, counted as POSIX time counts them
// (no leap seconds), written as ISO 8601 UTC to the microsecond:
// "2021-07-14T11:02:37.418000Z". Returns the end of the text, at most
// kPosixTimeBytes after `out`. Throws InputError for a number that is not
// a time of the years 0 to 9999.
constexpr std::size_t kPosixTimeBytes = 27;
char *formatPosixTime(char *out, double seconds);

// One time, without a parser kept from call to call.
UtcInstant parseUtc(std::string_view text);

} // namespace osmira
