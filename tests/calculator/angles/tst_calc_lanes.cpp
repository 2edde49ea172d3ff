// The angles of points worked out in lanes, two or four side by side,
// against the same points one at a time: they must be the same bit for bit,
// or a file's bytes would depend on the processor and on where a point
// falls in its block.
#include "batchangles.h"
#include "batchangles_lanes.h"
#include "inputerror.h"
#include "records.h"
#include "sun.h"
#include "viewgeometry.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

using namespace osmira;

namespace {

struct Point {
    double latitude, longitude, height;
    Vec3 satellite;
    Vec3 sun;
};

// What the calculator makes of a point alone: refused, or its angles.
struct Alone {
    bool refused = false;
    double micro[5] = {};
};

Alone alone(const Point &p)
{
    InputRecord record;
    record.latitude = p.latitude;
    record.longitude = p.longitude;
    record.height = p.height;
    record.satellite = p.satellite;
    const GroundPoint ground = groundPoint(p.latitude, p.longitude, p.height);
    Alone a;
    try {
        checkSatellite(record, ground);
        const RoundedAngles rounded = roundAngles(sunAngles(p.sun, ground), viewAngles(ground, p.satellite));
        for (int i = 0; i < 5; ++i)
            a.micro[i] = static_cast<double>(rounded.micro[i]);
    } catch (const InputError &) {
        a.refused = true;
    }
    return a;
}

// Points where lanes could part from a point alone: the satellite straight
// overhead (its azimuth is then 0), on and below the horizon, at the point
// itself, at the Earth's centre and too far; the poles, the ends of the
// longitudes, the Sun overhead and opposite; then random points all over
// the Earth with satellites in every direction above it and some below.
std::vector<Point> points()
{
    std::vector<Point> all;
    const auto at = [&](double latitude, double longitude, double height, double up, double east,
                         double north, Vec3 sun) {
        const GroundPoint g = groundPoint(latitude, longitude, height);
        all.push_back({latitude, longitude, height,
                       g.position + up * g.up + east * g.east + north * g.north, sun});
    };
    const Vec3 sun{1.2e11, -8.5e10, 3.1e10};
    at(39.742476, -105.1786, 1830.14, 700e3, 0, 0, sun);
    at(39.742476, -105.1786, 1830.14, 700e3, 1e-3, 0, sun);
    at(0, 0, 0, 0, 7e6, 0, sun);
    at(0, 0, 0, -1, 7e6, 0, sun);
    at(12, 34, 0, 0.5, 0, 0, sun);
    at(90, 0, 0, 700e3, 1e5, 0, sun);
    at(-90, 123, -500, 700e3, 0, -1e5, sun);
    at(45, -180, 0, 700e3, -2e5, 3e5, sun);
    at(45, 359.999, 0, 700e3, 2e5, -3e5, sun);
    all.push_back({10, 20, 0, {0, 0, 0}, sun});
    all.push_back({10, 20, 0, {2e10, 0, 0}, sun});
    all.push_back({10, 20, 0, {9e9, 9e9, 0}, sun});
    const GroundPoint overhead = groundPoint(23.4, 80.0, 100.0);
    all.push_back({23.4, 80.0, 100.0, overhead.position + 7e5 * overhead.up, 1.5e11 * overhead.up});
    all.push_back({23.4, 80.0, 100.0, overhead.position + 7e5 * overhead.up, -1.5e11 * overhead.up});

    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> latitude(-90.0, 90.0), longitude(-180.0, 360.0),
        height(-12000.0, 10000.0), unit(-1.0, 1.0), zenith(0.0, 95.0), azimuth(0.0, 360.0),
        rangeExponent(0.0, 7.6);
    while (all.size() < 20003) {
        const double z = zenith(random) * (std::numbers::pi / 180), a = azimuth(random) * (std::numbers::pi / 180);
        const double range = std::pow(10.0, rangeExponent(random));
        Vec3 toSun{unit(random), unit(random), unit(random)};
        toSun = (1.496e11 / norm(toSun)) * toSun;
        at(latitude(random), longitude(random), height(random), range * std::cos(z),
           range * std::sin(z) * std::sin(a), range * std::sin(z) * std::cos(a), toSun);
    }
    return all;
}

} // namespace

class TestLanes : public QObject {
    Q_OBJECT

private slots:
    void asAlone_data();
    void asAlone();
    void unroundedAnglesAlike();
};

void TestLanes::asAlone_data()
{
    QTest::addColumn<int>("lanes");
    QTest::newRow("two lanes (SSE2)") << 2;
    QTest::newRow("four lanes (AVX2)") << 4;
}

// The five rounded angles and the verdict on each point, as the output is
// made of them; 20 003 points, so that the last lanes are only partly
// points.
void TestLanes::asAlone()
{
    QFETCH(int, lanes);
    if (lanes == 4) {
#ifdef OSMIRA_AVX2_ANGLES
        if (!__builtin_cpu_supports("avx2"))
            QSKIP("this processor has no AVX2");
#else
        QSKIP("this build has no AVX2 lanes");
#endif
    }
    const std::vector<Point> all = points();
    const std::size_t room = (all.size() + kMaxAngleLanes - 1) / kMaxAngleLanes * kMaxAngleLanes;
    std::vector<double> in[12], micro[5];
    for (std::vector<double> &column : in)
        column.assign(room, 0.0);
    for (std::vector<double> &column : micro)
        column.assign(room, -1.0);
    std::vector<std::uint8_t> refused(room, 2);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Point &p = all[i];
        const double numbers[9] = {p.latitude,    p.longitude,   p.height, p.satellite.x, p.satellite.y,
                                   p.satellite.z, p.sun.x,       p.sun.y,  p.sun.z};
        for (int k = 0; k < 9; ++k)
            in[k][i] = numbers[k];
    }
    AngleColumns columns{in[0].data(), in[1].data(), in[2].data(),
                         {in[3].data(), in[4].data(), in[5].data()},
                         {in[6].data(), in[7].data(), in[8].data()},
                         {micro[0].data(), micro[1].data(), micro[2].data(), micro[3].data(), micro[4].data()},
                         refused.data(), all.size()};
    if (lanes == 2)
        anglesOfColumnsIn<Lanes2>(columns);
#ifdef OSMIRA_AVX2_ANGLES
    else
        anglesOfColumnsAvx2(columns);
#endif

    std::size_t refusedCount = 0, overhead = 0;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Alone a = alone(all[i]);
        const QString where = QString::asprintf("point %zu (%.9g, %.9g)", i, all[i].latitude, all[i].longitude);
        QVERIFY2(refused[i] == a.refused, qPrintable(where + (a.refused ? ": refused alone" : ": taken alone")));
        if (a.refused) {
            ++refusedCount;
            continue;
        }
        for (int k = 0; k < 5; ++k) {
            QVERIFY2(micro[k][i] == a.micro[k],
                     qPrintable(where + QString::asprintf(": angle %d is %.0f in lanes, %.0f alone", k,
                                                          micro[k][i], a.micro[k])));
        }
        overhead += a.micro[2] == 0;
    }
    // Both kinds of point, and the satellite overhead, were there to see.
    QVERIFY(refusedCount > 100 && refusedCount < all.size() / 2);
    QVERIFY(overhead >= 3);
}

// Before the rounding, which could hide a difference: the zeniths and
// azimuths of the Sun and of the satellite, two lanes against one point.
void TestLanes::unroundedAnglesAlike()
{
    const std::vector<Point> all = points();
    for (std::size_t i = 0; i + 1 < all.size(); i += 2) {
        const Point &p = all[i], &q = all[i + 1];
        const auto pair = [](double a, double b) { return Lanes2{a, b}; };
        const GroundPointOf<Lanes2> ground = groundPoint(pair(p.latitude, q.latitude), pair(p.longitude, q.longitude),
                                                         pair(p.height, q.height));
        const Vec3Of<Lanes2> satellite{pair(p.satellite.x, q.satellite.x), pair(p.satellite.y, q.satellite.y),
                                       pair(p.satellite.z, q.satellite.z)};
        const Vec3Of<Lanes2> sun{pair(p.sun.x, q.sun.x), pair(p.sun.y, q.sun.y), pair(p.sun.z, q.sun.z)};
        const LookAnglesOf<Lanes2> sunSeen = sunAngles(sun, ground), view = viewAngles(ground, satellite);
        for (int lane = 0; lane < 2; ++lane) {
            const Point &one = lane == 0 ? p : q;
            const GroundPoint g = groundPoint(one.latitude, one.longitude, one.height);
            const LookAngles s = sunAngles(one.sun, g), v = viewAngles(g, one.satellite);
            const double inLanes[4] = {sunSeen.zenith[lane], sunSeen.azimuth[lane], view.zenith[lane],
                                       view.azimuth[lane]};
            const double aloneAngles[4] = {s.zenith, s.azimuth, v.zenith, v.azimuth};
            for (int k = 0; k < 4; ++k) {
                QVERIFY2(std::bit_cast<std::uint64_t>(inLanes[k]) == std::bit_cast<std::uint64_t>(aloneAngles[k]),
                         qPrintable(QString::asprintf("point %zu, angle %d: %.17g in lanes, %.17g alone",
                                                      i + lane, k, inLanes[k], aloneAngles[k])));
            }
        }
    }
}

QTEST_APPLESS_MAIN(TestLanes)
#include "tst_calc_lanes.moc"
