#include "sun.h"

#include <erfa.h>
#include <erfam.h>

namespace osmira {

namespace {

constexpr double kSpeedOfLight = ERFA_CMPS; // m/s
constexpr double kSecondsPerDay = ERFA_DAYSEC;
// Rate of the Earth rotation angle, rad/s: the observer's speed gives the
// diurnal aberration.
constexpr double kEarthRotationRate = ERFA_D2PI * 1.00273781191135448 / kSecondsPerDay;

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

SunAtInstant sunAt(const UtcInstant &when, double dut1)
{
    double tai1, tai2, tt1, tt2, ut11, ut12;
    // ERFA's only possible complaint here, the "dubious year", was reported
    // when the time was read; parseUtc refused everything worse.
    eraUtctai(when.jd1, when.jd2, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt1, &tt2);
    eraUtcut1(when.jd1, when.jd2, dut1, &ut11, &ut12);

    // Earth's heliocentric and barycentric state, au and au/day (BCRS).
    double earthHelio[2][3], earthBary[2][3];
    eraEpv00(tt1, tt2, earthHelio, earthBary);

    double natural[3], distanceAu;
    geometricSun(earthHelio, earthBary, natural, &distanceAu);

    // Annual aberration from the Earth's barycentric velocity, in units of c.
    double velocity[3];
    for (int i = 0; i < 3; ++i)
        velocity[i] = earthBary[1][i] * ERFA_AULT / kSecondsPerDay;
    const double inverseLorentz = std::sqrt(1.0 - eraPdp(velocity, velocity));
    double apparent[3];
    eraAb(natural, velocity, eraPm(earthHelio[0]), inverseLorentz, apparent);

    // GCRS to the Earth-fixed frame through the CIO: IAU 2006 precession with
    // IAU 2000B nutation. 2000B is within a milliarcsecond of 2000A (3e-7 deg)
    // at a twentieth of the cost, which is what keeps a new instant per
    // point affordable. Polar motion is not known here and taken as zero.
    double dpsi, deps, epsa, rb[3][3], rp[3][3], rbp[3][3], rn[3][3], rbpn[3][3];
    eraNut00b(tt1, tt2, &dpsi, &deps);
    eraPn06(tt1, tt2, dpsi, deps, &epsa, rb, rp, rbp, rn, rbpn);
    double x, y;
    eraBpn2xy(rbpn, &x, &y);
    double toCirs[3][3];
    eraC2ixys(x, y, eraS06(tt1, tt2, x, y), toCirs);
    double polarMotion[3][3];
    eraPom00(0.0, 0.0, eraSp00(tt1, tt2), polarMotion);
    double toItrs[3][3];
    eraC2tcio(toCirs, eraEra00(ut11, ut12), polarMotion, toItrs);

    double earthFixed[3];
    eraRxp(toItrs, apparent, earthFixed);
    return {distanceAu * ERFA_DAU * toVec3(earthFixed)};
}

LookAngles sunAngles(const SunAtInstant &sun, const GroundPoint &from)
{
    // Parallax: the Sun seen from the ground point rather than the centre.
    const Vec3 toSun = sun.position - from.position;
    const Vec3 direction = (1.0 / norm(toSun)) * toSun;
    // Diurnal aberration, to first order: the ground point moves east with
    // the Earth's rotation at up to 465 m/s, which shifts the Sun by up to
    // 0.3 arcsecond.
    const Vec3 velocity = (kEarthRotationRate / kSpeedOfLight)
                          * Vec3{-from.position.y, from.position.x, 0.0};
    return lookAngles(from, direction + velocity - dot(direction, velocity) * direction);
}

} // namespace osmira
