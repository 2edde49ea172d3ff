#pragma once

#include <string_view>

namespace osmira {

// A UTC instant as ERFA takes it: a two-part quasi Julian date, so that a day
// with a leap second has 86401 seconds.
struct UtcInstant {
    double jd1 = 0;
    double jd2 = 0;
    int year = 0;
    // Past the leap seconds that the linked ERFA knows: one may have been
    // added since, so the time could be off by whole seconds.
    bool beyondLeapSeconds = false;
};

// The first year of the leap-second table; UTC has no defined offset from
// TAI before it.
constexpr int kFirstUtcYear = 1960;

// "2003-10-17T19:30:30Z", fractional seconds allowed, the Z required.
// Throws InputError naming the text and what is wrong with it.
UtcInstant parseUtc(std::string_view text);

} // namespace osmira
