// The Sun's zenith and azimuth: against published tables of NREL's Solar
// Position Algorithm, the interpolated per-instant terms against ERFA's own
// site-by-site chain, and the interpolation against its error bound.
#include "sun.h"
#include "utctime.h"
#include "viewgeometry.h"

#include <QtTest>

#include <erfa.h>
#include <erfam.h>

#include <algorithm>
#include <cmath>

using namespace osmira;

namespace {

// Angle between two directions given as zenith and azimuth, degrees.
double separation(double zenith1, double azimuth1, double zenith2, double azimuth2)
{
    const auto unit = [](double zenith, double azimuth, double v[3]) {
        eraS2c(azimuth * ERFA_DD2R, (90.0 - zenith) * ERFA_DD2R, v);
    };
    double a[3], b[3];
    unit(zenith1, azimuth1, a);
    unit(zenith2, azimuth2, b);
    return eraSepp(a, b) * ERFA_DR2D;
}

double azimuthGap(double a, double b)
{
    const double d = std::fabs(std::fmod(a - b, 360.0));
    return std::min(d, 360.0 - d);
}

// The full chain at one site, as ERFA lays it out: the observer from
// eraApco13 (site on WGS84, no polar motion, pressure 0 so no refraction),
// the Sun from eraEpv00 with light time, aberration for that observer, the
// CIRS place, then eraAtioq. Nothing in it is shared between points.
LookAngles fullChain(const UtcInstant &when, double dut1, double lat, double lon, double height)
{
    eraASTROM astrom;
    double eo;
    const int status = eraApco13(when.jd1, when.jd2, dut1, lon * ERFA_DD2R, lat * ERFA_DD2R, height,
                                 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, &astrom, &eo);
    if (status < 0)
        qFatal("eraApco13 refused the date");
    double tai1, tai2, tt1, tt2;
    eraUtctai(when.jd1, when.jd2, &tai1, &tai2);
    eraTaitt(tai1, tai2, &tt1, &tt2);
    double helio[2][3], bary[2][3];
    eraEpv00(tt1, tt2, helio, bary);

    // The Sun's barycentric place when the light left it, from the observer.
    double sun[3], sunVelocity[3], toSun[3];
    for (int i = 0; i < 3; ++i) {
        sun[i] = bary[0][i] - helio[0][i];
        sunVelocity[i] = bary[1][i] - helio[1][i];
        toSun[i] = sun[i] - astrom.eb[i];
    }
    const double lightTime = eraPm(toSun) * ERFA_AULT / ERFA_DAYSEC;
    for (int i = 0; i < 3; ++i)
        toSun[i] = sun[i] - sunVelocity[i] * lightTime - astrom.eb[i];
    double natural[3], distance;
    eraPn(toSun, &distance, natural);

    double apparent[3], cirs[3];
    eraAb(natural, astrom.v, astrom.em, astrom.bm1, apparent);
    eraRxp(astrom.bpn, apparent, cirs);
    double ri, di;
    eraC2s(cirs, &ri, &di);
    double azimuth, zenith, hourAngle, declination, rightAscension;
    eraAtioq(eraAnp(ri), di, &astrom, &azimuth, &zenith, &hourAngle, &declination,
             &rightAscension);
    return {zenith * ERFA_DR2D, azimuth * ERFA_DR2D};
}

} // namespace

class TestSun : public QObject {
    Q_OBJECT

private slots:
    void publishedTables_data();
    void publishedTables();
    void sharedTermsMatchFullChain_data();
    void sharedTermsMatchFullChain();
    void interpolationWithinItsBound_data();
    void interpolationWithinItsBound();
    void fourthDerivativeWithinItsBound_data();
    void fourthDerivativeWithinItsBound();
    void cleanupTestCase();

private:
    // The largest of sharedTermsMatchFullChain's gaps, told at the end.
    double largestGapToFullChain_ = 0.0;
};

// SPA takes its time as UT1 and a separate DeltaT = TT - UT1. ERFA takes UTC
// and UT1 - UTC, and gets TT from UTC through the leap seconds. So that both
// see the same TT and UT1, the time handed to us is shifted by
// DeltaT - 32.184 s - (TAI - UTC), and dUT1 is minus that shift.
void TestSun::publishedTables_data()
{
    QTest::addColumn<QString>("ut1");      // SPA's time, UT1
    QTest::addColumn<double>("deltaT");    // TT - UT1, s
    QTest::addColumn<double>("taiMinusUtc"); // IERS Bulletin C, s
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("zenith");    // topocentric, without refraction
    QTest::addColumn<double>("azimuth");

    // Reda & Andreas, Solar Position Algorithm for Solar Radiation
    // Applications, NREL/TP-560-34302 (rev. 2008), table A5.1: the worked
    // example, e0 = 39.872046 so zenith 90 - e0.
    QTest::newRow("SPA worked example, Golden")
        << "2003-10-17T19:30:30Z" << 67.0 << 32.0 << 39.742476 << -105.1786 << 1830.14
        << 50.127954 << 194.340241;
    // NREL's spa.c, same site and settings a day later, as published in the
    // test data of pvlib-python (elevation 39.505196).
    QTest::newRow("Golden, next day")
        << "2003-10-18T19:30:30Z" << 67.0 << 32.0 << 39.742476 << -105.1786 << 1830.14
        << 50.494804 << 194.311132;
    // NREL's spa.c (revision of 2014-09-08) at sea level with DeltaT = 0, as
    // published in the reference data of the solarpositioning library
    // (src/test/resources/azimuth_zenith/spa_reference_testdata.txt). Its
    // zeniths include refraction except with the Sun well below the
    // horizon (zenith over 90.8334), so these rows are taken from there.
    QTest::newRow("Auckland, 2010 June night")
        << "2010-06-15T09:30:00Z" << 0.0 << 34.0 << -36.840556 << 174.74 << 0.0 << 140.891298
        << 262.084542;
    QTest::newRow("Brasilia, 2010 December dawn")
        << "2010-12-15T00:30:00Z" << 0.0 << 34.0 << -15.793889 << -47.882778 << 0.0
        << 125.361380 << 225.276020;
    QTest::newRow("Longyearbyen, polar night")
        << "2010-12-15T12:30:00Z" << 0.0 << 34.0 << 78.22 << 15.65 << 0.0 << 102.475749
        << 202.847721;
    QTest::newRow("Singapore, 2010 September")
        << "2010-09-15T15:30:00Z" << 0.0 << 34.0 << 1.283333 << 103.833333 << 0.0 << 157.156823
        << 280.577124;
    // Past the leap-second table: 37 s is the last value it holds.
    QTest::newRow("Longyearbyen, 2110")
        << "2110-03-15T00:30:00Z" << 0.0 << 37.0 << 78.22 << 15.65 << 0.0 << 103.346370
        << 21.480162;
    QTest::newRow("Auckland, 2110") << "2110-09-15T09:30:00Z" << 0.0 << 37.0 << -36.840556
                                    << 174.74 << 0.0 << 129.020953 << 238.609162;
    QTest::newRow("Brasilia, 2210") << "2210-03-15T00:30:00Z" << 0.0 << 37.0 << -15.793889
                                    << -47.882778 << 0.0 << 134.080004 << 250.383343;
}

void TestSun::publishedTables()
{
    QFETCH(QString, ut1);
    QFETCH(double, deltaT);
    QFETCH(double, taiMinusUtc);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, height);
    QFETCH(double, zenith);
    QFETCH(double, azimuth);

    const double shift = deltaT - 32.184 - taiMinusUtc;
    const QString utc = QDateTime::fromString(ut1, Qt::ISODate)
                            .addMSecs(qRound64(shift * 1000.0))
                            .toString("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'");
    const UtcInstant when = parseUtc(utc.toStdString());
    const LookAngles a = sunAngles(sunAt(when, -shift), groundPoint(lat, lon, height));

    // SPA's stated uncertainty, on each angle as the report gives them.
    const QString got = QString("zenith %1 azimuth %2").arg(a.zenith, 0, 'f', 6).arg(a.azimuth, 0, 'f', 6);
    QVERIFY2(std::fabs(a.zenith - zenith) <= 0.0003, qPrintable(got));
    QVERIFY2(azimuthGap(a.azimuth, azimuth) <= 0.0003, qPrintable(got));
}

void TestSun::sharedTermsMatchFullChain_data()
{
    QTest::addColumn<QString>("time");
    QTest::addColumn<double>("dut1");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lon");
    QTest::addColumn<double>("height");

    QTest::newRow("Golden, SPA example") << "2003-10-17T19:30:32.816Z" << -2.816 << 39.742476
                                         << -105.1786 << 1830.14;
    QTest::newRow("equator at noon, Sun near the zenith")
        << "2021-03-20T12:00:00Z" << 0.1 << 0.0 << 0.0 << 0.0;
    QTest::newRow("sample swath") << "2021-07-14T11:02:37.418Z" << -0.15 << 35.9447 << -5.5837
                                  << 52.3;
    QTest::newRow("Everest, high up") << "2019-05-23T03:00:00Z" << -0.2 << 27.9881 << 86.925
                                      << 8848.0;
    QTest::newRow("Dead Sea, below sea level") << "2012-07-01T09:00:00Z" << 0.4 << 31.5 << 35.5
                                               << -430.0;
    QTest::newRow("Sun below the horizon") << "2015-01-10T23:00:00Z" << 0.5 << 48.85 << 2.35
                                           << 35.0;
    QTest::newRow("near the north pole") << "2010-06-21T06:00:00Z" << 0.0 << 89.99 << 123.4
                                         << 2800.0;
    QTest::newRow("near the south pole") << "2010-12-21T18:00:00Z" << 0.0 << -89.99 << 300.0
                                         << 2835.0;
    QTest::newRow("longitude past 180") << "1999-08-11T11:03:00Z" << 0.35 << 45.0 << 359.999
                                        << 100.0;
    QTest::newRow("first year of the table") << "1960-01-01T00:00:00Z" << 0.0 << -33.9 << 18.4
                                             << 10.0;
    QTest::newRow("in a leap second") << "2016-12-31T23:59:60.5Z" << 0.4 << -45.0 << 170.0
                                      << 20.0;
    QTest::newRow("dUT1 as big as DeltaT") << "2010-06-15T09:28:53.816Z" << 66.184 << -36.840556
                                           << 174.74 << 0.0;
    QTest::newRow("far past the table") << "2150-06-01T00:00:00Z" << 0.0 << 10.0 << -60.0
                                        << 0.0;
    // Over the decades, at instants that fall anywhere between the nodes:
    // two a year from 1960 to 2110, at places and times of day spread by a
    // fixed-seed generator.
    QRandomGenerator random(20261215);
    for (int year = 1960; year <= 2110; year += 5) {
        for (int i = 0; i < 2; ++i) {
            const QDateTime when = QDateTime(QDate(year, 1, 1), QTime(0, 0), Qt::UTC)
                                       .addMSecs(qint64(random.bounded(365.0 * 86400e3)));
            const QString text = when.toString("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'");
            QTest::addRow("%s", qPrintable(text))
                << text << random.bounded(1.8) - 0.9 << random.bounded(180.0) - 90.0
                << random.bounded(540.0) - 180.0 << random.bounded(9000.0) - 500.0;
        }
    }
}

// The same place two ways: ERFA's chain for this one site, and our terms
// interpolated between nodes and shared by all the points of an instant,
// with only parallax, diurnal aberration and the local frame left per
// point. They must agree far inside the 0.0003 degree that we promise:
// within 1e-6 degree (0.0036 arcsecond).
void TestSun::sharedTermsMatchFullChain()
{
    QFETCH(QString, time);
    QFETCH(double, dut1);
    QFETCH(double, lat);
    QFETCH(double, lon);
    QFETCH(double, height);

    const UtcInstant when = parseUtc(time.toStdString());
    const LookAngles reference = fullChain(when, dut1, lat, lon, height);
    const LookAngles shared = sunAngles(sunAt(when, dut1), groundPoint(lat, lon, height));

    const double gap = separation(shared.zenith, shared.azimuth, reference.zenith, reference.azimuth);
    largestGapToFullChain_ = std::max(largestGapToFullChain_, gap);
    QVERIFY2(gap < 1e-6, qPrintable(QString("%1 degree apart: zenith %2 vs %3, azimuth %4 vs %5")
                                        .arg(gap, 0, 'g', 3)
                                        .arg(shared.zenith, 0, 'f', 9)
                                        .arg(reference.zenith, 0, 'f', 9)
                                        .arg(shared.azimuth, 0, 'f', 9)
                                        .arg(reference.azimuth, 0, 'f', 9)));
}

// The bound in sun.h against the full computation at instants between the
// nodes: a year of them, and a few from each decade.
void TestSun::interpolationWithinItsBound_data()
{
    QTest::addColumn<int>("firstYear");
    QTest::addColumn<int>("lastYear");
    QTest::addColumn<int>("perYear");

    QTest::newRow("a year of instants, 2024") << 2024 << 2024 << 3000;
    QTest::newRow("every year from 1960 to 2210") << 1960 << 2210 << 12;
}

void TestSun::interpolationWithinItsBound()
{
    QFETCH(int, firstYear);
    QFETCH(int, lastYear);
    QFETCH(int, perYear);

    QRandomGenerator random(quint32(firstYear * 7 + lastYear));
    SunEphemeris ephemeris;
    double worst = 0.0;
    for (int year = firstYear; year <= lastYear; ++year) {
        for (int i = 0; i < perYear; ++i) {
            // TT in days from J2000, anywhere in that year.
            const double days = (year - 2000) * 365.25 + random.bounded(365.25);
            const TwoPartDate tt = {ERFA_DJ00, days};
            const Vec3 exact = sunIntermediate(tt);
            const double gap = norm(ephemeris.intermediate(tt) - exact) / norm(exact);
            worst = std::max(worst, gap);
        }
    }
    // Measured, for the docs: the largest gap found.
    qInfo("largest gap to the full computation: %.2g rad", worst);
    QVERIFY2(worst <= SunEphemeris::kInterpolationBound,
             qPrintable(QString("%1 rad").arg(worst, 0, 'g', 3)));
    // In degrees, next to the 1e-6 that we promise.
    QVERIFY(SunEphemeris::kInterpolationBound * ERFA_DR2D < 1e-9);
}

// The bound rests on the largest fourth derivative of the Sun's place; its
// fourth differences over the node spacing measure it, over a whole year
// (all the year's and month's terms) and a month of each decade.
void TestSun::fourthDerivativeWithinItsBound_data()
{
    QTest::addColumn<int>("firstYear");
    QTest::addColumn<int>("lastYear");
    QTest::addColumn<int>("yearStep");
    QTest::addColumn<double>("span"); // days in each

    QTest::newRow("every node of 2024") << 2024 << 2024 << 1 << 366.0;
    QTest::newRow("a month of each decade") << 1960 << 2200 << 10 << 30.0;
}

void TestSun::fourthDerivativeWithinItsBound()
{
    QFETCH(int, firstYear);
    QFETCH(int, lastYear);
    QFETCH(int, yearStep);
    QFETCH(double, span);

    const double h = SunEphemeris::kNodeSpacing;
    double worst = 0.0;
    for (int year = firstYear; year <= lastYear; year += yearStep) {
        const double start = (year - 2000) * 365.25;
        Vec3 p[5];
        for (int j = 0; j < 4; ++j)
            p[j + 1] = sunIntermediate({ERFA_DJ00, start + j * h});
        for (double t = start + 4 * h; t < start + span; t += h) {
            for (int j = 0; j < 4; ++j)
                p[j] = p[j + 1];
            p[4] = sunIntermediate({ERFA_DJ00, t});
            const Vec3 d4 = p[0] - 4.0 * p[1] + 6.0 * p[2] - 4.0 * p[3] + p[4];
            worst = std::max(worst, norm(d4) / norm(p[2]) / (h * h * h * h));
        }
    }
    // Measured, for the docs: the largest fourth difference found.
    qInfo("largest fourth difference: %.3g per day^4", worst);
    QVERIFY2(worst <= SunEphemeris::kFourthDerivativeBound,
             qPrintable(QString("%1 per day^4").arg(worst, 0, 'g', 3)));
}

void TestSun::cleanupTestCase()
{
    // Measured, for the docs: how far the shared terms came from ERFA's
    // chain for one site, over every row that ran.
    qInfo("largest gap to ERFA's chain for one site: %.2g degree", largestGapToFullChain_);
}

QTEST_APPLESS_MAIN(TestSun)
#include "tst_calc_sun.moc"
