// The satellite's zenith and azimuth seen from a ground point, and the
// arctangent, sine and cosine they are made of.
#include "arctangent.h"
#include "sinecosine.h"
#include "viewgeometry.h"

#include <QtTest>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>

using namespace osmira;

namespace {

constexpr double kA = 6378137.0;
constexpr double kE2 = (1.0 / 298.257223563) * (2.0 - 1.0 / 298.257223563);
constexpr double kDeg = std::numbers::pi / 180.0;

// Difference of two azimuths, degrees, across north where that is shorter.
double azimuthGap(double a, double b)
{
    const double d = std::fabs(std::fmod(a - b, 360.0));
    return std::min(d, 360.0 - d);
}

// How many doubles lie between two of the same sign: 0 for the same, 1 for
// neighbours.
std::int64_t ulpsApart(double a, double b)
{
    const auto ordered = [](double v) {
        const auto bits = std::bit_cast<std::int64_t>(v);
        return bits < 0 ? std::numeric_limits<std::int64_t>::min() - bits : bits;
    };
    const std::int64_t d = ordered(a) - ordered(b);
    return d < 0 ? -d : d;
}

} // namespace

class TestView : public QObject {
    Q_OBJECT

private slots:
    void handWorked_data();
    void handWorked();
    void constructed_data();
    void constructed();
    void arcTangent_data();
    void arcTangent();
    void arcTangentAllRound();
    void sineCosine_data();
    void sineCosine();
    void sineCosineAllRound();
};

// On the equator at longitude 0 (and 90) the local frame lines up with the
// Earth-fixed axes: at (a, 0, 0) up is +x, east +y and north +z. So each
// satellite position below is the ground point plus offsets whose angles
// are worked out by hand: 700 km up and 700 km north is 45 degrees from the
// zenith, due north.
void TestView::handWorked_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    QTest::addColumn<double>("zenith");
    QTest::addColumn<double>("azimuth");

    QTest::newRow("straight overhead") << 0.0 << 0.0 << kA + 700e3 << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::newRow("due north") << 0.0 << 0.0 << kA + 700e3 << 0.0 << 700e3 << 45.0 << 0.0;
    QTest::newRow("due east") << 0.0 << 0.0 << kA + 700e3 << 700e3 << 0.0 << 45.0 << 90.0;
    QTest::newRow("due south") << 0.0 << 0.0 << kA + 700e3 << 0.0 << -700e3 << 45.0 << 180.0;
    // At longitude 90 up is +y and east is -x.
    QTest::newRow("due west at 90 E") << 0.0 << 90.0 << 700e3 << kA + 700e3 << 0.0 << 45.0
                                      << 270.0;
    // 50 km up, 300 km west and 400 km north: 500 km across the ground, so
    // the zenith angle is atan(500/50) = atan(10) = 84.28940686 degrees and
    // the azimuth 360 - atan(300/400) = 323.13010235 degrees.
    QTest::newRow("low elevation") << 0.0 << 0.0 << kA + 50e3 << -300e3 << 400e3
                                   << 84.289406862500 << 323.130102354156;
    // Below the horizon: 100 km down (a chord through the Earth), 100 km
    // east: 135 degrees from the zenith.
    QTest::newRow("below the horizon") << 0.0 << 0.0 << kA - 100e3 << 100e3 << 0.0 << 135.0
                                       << 90.0;
    // Longitude 360 - 90 is the same meridian as -90, where up is -y and
    // east is +x.
    QTest::newRow("longitude past 180") << 0.0 << 270.0 << 700e3 << -kA - 700e3 << 0.0 << 45.0
                                        << 90.0;
}

void TestView::handWorked()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    QFETCH(double, zenith);
    QFETCH(double, azimuth);

    const LookAngles a = viewAngles(groundPoint(lat, lon, 0.0), {x, y, z});
    QVERIFY2(std::fabs(a.zenith - zenith) < 1e-9, qPrintable(QString::number(a.zenith, 'f', 12)));
    QVERIFY2(azimuthGap(a.azimuth, azimuth) < 1e-9, qPrintable(QString::number(a.azimuth, 'f', 12)));
    QVERIFY(a.azimuth >= 0.0 && a.azimuth < 360.0);
}

// Away from the axes, the satellite is placed from the wanted angles with the
// textbook WGS84 formulas (ground point from the prime-vertical radius, the
// local frame from latitude and longitude), written out here on their own;
// the code under test must find the angles again.
void TestView::constructed_data()
{
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("zenith");
    QTest::addColumn<double>("azimuth");
    QTest::addColumn<double>("range");

    // Along the ellipsoid normal at 45 N: zenith 0. Taking the vertical from
    // the Earth's centre instead would give 0.19 degrees.
    QTest::newRow("overhead on the normal") << 45.0 << 0.0 << 0.0 << 0.0 << 0.0 << 700e3;
    // Floating-point noise puts due north at 359.99999999999 or at 1e-14;
    // either way it must read 0, never 360.
    QTest::newRow("due north off the axes") << 52.3 << 13.4 << 35.0 << 30.0 << 0.0 << 800e3;
    QTest::newRow("due east") << -33.9 << 151.2 << 50.0 << 20.0 << 90.0 << 750e3;
    QTest::newRow("due south") << 64.1 << -21.9 << 10.0 << 10.0 << 180.0 << 700e3;
    QTest::newRow("low over the horizon") << -15.8 << 312.1 << 1100.0 << 88.5 << 300.0 << 3000e3;
    // A hair off the zenith still has its own azimuth, which acos of a dot
    // product could not resolve.
    QTest::newRow("near the zenith") << 36.0 << -5.6 << 0.0 << 1e-4 << 45.0 << 700e3;
    QTest::newRow("close to the pole") << 89.9 << 0.0 << 2800.0 << 25.0 << 200.0 << 780e3;
}

void TestView::constructed()
{
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, height);
    QFETCH(double, zenith);
    QFETCH(double, azimuth);
    QFETCH(double, range);

    const double sl = std::sin(lat * kDeg), cl = std::cos(lat * kDeg);
    const double so = std::sin(lon * kDeg), co = std::cos(lon * kDeg);
    const double n = kA / std::sqrt(1.0 - kE2 * sl * sl);
    const double ground[3] = {(n + height) * cl * co, (n + height) * cl * so,
                              (n * (1.0 - kE2) + height) * sl};
    const double east[3] = {-so, co, 0.0};
    const double north[3] = {-sl * co, -sl * so, cl};
    const double up[3] = {cl * co, cl * so, sl};
    const double sz = std::sin(zenith * kDeg), cz = std::cos(zenith * kDeg);
    const double sa = std::sin(azimuth * kDeg), ca = std::cos(azimuth * kDeg);
    double satellite[3];
    for (int i = 0; i < 3; ++i)
        satellite[i] = ground[i] + range * (sz * sa * east[i] + sz * ca * north[i] + cz * up[i]);

    const LookAngles a = viewAngles(groundPoint(lat, lon, height),
                                    {satellite[0], satellite[1], satellite[2]});
    QVERIFY2(std::fabs(a.zenith - zenith) < 1e-9, qPrintable(QString::number(a.zenith, 'f', 12)));
    QVERIFY(a.azimuth >= 0.0 && a.azimuth < 360.0);
    if (zenith > 0.0) {
        // The azimuth's precision falls with the zenith angle: compare the
        // distance on the sky.
        QVERIFY2(azimuthGap(a.azimuth, azimuth) * std::sin(zenith * kDeg) < 1e-9,
                 qPrintable(QString::number(a.azimuth, 'f', 12)));
    }
}

// The C library's atan2, which glibc rounds correctly, is the yardstick.
// The rows are where an arctangent goes wrong: the signs of zeros and
// the four axes, infinities, the diagonals where the two halves of its
// range meet, the edges of its table (k/64 and halfway between), ratios
// too small or too large to square, and quotients that would overflow.
void TestView::arcTangent_data()
{
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("x");
    const double inf = std::numeric_limits<double>::infinity();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double huge = std::numeric_limits<double>::max();
    const struct {
        const char *name;
        double y, x;
    } rows[] = {
        {"+0, +0", 0.0, 0.0},       {"+0, -0", 0.0, -0.0},     {"-0, +0", -0.0, 0.0},
        {"-0, -0", -0.0, -0.0},     {"+0, -1", 0.0, -1.0},     {"-0, -1", -0.0, -1.0},
        {"1, +0", 1.0, 0.0},        {"1, -0", 1.0, -0.0},      {"-1, 0", -1.0, 0.0},
        {"inf, inf", inf, inf},     {"inf, -inf", inf, -inf},  {"-inf, 1", -inf, 1.0},
        {"1, -inf", 1.0, -inf},     {"-1, -inf", -1.0, -inf},  {"1, 1", 1.0, 1.0},
        {"-1, -1", -1.0, -1.0},     {"1, -1", 1.0, -1.0},      {"3, 3", 3.0, 3.0},
        {"1/64", 1.0, 64.0},        {"1/128", 1.0, 128.0},     {"3/128", 3.0, 128.0},
        {"63.5/64", 127.0, 128.0},  {"just under 1", std::nextafter(1.0, 0.0), 1.0},
        {"just over 1", std::nextafter(1.0, 2.0), 1.0},         {"0.5 - ulp", std::nextafter(0.5, 0.0), 1.0},
        {"tiny, 1", tiny, 1.0},     {"1, tiny", 1.0, tiny},    {"tiny, -tiny", tiny, -tiny},
        {"huge, 1", huge, 1.0},     {"1e-300, 1e300", 1e-300, 1e300},
        {"huge, huge/3", huge, huge / 3.0},                     {"-1e10, 3", -1e10, 3.0},
        {"satellite-like", 4.0e5, -6.9e5},                      {"sun-like", 0.31, -0.002},
    };
    for (const auto &row : rows)
        QTest::newRow(row.name) << row.y << row.x;
}

void TestView::arcTangent()
{
    QFETCH(double, y);
    QFETCH(double, x);
    const double ours = arcTangent2(y, x), theirs = std::atan2(y, x);
    QVERIFY2(std::signbit(ours) == std::signbit(theirs) && ulpsApart(ours, theirs) <= 2,
             qPrintable(QString::asprintf("%.17g against atan2's %.17g", ours, theirs)));
}

// Directions all round the circle, at lengths from a millimetre to beyond
// the farthest satellite, within two units in the last place of atan2's:
// the table's values are correctly rounded and the series' tail is far
// below them, but pi - a or pi/2 - a adds a rounding of its own. And a NaN
// stays one.
void TestView::arcTangentAllRound()
{
    std::mt19937_64 random(20261215);
    std::uniform_real_distribution<double> turn(-std::numbers::pi, std::numbers::pi);
    std::uniform_real_distribution<double> exponent(-3.0, 11.0);
    std::int64_t worst = 0;
    for (int i = 0; i < 2000000; ++i) {
        const double angle = turn(random), length = std::pow(10.0, exponent(random));
        const double y = length * std::sin(angle), x = length * std::cos(angle);
        const double ours = arcTangent2(y, x), theirs = std::atan2(y, x);
        QVERIFY2(std::signbit(ours) == std::signbit(theirs),
                 qPrintable(QString::asprintf("atan2(%.17g, %.17g): %.17g against %.17g", y, x, ours, theirs)));
        worst = std::max(worst, ulpsApart(ours, theirs));
        if (worst > 2)
            QFAIL(qPrintable(QString::asprintf("atan2(%.17g, %.17g): %.17g against %.17g", y, x, ours, theirs)));
    }
    qInfo("largest difference from the C library's atan2: %lld unit(s) in the last place",
          static_cast<long long>(worst));
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QVERIFY(std::isnan(arcTangent2(nan, 1.0)));
    QVERIFY(std::isnan(arcTangent2(1.0, nan)));
    QVERIFY(std::isnan(arcTangent2(nan, nan)));
}

namespace {

// Sine and cosine of an angle in degrees in long double, 11 more bits than
// a double: within a tenth of a double's last place, a yardstick for ours.
// Whole quarter turns come off first, exactly, since pi/180 times a large
// angle, or one near a zero of the function, would lose what counts.
void referenceSineCosine(double degrees, double &sine, double &cosine)
{
    const long double turns = std::nearbyint(static_cast<long double>(degrees) / 90.0L);
    const long double rest = degrees - turns * 90.0L; // exact
    const long double radians = rest * (3.14159265358979323846264338327950288L / 180.0L);
    const long double s = std::sin(radians), c = std::cos(radians);
    switch (((static_cast<long long>(std::fmod(turns, 4.0L)) % 4) + 4) % 4) {
    case 0: sine = static_cast<double>(s), cosine = static_cast<double>(c); break;
    case 1: sine = static_cast<double>(c), cosine = static_cast<double>(-s); break;
    case 2: sine = static_cast<double>(-s), cosine = static_cast<double>(-c); break;
    default: sine = static_cast<double>(-c), cosine = static_cast<double>(s); break;
    }
}

// Whether ours is within two units in the last place of the reference.
QString sineCosineGap(double degrees)
{
    double sine, cosine, wantedSine, wantedCosine;
    sineCosineDegrees(degrees, sine, cosine);
    referenceSineCosine(degrees, wantedSine, wantedCosine);
    const auto close = [](double ours, double wanted) {
        return ours == wanted || (std::signbit(ours) == std::signbit(wanted) && ulpsApart(ours, wanted) <= 2);
    };
    if (close(sine, wantedSine) && close(cosine, wantedCosine))
        return {};
    return QString::asprintf("%.17g degrees: sine %.17g against %.17g, cosine %.17g against %.17g", degrees,
                             sine, wantedSine, cosine, wantedCosine);
}

} // namespace

// Where a sine or cosine goes wrong: the quarter turns, where the two
// series swap and the signs turn, halfway between them where the nearest
// quarter turn is either, the angles just off them, the ends of the
// latitudes and longitudes the calculator takes, and tiny angles.
void TestView::sineCosine_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("sine");   // exactly, or NaN: only near
    QTest::addColumn<double>("cosine"); // the reference
    const double nan = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("0") << 0.0 << 0.0 << 1.0;
    QTest::newRow("90") << 90.0 << 1.0 << 0.0;
    QTest::newRow("180") << 180.0 << 0.0 << -1.0;
    QTest::newRow("270") << 270.0 << -1.0 << 0.0;
    QTest::newRow("360") << 360.0 << 0.0 << 1.0;
    QTest::newRow("-90") << -90.0 << -1.0 << 0.0;
    QTest::newRow("-180") << -180.0 << 0.0 << -1.0;
    QTest::newRow("30") << 30.0 << nan << nan;
    QTest::newRow("45") << 45.0 << nan << nan;
    QTest::newRow("135") << 135.0 << nan << nan;
    QTest::newRow("-45") << -45.0 << nan << nan;
    QTest::newRow("just under 45") << std::nextafter(45.0, 0.0) << nan << nan;
    QTest::newRow("just over 45") << std::nextafter(45.0, 90.0) << nan << nan;
    QTest::newRow("just under 90") << std::nextafter(90.0, 0.0) << nan << nan;
    QTest::newRow("just over 180") << std::nextafter(180.0, 360.0) << nan << nan;
    QTest::newRow("just under 360") << std::nextafter(360.0, 0.0) << nan << nan;
    QTest::newRow("1e-9") << 1e-9 << nan << nan;
    QTest::newRow("-1e-300") << -1e-300 << nan << nan;
    QTest::newRow("a latitude") << 39.742476 << nan << nan;
    QTest::newRow("a longitude") << -105.1786 << nan << nan;
    QTest::newRow("1e9 degrees") << 1e9 << nan << nan;
}

void TestView::sineCosine()
{
    QFETCH(double, degrees);
    QFETCH(double, sine);
    QFETCH(double, cosine);
    const QString gap = sineCosineGap(degrees);
    QVERIFY2(gap.isEmpty(), qPrintable(gap));
    double ourSine, ourCosine;
    sineCosineDegrees(degrees, ourSine, ourCosine);
    if (!std::isnan(sine))
        QCOMPARE(ourSine, sine);
    if (!std::isnan(cosine))
        QCOMPARE(ourCosine, cosine);
    // Odd and even: -x gives exactly -sin and the same cos (a zero's sign
    // aside).
    double mirroredSine, mirroredCosine;
    sineCosineDegrees(-degrees, mirroredSine, mirroredCosine);
    QVERIFY(mirroredSine == -ourSine);
    QVERIFY(mirroredCosine == ourCosine);
}

// Every latitude and longitude the calculator takes, within two units in
// the last place.
void TestView::sineCosineAllRound()
{
    std::mt19937_64 random(20261216);
    std::uniform_real_distribution<double> angle(-180.0, 360.0);
    for (int i = 0; i < 2000000; ++i) {
        const QString gap = sineCosineGap(angle(random));
        if (!gap.isEmpty())
            QFAIL(qPrintable(gap));
    }
}

QTEST_APPLESS_MAIN(TestView)
#include "tst_calc_view.moc"
