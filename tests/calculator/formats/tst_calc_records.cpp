// Reading a point's line and printing its angles, apart from the files that
// the program tests go through.
#include "inputerror.h"
#include "records.h"

#include <QtTest>

#include <charconv>
#include <cstring>
#include <limits>
#include <random>

using namespace osmira;

// Checks how a point's line is parsed and its angles are printed, calling the functions of
// records.h in process, with no files and no child process. Each test slot has a twin ending in
// _data that Qt Test calls first to fill a table; the slot then runs once per row and fetches the
// columns by name. Input rows go through parseNumber, classify and readRecord, output rows through
// formatAngle, formatAzimuth, formatRecord and imageAngles. Refusals are expected as a thrown
// InputError whose text is compared too. The metatype declaration lets LookAngles be the type of a
// table column.
Q_DECLARE_METATYPE(osmira::LookAngles)

class TestRecords : public QObject {
    Q_OBJECT

private slots:
    void numbers_data();
    void numbers();
    void numbersBitForBitAsFromChars_data();
    void numbersBitForBitAsFromChars();
    void lineKinds_data();
    void lineKinds();
    void fields_data();
    void fields();
    void satelliteOfTheLineBefore_data();
    void satelliteOfTheLineBefore();
    void angles_data();
    void angles();
    void outputLine_data();
    void outputLine();
    void impossibleAnglesAreNeverPrinted_data();
    void impossibleAnglesAreNeverPrinted();
    void imageAnglesAreTheTextsAsFloat32_data();
    void imageAnglesAreTheTextsAsFloat32();
};

void TestRecords::numbers_data()
{
    // QFETCH finds a column by this name and type, so a change here must be made in numbers() too.
    // Each row gives its values in the order of these calls.
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("value");

    QTest::newRow("integer") << "95" << true << 95.0;
    QTest::newRow("negative") << "-105.1786" << true << -105.1786;
    // from_chars takes no leading plus, so parseNumber has to deal with the sign itself.
    QTest::newRow("plus sign") << "+39.742476" << true << 39.742476;
    QTest::newRow("exponent") << "7.078137e6" << true << 7078137.0;
    QTest::newRow("capital exponent") << "1E3" << true << 1000.0;
    QTest::newRow("leading point") << ".5" << true << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0;
    QTest::newRow("word") << "abc" << false << 0.0;
    // A reader that stopped at the first character it could not use would return 39 here, 1830 for
    // the unit and 0 for the hexadecimal text. The whole text has to be a number.
    QTest::newRow("decimal comma") << "39,74" << false << 0.0;
    QTest::newRow("unit") << "1830m" << false << 0.0;
    QTest::newRow("hexadecimal") << "0x10" << false << 0.0;
    // With the plus taken off, -1 is left, which from_chars would accept; a second sign has to be
    // refused on its own account.
    QTest::newRow("two signs") << "+-1" << false << 0.0;
    QTest::newRow("double plus") << "++1" << false << 0.0;
    QTest::newRow("sign alone") << "+" << false << 0.0;
    // from_chars reads nan and inf as doubles without an error, so these two need a refusal beyond
    // its result code.
    QTest::newRow("not a number") << "nan" << false << 0.0;
    QTest::newRow("infinity") << "inf" << false << 0.0;
    // from_chars reports the same out-of-range error for a number too big and one too small, yet
    // this one is refused and 1e-400 is read as zero.
    QTest::newRow("too big") << "1e400" << false << 0.0;
    // Below the smallest double, as good as zero, like the smallest ones.
    QTest::newRow("too small to hold") << "1e-400" << true << 0.0;
    // QCOMPARE takes 0.0 and -0.0 as equal, so the sign of the zero is not settled by this row.
    QTest::newRow("negative, too small to hold") << "-1e-400" << true << -0.0;
    QTest::newRow("smallest held") << "4e-320" << true << 4e-320;
}

void TestRecords::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, value);

    try {
        const double parsed = parseNumber(text.toStdString(), "height");
        // A row marked invalid must not get this far: it fails here if parseNumber returns at all.
        // A valid row goes on to the value, which QCOMPARE checks to a relative 1e-12 or so; exact
        // bits are the matter of the next test.
        QVERIFY2(valid, "accepted");
        QCOMPARE(parsed, value);
    } catch (const InputError &e) {
        QVERIFY2(!valid, e.what());
        // The message opens with the label given to parseNumber and the text as written, such as
        // "height 1830m is not a". The words after that are left open.
        QVERIFY2(QString(e.what()).startsWith("height " + text + " is not a"), e.what());
    }
}

// Every number is read to the double nearest its decimal, as from_chars
// reads it, bit for bit, whichever way it takes inside: the plain decimals
// most files hold, those at the edges of that way, and the other forms.
void TestRecords::numbersBitForBitAsFromChars_data()
{
    QTest::addColumn<QStringList>("texts");

    QTest::newRow("as the files write them")
        << QStringList{"35.3060657", "-1.6735740", "327.8", "5712385.72", "-562117.55", "0", "-0", "-0.0",
                       "0.1", "0.3", "89.999999999", "-179.9999999999", "1830", "007.50", "5.", ".5", "-.5"};
    // 9007199254740992 is 2^53, up to which every whole number is a double, and 10^22 is the
    // largest power of ten a double holds exactly. Dividing one exact number by another rounds
    // once, so it gives the nearest double; beyond either limit a second rounding could move the
    // last bit. Nineteen digits always fit an unsigned 64-bit integer, twenty may not.
    QTest::newRow("the largest whole numbers and the most decimals taken at once, and one past")
        << QStringList{"9007199254740992", "9007199254740993", "9007199254740991.5", "900719925474099.3", "-.9141378315594843",
                       "0.0000000000000000000001", "0.00000000000000000000001", "1.0000000000000000000000",
                       "1234567890123456789", "12345678901234567890", "0.1234567890123456789",
                       "0.12345678901234567890"};
    // 9007199254740993 lies midway between the doubles ending in 992 and 994, and the tie goes to
    // the even significand, 992; 9007199254740995 goes up to 996 by the same rule.
    // 1.00000000000000011102230246251565 is a hair below the midpoint after 1, so it must give 1.
    QTest::newRow("halfway between two doubles, and a hair to either side")
        << QStringList{"9007199254740993", "9007199254740995", "2.2250738585072011e-308", "0.30000000000000004",
                       "0.30000000000000003", "1.00000000000000011102230246251565", "4.35", "2.675"};
    QTest::newRow("other forms") << QStringList{"+39.742476", "1e3", "7.078137e6", "1E-5", "4e-320"};

    // Decimals as any file could hold them: up to seventeen digits, any
    // number of them after the point.
    QStringList random;
    // The seed is fixed and the standard prescribes this generator's output, so each run tests the
    // same decimals and a failure can be repeated.
    std::mt19937_64 generator(20261218);
    for (int i = 0; i < 200000; ++i) {
        const int digits = 1 + static_cast<int>(generator() % 17);
        // The last digits are kept, not the first, so leading zeros turn up: five digits of a
        // number ending in 00731 give "00731". A number shorter than asked is taken whole, and at
        // least one digit is left, so the point never stands alone.
        QString text = QString::number(generator() % 1000000000000000000ULL).right(digits);
        // The remainder is taken by size + 1 so that the point can also follow the last digit: for
        // 123 the places 0 to 3 give .123, 1.23, 12.3 and 123.
        const auto point = static_cast<qsizetype>(generator() % static_cast<std::uint64_t>(text.size() + 1));
        text.insert(point, '.');
        random << ((generator() & 1) ? "-" + text : text);
    }
    // All go into one row, which keeps the log to one entry; the failure message names the text
    // concerned.
    QTest::newRow("200 000 decimals at random") << random;
}

void TestRecords::numbersBitForBitAsFromChars()
{
    QFETCH(QStringList, texts);
    for (const QString &text : texts) {
        // Only the copy for from_chars loses its plus; parseNumber below is given the text with
        // it.
        const std::string digits = text.startsWith('+') ? text.mid(1).toStdString() : text.toStdString();
        double expected = 0;
        std::from_chars(digits.data(), digits.data() + digits.size(), expected);
        double read = 0;
        try {
            read = parseNumber(text.toStdString(), "height");
        } catch (const InputError &e) {
            QFAIL(e.what());
        }
        // Comparing bytes tells -0 from 0 and shows a difference in the last bit, both of which
        // QCOMPARE would let pass. The message prints seventeen significant digits, enough to tell
        // any two doubles apart.
        if (std::memcmp(&read, &expected, sizeof read) != 0)
            QFAIL(qPrintable(QString("%1: %2, from_chars %3").arg(text).arg(read, 0, 'g', 17).arg(expected, 0, 'g', 17)));
    }
}

void TestRecords::lineKinds_data()
{
    QTest::addColumn<QString>("line");
    // The kind travels as an int, so LineKind needs no metatype declaration of its own.
    QTest::addColumn<int>("kind");

    QTest::newRow("empty") << "" << int(LineKind::Blank);
    QTest::newRow("blanks and tabs") << " \t  " << int(LineKind::Blank);
    QTest::newRow("comment") << "# time lat lon" << int(LineKind::Comment);
    QTest::newRow("indented comment") << "  \t# note" << int(LineKind::Comment);
    QTest::newRow("point") << "2003-10-17T19:30:30Z 1 2 3 4 5 6" << int(LineKind::Point);
    // A # makes a comment only as the first character after blanks and tabs. Here it stands in the
    // latitude's place, and the line still counts as a point.
    QTest::newRow("hash later on") << "2003-10-17T19:30:30Z # 1" << int(LineKind::Point);
}

void TestRecords::lineKinds()
{
    QFETCH(QString, line);
    QFETCH(int, kind);
    QCOMPARE(int(classify(line.toStdString())), kind);
}

// Fields are found sixteen bytes at a time where the processor can: a
// field's edges may fall anywhere in those sixteen, or past them.
void TestRecords::fields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("fields"); // as read, one blank between; or the message

    const QString point = "2003-10-17T19:30:30Z 39.742476 -105.1786 1830.14 1 2 3";
    QTest::newRow("one blank between") << point << point;
    QTest::newRow("tabs and runs of blanks")
        << "2003-10-17T19:30:30Z\t\t39.742476  \t -105.1786 1830.14\t1    2 3" << point;
    QTest::newRow("blanks before and after") << "   \t" + point + " \t  " << point;
    // "2003-10-17T19:3" is fifteen bytes, so the blank is the sixteenth. It cuts the time in two
    // and makes eight fields of seven.
    QTest::newRow("a blank the last of the first sixteen bytes")
        << "2003-10-17T19:3 0:30Z 39.742476 -105.1786 1830.14 1 2 3"
        << "expected 7 fields (time lat lon h x y z), found 8";
    // The sixteen bytes of "2003-10-17T19:30" come before the blank. The line leaves out z, so the
    // count is still seven and the second half of the time is refused as a latitude.
    QTest::newRow("a blank the first of the next sixteen")
        << "2003-10-17T19:30 :30Z 39.742476 -105.1786 1830.14 1 2" << "latitude :30Z is not a number";
    // The time is 51 bytes long and runs over the edges at 16, 32 and 48. It has to come back
    // whole, as text.
    QTest::newRow("a field across sixteen-byte edges")
        << "2003-10-17T19:30:30.123456789012345678901234567890Z 39.742476 -105.1786 1830.14 1 2 3"
        << "2003-10-17T19:30:30.123456789012345678901234567890Z 39.742476 -105.1786 1830.14 1 2 3";
    // The line is 48 bytes, three times sixteen, so no blank and no spare byte follows the last
    // field to end it.
    QTest::newRow("the last field ends the line on a sixteen-byte edge")
        << "2003-10-17T19:30:30Z 39.7 -105.1 1830.1 1 2 3456" << "2003-10-17T19:30:30Z 39.7 -105.1 1830.1 1 2 3456";
    // Also 48 bytes, but the last is a blank: it ends the field 345 and must not start an eighth.
    QTest::newRow("a blank ends the line on a sixteen-byte edge")
        << "2003-10-17T19:30:30Z 39.7 -105.1 1830.1 1 2 345 " << "2003-10-17T19:30:30Z 39.7 -105.1 1830.1 1 2 345";
    QTest::newRow("shorter than sixteen bytes") << "1 2 3" << "expected 7 fields (time lat lon h x y z), found 3";
    QTest::newRow("eight fields") << point + " 4" << "expected 7 fields (time lat lon h x y z), found 8";
    QTest::newRow("six fields, long") << "2003-10-17T19:30:30Z 39.742476 -105.1786 1830.14 1        2"
                                      << "expected 7 fields (time lat lon h x y z), found 6";
}

void TestRecords::fields()
{
    QFETCH(QString, line);
    QFETCH(QString, fields);

    // The text has a name and lives to the end of the test, so the record may refer into it.
    const std::string text = line.toStdString();
    // The column fields serves both outcomes: a line that is read must rebuild to it, and one that
    // is refused must throw exactly it. A line wrongly accepted or wrongly refused therefore fails
    // one of the two comparisons.
    try {
        const InputRecord r = readRecord(text);
        // QString::number prints six significant digits by default, which 1830.14 just fills. A
        // height or position with more figures would not come back as the row writes it.
        const QString read = QString::fromStdString(std::string(r.time) + ' ' + std::string(r.latitudeText) + ' '
                                                    + std::string(r.longitudeText))
                             + ' ' + QString::number(r.height) + ' ' + QString::number(r.satellite.x) + ' '
                             + QString::number(r.satellite.y) + ' ' + QString::number(r.satellite.z);
        QCOMPARE(read, fields);
    } catch (const InputError &e) {
        QCOMPARE(QString(e.what()), fields);
    }
}

// The points of one image line share its satellite, written alike: it is
// read once. Written otherwise, it is read again, whatever the line before.
void TestRecords::satelliteOfTheLineBefore_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("satellite"); // this line's x y z as written
    QTest::addColumn<double>("z");

    QTest::newRow("written alike") << "7000000 -12.5 3e6" << "7000000 -12.5 3e6" << 3e6;
    QTest::newRow("another z") << "7000000 -12.5 3e6" << "7000000 -12.5 3.5e6" << 3.5e6;
    // The numbers agree but the text does not, so the result must be right whether or not the
    // earlier satellite is taken over.
    QTest::newRow("the same numbers, other blanks") << "7000000 -12.5 3e6" << "7000000  -12.5\t3e6" << 3e6;
    // 3e61 begins with all of the earlier text. A comparison over the earlier text's length alone
    // would find them alike and return 3e6.
    QTest::newRow("a longer z that starts alike") << "7000000 -12.5 3e6" << "7000000 -12.5 3e61" << 3e61;
    QTest::newRow("no line before") << "" << "7000000 -12.5 3e6" << 3e6;
}

void TestRecords::satelliteOfTheLineBefore()
{
    QFETCH(QString, before);
    QFETCH(QString, satellite);
    QFETCH(double, z);

    // With an empty before this line has only four fields; it is built all the same but not read,
    // and a default InputRecord takes its place.
    const std::string first = "2003-10-17T19:30:30Z 39.742476 -105.1786 1830.14 " + before.toStdString();
    const std::string second = "2003-10-17T19:30:30Z 39.8 -105.2 1830.14 " + satellite.toStdString();
    const InputRecord earlier = before.isEmpty() ? InputRecord{} : readRecord(first);
    const InputRecord r = readRecord(second, earlier);
    QCOMPARE(r.satellite.x, 7000000.0);
    QCOMPARE(r.satellite.y, -12.5);
    QCOMPARE(r.satellite.z, z);
    // The record keeps the satellite as this line writes it, double blank and tab included, not
    // the earlier line's text.
    QCOMPARE(QString::fromStdString(std::string(r.satelliteText)), satellite);
}

void TestRecords::angles_data()
{
    QTest::addColumn<double>("degrees");
    QTest::addColumn<bool>("azimuth");
    QTest::addColumn<QString>("printed");

    QTest::newRow("six decimals") << 50.1279543 << false << "50.127954";
    QTest::newRow("rounds to nearest") << 50.12795451 << false << "50.127955";
    // Exactly halfway in binary too: halves go up, not to the even.
    QTest::newRow("half a millionth") << 5e-07 << false << "0.000001";
    // Rounding halves to even would print 0.000014 here, and 0.000000 in the row above.
    QTest::newRow("14.5 millionths") << 1.45e-05 << false << "0.000015";
    QTest::newRow("zero") << 0.0 << false << "0.000000";
    QTest::newRow("no negative zero") << -0.0 << false << "0.000000";
    // This is a thousandth of a millionth below zero. It rounds to zero, and the minus sign must
    // go with it: printf with six decimals would write -0.000000.
    QTest::newRow("tiny negative") << -1e-9 << false << "0.000000";
    QTest::newRow("straight down") << 180.0 << false << "180.000000";
    // The fraction is 30 millionths and needs its leading zeros; without them it would read 12.30.
    QTest::newRow("two figures before the point") << 12.0000304 << false << "12.000030";
    QTest::newRow("every digit") << 123.4567891 << true << "123.456789";
    QTest::newRow("more figures than an angle has") << 12345.0000005 << false << "12345.000001";
    QTest::newRow("azimuth") << 194.340241 << true << "194.340241";
    // In millionths this is 359999999.6, which rounds to 360000000 and wraps to 0. The wrap
    // therefore has to follow the rounding; the row 359.9999994 rounds down to 359999999 and
    // stays.
    QTest::newRow("azimuth just under 360") << 359.9999996 << true << "0.000000";
    QTest::newRow("azimuth 360") << 360.0 << true << "0.000000";
    QTest::newRow("azimuth last printable") << 359.9999994 << true << "359.999999";
    QTest::newRow("azimuth tiny negative") << -1e-12 << true << "0.000000";
}

void TestRecords::angles()
{
    QFETCH(double, degrees);
    QFETCH(bool, azimuth);
    QFETCH(QString, printed);

    char buffer[64];
    // Both functions return the end of what they wrote, so the text's length is taken from that
    // pointer and not from a terminating zero.
    char *end = azimuth ? formatAzimuth(buffer, degrees) : formatAngle(buffer, degrees);
    QCOMPARE(QString::fromLatin1(buffer, int(end - buffer)), printed);
}

void TestRecords::outputLine_data()
{
    QTest::addColumn<LookAngles>("sun");
    QTest::addColumn<LookAngles>("view");
    QTest::addColumn<QString>("angles");

    QTest::newRow("plain") << LookAngles{50.0, 194.0} << LookAngles{30.0, 100.0}
                           << "50.000000 194.000000 30.000000 100.000000 94.000000";
    // The difference is 340 degrees, and the shorter way round is 360 - 340 = 20. The relative
    // azimuth so stays within 0 to 180.
    QTest::newRow("relative azimuth folds across north")
        << LookAngles{50.0, 350.0} << LookAngles{30.0, 10.0}
        << "50.000000 350.000000 30.000000 10.000000 20.000000";
    QTest::newRow("opposite") << LookAngles{50.0, 270.0} << LookAngles{30.0, 90.0}
                              << "50.000000 270.000000 30.000000 90.000000 180.000000";
    // Overhead, the satellite's azimuth is noise from the last bits of the
    // positions; it prints as 0 and the relative azimuth follows.
    QTest::newRow("satellite overhead") << LookAngles{50.0, 194.0} << LookAngles{4e-7, 123.4}
                                        << "50.000000 194.000000 0.000000 0.000000 166.000000";
    // What counts is the zenith as printed: 6e-7 rounds to 0.000001, so the azimuth stands and 194
    // - 123.4 = 70.6. In the row above 4e-7 rounds to 0, the azimuth becomes 0, and 194 folds to
    // 166.
    QTest::newRow("satellite just off overhead")
        << LookAngles{50.0, 194.0} << LookAngles{6e-7, 123.4}
        << "50.000000 194.000000 0.000001 123.400000 70.600000";
}

void TestRecords::outputLine()
{
    QFETCH(LookAngles, sun);
    QFETCH(LookAngles, view);
    QFETCH(QString, angles);

    // The tab, the run of blanks and the plus sign are there on purpose: separators become one
    // blank each, while the plus stays in the latitude's text.
    const std::string line = "2003-10-17T19:30:30.5Z\t+39.742476   -105.1786 1830.14 1 2 3";
    const InputRecord record = readRecord(line);
    // formatRecord is not told the buffer's size, so the caller has to provide kMaxOutputLine
    // bytes.
    std::vector<char> buffer(kMaxOutputLine);
    char *end = formatRecord(buffer.data(), record, sun, view);
    // Time, latitude and longitude come back exactly as written.
    QCOMPARE(QString::fromLatin1(buffer.data(), int(end - buffer.data())),
             "2003-10-17T19:30:30.5Z +39.742476 -105.1786 " + angles + "\n");
}

// Should the computation ever give one of these, the line is refused as an
// internal error: a NaN through llround, or an overflow, would print a
// plausible number.
void TestRecords::impossibleAnglesAreNeverPrinted_data()
{
    QTest::addColumn<LookAngles>("sun");
    QTest::addColumn<LookAngles>("view");
    QTest::addColumn<QString>("message");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The four rows together reach each checked angle once, by the name its message uses: sza,
    // vaa, saa and vza.
    QTest::newRow("NaN zenith") << LookAngles{nan, 10.0} << LookAngles{30.0, 10.0}
                                << "internal error: sza came out as nan; please report this line";
    QTest::newRow("infinite azimuth") << LookAngles{50.0, 10.0} << LookAngles{30.0, -inf}
                                      << "internal error: vaa came out as -inf";
    // 1e300 is finite, so a test for NaN and infinity alone would pass it, but in millionths it is
    // far beyond a 64-bit integer.
    QTest::newRow("overflowed to huge") << LookAngles{50.0, 1e300} << LookAngles{30.0, 10.0}
                                        << "internal error: saa came out as 1e+300";
    QTest::newRow("zenith past the nadir") << LookAngles{50.0, 10.0} << LookAngles{180.5, 10.0}
                                           << "internal error: vza came out as 180.5";
}

void TestRecords::impossibleAnglesAreNeverPrinted()
{
    QFETCH(LookAngles, sun);
    QFETCH(LookAngles, view);
    QFETCH(QString, message);

    const InputRecord record = readRecord("2003-10-17T19:30:30Z 39.742476 -105.1786 1830.14 1 2 3");
    std::vector<char> buffer(kMaxOutputLine);
    try {
        formatRecord(buffer.data(), record, sun, view);
        QFAIL("printed");
    } catch (const InputError &e) {
        QVERIFY2(QString(e.what()).startsWith(message), e.what());
    }
}

// An image's angles are the text's six-decimal values as float32: what
// strtof() makes of the printed text, and an azimuth whose float32 would be
// 360 is 0, like the 360.000000 the text never prints.
void TestRecords::imageAnglesAreTheTextsAsFloat32_data()
{
    QTest::addColumn<double>("zenith");
    QTest::addColumn<double>("azimuth");

    QTest::newRow("ordinary") << 20.5395724 << 127.1803119;
    QTest::newRow("an azimuth a hair under 360: text 0") << 45.0 << 359.9999996;
    // Just below 360 the floats are 2^-15, about 0.0000305, apart, so the last one is near
    // 359.999969 and the midpoint near 359.9999847. 359.999991 lies above the midpoint and becomes
    // 360, hence 0; 359.999984 in the next row lies below and stays.
    QTest::newRow("an azimuth whose float32 is 360") << 45.0 << 359.999991;
    QTest::newRow("an azimuth just short of that") << 45.0 << 359.999984;
    QTest::newRow("overhead: azimuth 0") << 4e-7 << 123.0;
    QTest::newRow("nadir of the sun") << 180.0 << 0.0;
}

void TestRecords::imageAnglesAreTheTextsAsFloat32()
{
    QFETCH(double, zenith);
    QFETCH(double, azimuth);
    // Sun and satellite share their angles, so the relative azimuth, the fifth value, is 0 in
    // every row.
    const LookAngles sun{zenith, azimuth}, view{zenith, azimuth};
    InputRecord record;
    record.time = "t";
    record.latitudeText = "0";
    record.longitudeText = "0";
    char line[kMaxOutputLine];
    char *end = formatRecord(line, record, sun, view);
    // Trimming drops the newline, and the first three fields are time, latitude and longitude; the
    // five angles are left, in the order of image[].
    const QList<QByteArray> printed = QByteArray(line, int(end - line)).trimmed().split(' ').mid(3);
    float image[5];
    // The angles are rounded to six decimals before they become floats. Without that step a zenith
    // of 4e-7 would stay 4e-7 in the image while the text says 0.
    imageAngles(roundAngles(sun, view), image);
    for (int i = 0; i < 5; ++i) {
        float expected = std::strtof(printed[i].constData(), nullptr);
        // Places 1 and 3 are the two azimuths; only they wrap at 360.
        if ((i == 1 || i == 3) && expected == 360.0f)
            expected = 0.0f;
        QCOMPARE(image[i], expected);
        // QCOMPARE on floats allows a relative difference of about 1e-5, under which 359.99997 and
        // 360 are alike. This check is the one that keeps an azimuth strictly below 360.
        QVERIFY(image[i] >= 0.0f && ((i != 1 && i != 3) || image[i] < 360.0f));
    }
}

QTEST_APPLESS_MAIN(TestRecords)
#include "tst_calc_records.moc"
