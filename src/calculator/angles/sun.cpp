#include "sun.h"

#include <erfa.h>
#include <erfam.h>

#include <cmath>

namespace osmira {

namespace {

constexpr double kSecondsPerDay = ERFA_DAYSEC;

Vec3 toVec3(const double v[3]) { return {v[0], v[1], v[2]}; }

// Direction from the Earth to the Sun (barycentric, au) and its distance,
// with the Sun taken where it was when the light left it.
void geometricSun(const double earthHelio[2][3], const double earthBary[2][3], double direction[3],
                  double *distanceAu)
{
    double sunPos[3], sunVel[3], toSun[3];
    for (int i = 0; i < 3; ++i) {
        sunPos[i] = earthBary[0][i] - earthHelio[0][i];
        sunVel[i] = earthBary[1][i] - earthHelio[1][i];
        toSun[i] = sunPos[i] - earthBary[0][i];
    }
    // The Sun moves a few km around the barycentre in the ~500 s the light
    // takes; one correction is all that this needs.
    const double lightTimeDays = eraPm(toSun) * ERFA_AULT / kSecondsPerDay;
    for (int i = 0; i < 3; ++i)
        toSun[i] = sunPos[i] - sunVel[i] * lightTimeDays - earthBary[0][i];
    eraPn(toSun, distanceAu, direction);
}

} // namespace

Vec3 sunIntermediate(TwoPartDate tt)
{
    // Earth's heliocentric and barycentric state, au and au/day (BCRS).
    double earthHelio[2][3], earthBary[2][3];
    eraEpv00(tt.jd1, tt.jd2, earthHelio, earthBary);

    double natural[3], distanceAu;
    geometricSun(earthHelio, earthBary, natural, &distanceAu);

    // Annual aberration from the Earth's barycentric velocity, in units of c.
    double velocity[3];
    for (int i = 0; i < 3; ++i)
        velocity[i] = earthBary[1][i] * ERFA_AULT / kSecondsPerDay;
    const double inverseLorentz = std::sqrt(1.0 - eraPdp(velocity, velocity));
    double apparent[3];
    eraAb(natural, velocity, eraPm(earthHelio[0]), inverseLorentz, apparent);

    // GCRS to the intermediate frame through the CIO: IAU 2006 precession
    // and IAU 2000A nutation, as eraApco13 does it. Done at the nodes only,
    // its cost hardly counts.
    double npb[3][3], x, y;
    eraPnm06a(tt.jd1, tt.jd2, npb);
    eraBpn2xy(npb, &x, &y);
    double toIntermediate[3][3];
    eraC2ixys(x, y, eraS06(tt.jd1, tt.jd2, x, y), toIntermediate);

    double intermediate[3];
    eraRxp(toIntermediate, apparent, intermediate);
    return (distanceAu * ERFA_DAU) * toVec3(intermediate);
}

const Vec3 &SunEphemeris::node(std::int64_t number)
{
    const auto slot = static_cast<std::size_t>(number & (kSlots - 1));
    if (!filled_[slot] || numbers_[slot] != number) {
        // J2000 plus a multiple of an eighth of a day: exact in binary.
        values_[slot] = sunIntermediate({ERFA_DJ00, static_cast<double>(number) * kNodeSpacing});
        numbers_[slot] = number;
        filled_[slot] = true;
    }
    return values_[slot];
}

Vec3 SunEphemeris::intermediate(TwoPartDate tt)
{
    // Cubic Lagrange interpolation through the two nodes on either side.
    const double t = ((tt.jd1 - ERFA_DJ00) + tt.jd2) / kNodeSpacing;
    const double first = std::floor(t);
    const double u = t - first;
    const auto k = static_cast<std::int64_t>(first);
    const double wBefore = -u * (u - 1.0) * (u - 2.0) / 6.0;
    const double wFirst = (u + 1.0) * (u - 1.0) * (u - 2.0) / 2.0;
    const double wSecond = -(u + 1.0) * u * (u - 2.0) / 2.0;
    const double wAfter = (u + 1.0) * u * (u - 1.0) / 6.0;
    // Each node by itself, so that the slots they share cannot clash.
    Vec3 p = wBefore * node(k - 1);
    p = p + wFirst * node(k);
    p = p + wSecond * node(k + 1);
    return p + wAfter * node(k + 2);
}

SunAtInstant SunEphemeris::at(const UtcInstant &when, double dut1)
{
    const TwoPartDate tt = terrestrialTime(when);
    const TwoPartDate ut1 = universalTime(when, dut1);
    const Vec3 p = intermediate(tt);
    // Intermediate to Earth-fixed: the Earth rotation angle, and the TIO
    // locator s'; polar motion is not known here and taken as zero, which
    // leaves a turn about the pole (eraC2tcio with eraPom00(0, 0, s')).
    const double angle = eraEra00(ut1.jd1, ut1.jd2) + eraSp00(tt.jd1, tt.jd2);
    const double c = std::cos(angle), s = std::sin(angle);
    return {{c * p.x + s * p.y, -s * p.x + c * p.y, p.z}};
}

SunAtInstant sunAt(const UtcInstant &when, double dut1) { return SunEphemeris().at(when, dut1); }

} // namespace osmira
