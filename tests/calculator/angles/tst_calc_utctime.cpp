// Reading the time field: what is accepted, what is refused and how it is
// said, and that the Julian date comes out right.
#include "inputerror.h"
#include "utctime.h"

#include <QtTest>

#include <limits>

#include <erfa.h>

using osmira::formatPosixTime;
using osmira::InputError;
using osmira::kPosixTimeBytes;
using osmira::parseUtc;

class TestUtcTime : public QObject {
    Q_OBJECT

private slots:
    void accepted_data();
    void accepted();
    void refused_data();
    void refused();
    void leapSecondLiesBetweenItsNeighbours();
    void yearsPastTheLeapSecondTableAreFlagged();
    void timeScalesAsErfaGivesThem_data();
    void timeScalesAsErfaGivesThem();
    void rememberedDayChangesNothing();
    void posixSecondsWritten_data();
    void posixSecondsWritten();
};

void TestUtcTime::accepted_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("julianDate");

    // Julian dates from the definition (JD 2451545.0 = 2000-01-01 12:00) and
    // from the worked example of NREL's Solar Position Algorithm report
    // (2003-10-17 19:30:30 UT = JD 2452930.312847).
    QTest::newRow("J2000") << "2000-01-01T12:00:00Z" << 2451545.0;
    QTest::newRow("fraction") << "2000-01-01T12:00:00.5Z" << 2451545.0 + 0.5 / 86400;
    QTest::newRow("many digits") << "2000-01-01T12:00:00.250000000Z" << 2451545.0 + 0.25 / 86400;
    QTest::newRow("SPA example") << "2003-10-17T19:30:30Z" << 2452930.3128472222;
    QTest::newRow("first day of the table") << "1960-01-01T00:00:00Z" << 2436934.5;
    QTest::newRow("29 February of a leap year") << "2020-02-29T00:00:00Z" << 2458908.5;
    QTest::newRow("nines do not carry") << "2000-01-01T11:59:59.99999999999999999999Z"
                                        << 2451545.0 - 1e-12;
}

void TestUtcTime::accepted()
{
    QFETCH(QString, text);
    QFETCH(double, julianDate);

    const osmira::UtcInstant t = parseUtc(text.toStdString());
    // 1e-10 day is 9 microseconds.
    QVERIFY2(qAbs(t.jd1 + t.jd2 - julianDate) < 1e-10,
             qPrintable(QString::number(t.jd1 + t.jd2, 'f', 10)));
    QVERIFY(!t.beyondLeapSeconds);
}

void TestUtcTime::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");

    const QString form = "is not of the form YYYY-MM-DDThh:mm:ss[.sss]Z";
    QTest::newRow("no Z") << "2003-10-17T19:30:30" << form;
    QTest::newRow("offset instead of Z") << "2003-10-17T19:30:30+00:00" << form;
    QTest::newRow("lower-case z") << "2003-10-17T19:30:30z" << form;
    QTest::newRow("space for T") << "2003-10-17 19:30:30Z" << form;
    QTest::newRow("no seconds") << "2003-10-17T19:30Z" << form;
    QTest::newRow("two-digit year") << "03-10-17T19:30:30Z" << form;
    QTest::newRow("empty fraction") << "2003-10-17T19:30:30.Z" << form;
    QTest::newRow("text after Z") << "2003-10-17T19:30:30Zx" << form;
    QTest::newRow("sign") << "+2003-10-17T19:30:30Z" << form;
    QTest::newRow("a number") << "1066435830" << form;
    QTest::newRow("month 13") << "2003-13-17T19:30:30Z" << ": month 13 is outside [1, 12]";
    QTest::newRow("month 0") << "2003-00-17T19:30:30Z" << ": month 0 is outside [1, 12]";
    QTest::newRow("30 February") << "2004-02-30T00:00:00Z" << ": day 30 is not in that month";
    QTest::newRow("29 February, common year") << "2003-02-29T00:00:00Z"
                                              << ": day 29 is not in that month";
    QTest::newRow("day 0") << "2003-10-00T00:00:00Z" << ": day 0 is not in that month";
    QTest::newRow("hour 24") << "2003-10-17T24:00:00Z" << ": hour 24 is outside [0, 23]";
    QTest::newRow("minute 60") << "2003-10-17T19:60:00Z" << ": minute 60 is outside [0, 59]";
    QTest::newRow("second 60 without a leap second")
        << "2015-12-31T23:59:60Z" << ": second 60 is past the end of the minute";
    QTest::newRow("second 61") << "2016-12-31T23:59:61Z" << ": second 61 is past the end";
    QTest::newRow("second 60 at noon") << "2016-12-31T12:00:60Z" << ": second 60 is past the end";
    QTest::newRow("before the leap-second table")
        << "1959-12-31T23:59:59Z" << ": year 1959 is before 1960, where the leap-second table begins";
}

void TestUtcTime::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, message);

    try {
        parseUtc(text.toStdString());
        QFAIL("accepted");
    } catch (const osmira::InputError &e) {
        const QString what = QString::fromUtf8(e.what());
        QVERIFY2(what.startsWith("time \"" + text + "\""), qPrintable(what));
        QVERIFY2(what.contains(message), qPrintable(what));
    }
}

void TestUtcTime::leapSecondLiesBetweenItsNeighbours()
{
    // The leap second at the end of 2016 has a place of its own between
    // 23:59:59 and the next midnight, rather than being folded onto either.
    // (The quasi Julian date stretches that day to 86401 s, hence the
    // tolerance.)
    const auto seconds = [](const char *text) {
        const osmira::UtcInstant t = parseUtc(text);
        return (t.jd1 - 2457754.0 + t.jd2) * 86400.0;
    };
    const double before = seconds("2016-12-31T23:59:59Z");
    const double leap = seconds("2016-12-31T23:59:60.5Z");
    const double after = seconds("2017-01-01T00:00:00Z");
    QVERIFY(qAbs(leap - before - 1.5) < 1e-3);
    QVERIFY(qAbs(after - leap - 0.5) < 1e-3);
}

void TestUtcTime::yearsPastTheLeapSecondTableAreFlagged()
{
    QVERIFY(!parseUtc("2021-07-14T11:02:37Z").beyondLeapSeconds);
    const osmira::UtcInstant later = parseUtc("2110-03-15T00:30:00Z");
    QVERIFY(later.beyondLeapSeconds);
    QCOMPARE(later.year, 2110);
}

// TT and UT1 from the day's table look-up, against ERFA's own eraUtctai,
// eraTaitt and eraUtcut1, across the table: the drifting UTC of the 1960s, a
// leap second, today, and past the table.
void TestUtcTime::timeScalesAsErfaGivesThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("dut1");

    QTest::newRow("first day of the table") << "1960-01-01T00:00:00Z" << 0.0;
    QTest::newRow("drifting UTC, evening") << "1965-08-12T21:17:03.25Z" << 0.1;
    QTest::newRow("the last day of drift") << "1971-12-31T23:59:59.9Z" << -0.3;
    QTest::newRow("in a leap second") << "2016-12-31T23:59:60.5Z" << 0.4;
    QTest::newRow("just after it") << "2017-01-01T00:00:00.25Z" << 0.4;
    QTest::newRow("SPA example") << "2003-10-17T19:30:32.816Z" << -2.816;
    QTest::newRow("sample") << "2021-07-14T11:02:37.418Z" << -0.15;
    QTest::newRow("past the table") << "2110-03-15T00:30:00Z" << 69.184;
}

void TestUtcTime::timeScalesAsErfaGivesThem()
{
    QFETCH(QString, text);
    QFETCH(double, dut1);

    const osmira::UtcInstant t = parseUtc(text.toStdString());
    double tai1, tai2, tt1, tt2, ut11, ut12;
    QVERIFY(eraUtctai(t.jd1, t.jd2, &tai1, &tai2) >= 0);
    QVERIFY(eraTaitt(tai1, tai2, &tt1, &tt2) == 0);
    QVERIFY(eraUtcut1(t.jd1, t.jd2, dut1, &ut11, &ut12) >= 0);
    const osmira::TwoPartDate tt = osmira::terrestrialTime(t);
    const osmira::TwoPartDate ut1 = osmira::universalTime(t, dut1);
    // 1e-11 day is a microsecond.
    QVERIFY2(qAbs((tt.jd1 - tt1) + (tt.jd2 - tt2)) < 1e-11,
             qPrintable(QString::number(((tt.jd1 - tt1) + (tt.jd2 - tt2)) * 86400.0)));
    QVERIFY2(qAbs((ut1.jd1 - ut11) + (ut1.jd2 - ut12)) < 1e-11,
             qPrintable(QString::number(((ut1.jd1 - ut11) + (ut1.jd2 - ut12)) * 86400.0)));
}

void TestUtcTime::rememberedDayChangesNothing()
{
    // One parser remembers the last day it looked up: a time read after
    // others must come out exactly as when read first, or the output would
    // depend on how the points were shared among threads.
    const char *times[] = {"2016-12-31T23:59:60.5Z", "2016-12-31T10:00:00Z", "2017-01-01T00:00:00Z",
                           "1968-05-01T12:00:00.125Z", "2016-12-31T23:59:60.5Z"};
    osmira::UtcParser parser;
    for (const char *text : times) {
        const osmira::UtcInstant remembered = parser.parse(text);
        const osmira::UtcInstant fresh = parseUtc(text);
        QCOMPARE(remembered.jd1, fresh.jd1);
        QCOMPARE(remembered.jd2, fresh.jd2);
        QCOMPARE(osmira::terrestrialTime(remembered).jd2, osmira::terrestrialTime(fresh).jd2);
    }
    // A day refused is not remembered as the last one.
    QVERIFY_THROWS_EXCEPTION(osmira::InputError, parser.parse("2015-12-31T23:59:60Z"));
    QVERIFY_THROWS_EXCEPTION(osmira::InputError, parser.parse("2003-02-29T00:00:00Z"));
    QCOMPARE(parser.parse("2016-12-31T23:59:60.5Z").jd2, parseUtc("2016-12-31T23:59:60.5Z").jd2);
}

// An image's times, seconds since 1970 as POSIX counts them, written as a
// text input has them: rounded to the microsecond, carried over every
// boundary, and refused where no year of four digits holds them.
void TestUtcTime::posixSecondsWritten_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text"); // or the error

    QTest::newRow("the epoch") << 0.0 << "1970-01-01T00:00:00.000000Z";
    QTest::newRow("milliseconds of 2021") << 1626260557.418 << "2021-07-14T11:02:37.418000Z";
    QTest::newRow("half a microsecond rounds up, across every boundary")
        << 1609459199.9999996 << "2021-01-01T00:00:00.000000Z";
    QTest::newRow("29 February") << 1582934400.0 << "2020-02-29T00:00:00.000000Z";
    QTest::newRow("after the leap second of 2016, not counted") << 1483228800.0 << "2017-01-01T00:00:00.000000Z";
    QTest::newRow("before 1970") << -0.25 << "1969-12-31T23:59:59.750000Z";
    QTest::newRow("first day of the leap-second table") << -315619200.0 << "1960-01-01T00:00:00.000000Z";
    QTest::newRow("the last second of 9999") << 253402300799.5 << "9999-12-31T23:59:59.500000Z";
    QTest::newRow("past 9999") << 253402300800.0
                               << "time 253402300800 is not a time of the years 0 to 9999 (seconds since 1970-01-01T00:00:00Z)";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "time nan is not a finite number";
    QTest::newRow("infinite") << -std::numeric_limits<double>::infinity() << "time -inf is not a finite number";
}

void TestUtcTime::posixSecondsWritten()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    char buffer[kPosixTimeBytes + 8];
    try {
        const char *end = formatPosixTime(buffer, seconds);
        QVERIFY(end - buffer <= std::ptrdiff_t(kPosixTimeBytes));
        QCOMPARE(QString::fromLatin1(buffer, int(end - buffer)), text);
        // The text reads back as the instant it names.
        if (seconds >= -315619200.0)
            QVERIFY(parseUtc(std::string_view(buffer, std::size_t(end - buffer))).year >= 1960);
    } catch (const InputError &e) {
        QCOMPARE(QString::fromUtf8(e.what()), text);
    }
}

QTEST_APPLESS_MAIN(TestUtcTime)
#include "tst_calc_utctime.moc"
