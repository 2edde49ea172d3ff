// The real osmira.exe on images with an ENVI header. GDAL, which no one here
// wrote, makes the input images and reads the output images back; the text
// path on the same points says what the angles must be. Then the headers and
// files that are refused, each with its own message and nothing written.
#include "calculatorrun.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <limits>

using namespace calctest;

namespace {

const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kHelper = QStringLiteral(OSMIRA_ENVI_HELPER);
const QStringList kAngleNames = {"sza", "saa", "vza", "vaa", "raa"};

// The sample's points: one image line at one instant.
QList<QByteArray> samplePoints()
{
    QList<QByteArray> points;
    for (const QByteArray &line : readFile(QStringLiteral(OSMIRA_SAMPLE)).split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            points.append(line);
    }
    return points;
}

// A pushbroom image as text: `lines` lines of `samples` points, each line an
// instant of its own 12.6 ms after the last and 0.0008 degrees further
// north; a line wider than the sample goes on further east. Times are
// written to the microsecond, as a text written from an image has them.
QByteArray pushbroom(int samples, int lines)
{
    static const QList<QByteArray> sample = samplePoints();
    QByteArray text = "# time lat lon h x y z\n";
    for (int row = 0; row < lines; ++row) {
        const QByteArray time = "2021-07-14T11:02:" + QByteArray::number(37.418 + row * 0.0126, 'f', 6) + "Z";
        for (int i = 0; i < samples; ++i) {
            const QList<QByteArray> f = sample[i % sample.size()].simplified().split(' ');
            text += time + ' ' + QByteArray::number(f[1].toDouble() + row * 0.0008, 'f', 7) + ' '
                    + QByteArray::number(f[2].toDouble() + (i / sample.size()) * 0.01, 'f', 7) + ' ' + f[3]
                    + ' ' + f[4] + ' ' + f[5] + ' ' + f[6] + '\n';
        }
    }
    return text;
}

// Runs the GDAL helper; its standard output, or a failed check.
bool helper(const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(kPython, QStringList{kHelper} + arguments);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("envi_image.py %s: %s", qPrintable(arguments.join(' ')),
                 process.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = process.readAllStandardOutput();
    return true;
}

// The angles a text output gives, point by point, as float32, as a reader
// of the text would take them; an azimuth whose nearest float32 is 360 is 0,
// like the 360.000000 the text never prints.
QList<std::array<float, 5>> textAngles(const QByteArray &output)
{
    QList<std::array<float, 5>> angles;
    for (const QByteArray &line : dataLines(output)) {
        const QList<QByteArray> f = line.split(' ');
        std::array<float, 5> a;
        for (int i = 0; i < 5; ++i) {
            a[i] = std::strtof(f[3 + i].constData(), nullptr);
            if ((i == 1 || i == 3) && a[i] == 360.0f)
                a[i] = 0.0f;
        }
        angles.append(a);
    }
    return angles;
}

// What GDAL reads in an image.
struct Image {
    int samples = 0, lines = 0;
    QStringList names, types;
    QList<QList<double>> bands;
    QJsonArray geotransform; // GDAL's (0, 1, 0, 0, 0, 1) when the image has no place
    QString projection;      // empty then
    QJsonArray nodata;       // each band's: null for none, "nan" for NaN
    QList<QList<int>> masked; // each band's points its mask leaves out
    QList<QList<double>> gcps; // pixel, line, latitude, longitude
};

// A JSON array of arrays of numbers, null standing for NaN.
QList<QList<double>> numberRows(const QJsonValue &rows)
{
    QList<QList<double>> all;
    for (const QJsonValue &row : rows.toArray()) {
        QList<double> numbers;
        for (const QJsonValue &v : row.toArray())
            numbers.append(v.isNull() ? std::numeric_limits<double>::quiet_NaN() : v.toDouble());
        all.append(numbers);
    }
    return all;
}

Image readImage(const QString &path)
{
    QByteArray json;
    if (!helper({"read", path}, &json))
        return {};
    const QJsonObject o = QJsonDocument::fromJson(json).object();
    Image image;
    image.samples = o["samples"].toInt();
    image.lines = o["lines"].toInt();
    image.geotransform = o["geotransform"].toArray();
    image.projection = o["projection"].toString();
    image.nodata = o["nodata"].toArray();
    image.gcps = numberRows(o["gcps"]);
    for (const QJsonValue &band : o["masked"].toArray()) {
        QList<int> points;
        for (const QJsonValue &v : band.toArray())
            points.append(v.toInt());
        image.masked.append(points);
    }
    for (const QJsonValue &v : o["names"].toArray())
        image.names.append(v.toString());
    for (const QJsonValue &v : o["types"].toArray())
        image.types.append(v.toString());
    image.bands = numberRows(o["values"]);
    return image;
}

QByteArray headerValue(const QByteArray &header, const QByteArray &key)
{
    for (const QByteArray &line : header.split('\n')) {
        if (line.startsWith(key + " = "))
            return line.mid(key.size() + 3);
    }
    return {};
}

// --- a small image made here, for the refusals --------------------------------
// 4 x 3 points of the sample's first twelve, at one instant, band-sequential,
// little-endian: the seven numbers of point p are kValues[p].
constexpr int kSamples = 4, kLines = 3;
const QByteArray kGoodHeader = "ENVI\nsamples = 4\nlines   = 3\nbands   = 7\nheader offset = 0\n"
                               "file type = ENVI Standard\ndata type = 5\ninterleave = bsq\nbyte order = 0\n";

QList<std::array<double, 7>> smallImagePoints()
{
    const double time = QDateTime::fromString("2021-07-14T11:02:37.418Z", Qt::ISODateWithMs).toMSecsSinceEpoch() / 1000.0;
    QList<std::array<double, 7>> points;
    const QList<QByteArray> sample = samplePoints();
    for (int p = 0; p < kSamples * kLines; ++p) {
        const QList<QByteArray> f = sample[p].simplified().split(' ');
        points.append({time, f[1].toDouble(), f[2].toDouble(), f[3].toDouble(), f[4].toDouble(),
                       f[5].toDouble(), f[6].toDouble()});
    }
    return points;
}

QByteArray bandSequential(const QList<std::array<double, 7>> &points)
{
    QByteArray raw;
    for (int band = 0; band < 7; ++band) {
        for (const auto &point : points)
            raw.append(reinterpret_cast<const char *>(&point[band]), sizeof(double));
    }
    return raw;
}

} // namespace

class TestImages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void gdalReadsWhatGdalWrote_data();
    void gdalReadsWhatGdalWrote();
    void sameBytesWhateverTheThreads();
    void readmeExampleMakesTheInput();
    void pointsWithoutData_data();
    void pointsWithoutData();
    void refusals_data();
    void refusals();
    void onePointAsItsTextHasIt_data();
    void onePointAsItsTextHasIt();
    void otherRasterNames_data();
    void otherRasterNames();
    void headersAsGdalFindsThem_data();
    void headersAsGdalFindsThem();
    void notFilesRefusedAtOnce_data();
    void notFilesRefusedAtOnce();
    void outputNamingTheInput_data();
    void outputNamingTheInput();
    void tiePointsOfAnImageFromText_data();
    void tiePointsOfAnImageFromText();
    void imageLinesFromText_data();
    void imageLinesFromText();
    void replacedImageKeepsItsModes();
    void statisticsOfTheNewImage();
    void imageAndHeaderReplacedTogether_data();
    void imageAndHeaderReplacedTogether();
    void unwritableHeaderRefusedFirst_data();
    void unwritableHeaderRefusedFirst();
};

void TestImages::initTestCase()
{
    QProcess probe;
    probe.start(kPython, {"-c", "from osgeo import gdal; import numpy"});
    if (!probe.waitForFinished(60000) || probe.exitCode() != 0)
        QSKIP("GDAL's Python module (python3-gdal) is not installed: scripts/test.sh installs it");
}

// Each row: the pushbroom image as text, made into an image by GDAL (or by
// hand where GDAL cannot: big-endian, a header offset), then all four
// combinations of text and image in and out.
void TestImages::gdalReadsWhatGdalWrote_data()
{
    QTest::addColumn<QString>("interleave");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QStringList>("options");

    QTest::newRow("bsq, GDAL's default") << "bsq" << 100 << 3 << QStringList{};
    QTest::newRow("bil") << "bil" << 100 << 3 << QStringList{};
    QTest::newRow("bip, with band names") << "bip" << 100 << 3 << QStringList{"--names"};
    QTest::newRow("bsq, several blocks, last one short") << "bsq" << 300 << 30 << QStringList{};
    QTest::newRow("bil, lines wider than a block") << "bil" << 5000 << 2 << QStringList{};
    QTest::newRow("bil, big-endian after a header offset")
        << "bil" << 100 << 3 << QStringList{"--big-endian", "--offset", "100"};
    QTest::newRow("bsq after a header offset") << "bsq" << 300 << 30 << QStringList{"--offset", "64"};
    QTest::newRow("bip, big-endian after a header offset")
        << "bip" << 300 << 30 << QStringList{"--big-endian", "--offset", "100"};
    QTest::newRow("bil, lines wider than a block, after a header offset")
        << "bil" << 5000 << 2 << QStringList{"--offset", "8"};
    QTest::newRow("bsq, big-endian, with band names")
        << "bsq" << 7 << 11 << QStringList{"--big-endian", "--names"};
    QTest::newRow("bip, one point") << "bip" << 1 << 1 << QStringList{};
    QTest::newRow("bsq, georeferenced") << "bsq" << 100 << 3 << QStringList{"--georeferenced"};
    QTest::newRow("bip, georeferenced, with band names")
        << "bip" << 300 << 30 << QStringList{"--georeferenced", "--names"};
}

void TestImages::gdalReadsWhatGdalWrote()
{
    QFETCH(QString, interleave);
    QFETCH(int, samples);
    QFETCH(int, lines);
    QFETCH(QStringList, options);

    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(dir.filePath("points.txt"), pushbroom(samples, lines));
    QVERIFY(helper(QStringList{"make", dir.filePath("points.txt"), dir.filePath("in.bin"), "--interleave",
                               interleave, "--samples", QString::number(samples)}
                   + options));

    const struct {
        QString in, out;
    } runs[] = {{"points.txt", "text.txt"}, {"in.bin", "out.bin"}, {"in.bin", "back.txt"}, {"points.txt", "fromtext.bin"}};
    for (const auto &r : runs) {
        const Result result = run(d, {"-i", r.in, "-o", r.out});
        QVERIFY2(result.status == 0 && result.err.isEmpty(), qPrintable(r.in + " -> " + r.out + ": " + result.err));
    }

    // GDAL reads the output image: its size, five float32 bands named so,
    // and the text path's angles as float32.
    const Image image = readImage(dir.filePath("out.bin"));
    QCOMPARE(image.samples, samples);
    QCOMPARE(image.lines, lines);
    QCOMPARE(image.names, kAngleNames);
    QCOMPARE(image.types, QStringList(5, "Float32"));
    const QByteArray text = readFile(dir.filePath("text.txt"));
    const QList<std::array<float, 5>> expected = textAngles(text);
    QCOMPARE(expected.size(), samples * lines);
    for (int p = 0; p < expected.size(); ++p) {
        for (int b = 0; b < 5; ++b) {
            if (image.bands[b][p] != double(expected[p][b])) {
                QFAIL(qPrintable(QString("point %1, %2: the image has %3, the text %4")
                                     .arg(p).arg(kAngleNames[b]).arg(image.bands[b][p], 0, 'g', 9)
                                     .arg(double(expected[p][b]), 0, 'g', 9)));
            }
        }
    }
    // The angles lie where the input's points do: QGIS draws one over the
    // other. An input with no place gives an output with none.
    const Image input = readImage(dir.filePath("in.bin"));
    QCOMPARE(image.geotransform, input.geotransform);
    QCOMPARE(image.projection, input.projection);
    QCOMPARE(input.projection.contains("UTM zone 30N"), options.contains("--georeferenced"));

    const QByteArray header = readFile(dir.filePath("out.hdr"));
    QVERIFY2(headerValue(header, "description").contains("osmira.exe " OSMIRA_VERSION) && headerValue(header, "description").contains("in.bin"),
             header.constData());

    // The text written from the image: the same angles as the text path's,
    // the time to the microsecond, lat and lon with nine decimals.
    const QByteArray back = readFile(dir.filePath("back.txt"));
    QList<QByteArray> textLines = dataLines(text), backLines = dataLines(back);
    QCOMPARE(backLines.size(), textLines.size());
    for (int p = 0; p < textLines.size(); ++p) {
        const QList<QByteArray> t = textLines[p].split(' '), b = backLines[p].split(' ');
        QCOMPARE(b.mid(3), t.mid(3));
        QCOMPARE(b[0], t[0]);
        QCOMPARE(b[1], QByteArray::number(t[1].toDouble(), 'f', 9));
        QCOMPARE(b[2], QByteArray::number(t[2].toDouble(), 'f', 9));
    }

    // The image written from the text: its lines are the instants, so it
    // is the same image, byte for byte.
    QCOMPARE(readFile(dir.filePath("fromtext.bin")), readFile(dir.filePath("out.bin")));
    const QByteArray fromText = readFile(dir.filePath("fromtext.hdr"));
    QCOMPARE(headerValue(fromText, "samples"), QByteArray::number(samples));
    QCOMPARE(headerValue(fromText, "lines"), QByteArray::number(lines));
}

// Text and image, in and out: the same bytes on 1, 2 and 3 threads, on an
// input of several blocks of either kind.
// The README's example that makes an input with GDAL, run as it stands on
// arrays as a user has them, the time a view of one time a line: the
// calculator reads from it the angles of the same points made into an image
// here.
void TestImages::readmeExampleMakesTheInput()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("points.txt"), pushbroom(300, 4));
    QVERIFY(helper({"readme", dir.filePath("points.txt"), QStringLiteral(OSMIRA_README), dir.path(), "--samples", "300"}));
    QVERIFY(helper({"make", dir.filePath("points.txt"), dir.filePath("in.bin"), "--samples", "300"}));
    for (const QString input : {"scene.bin", "in.bin"}) {
        const Result r = run(dir.path(), {"-i", input, "-o", input == "in.bin" ? "here.bin" : "readme.bin"});
        QVERIFY2(r.status == 0, r.err.constData());
    }
    QVERIFY(!readFile(dir.filePath("here.bin")).isEmpty());
    QVERIFY(readFile(dir.filePath("readme.bin")) == readFile(dir.filePath("here.bin")));
}

void TestImages::sameBytesWhateverTheThreads()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("points.txt"), pushbroom(300, 40));
    QVERIFY(helper({"make", dir.filePath("points.txt"), dir.filePath("in.bin"), "--samples", "300"}));
    for (const QString input : {"points.txt", "in.bin"}) {
        for (const QString output : {"out.bin", "out.txt"}) {
            QByteArray first, firstHeader;
            for (const QString threads : {"1", "2", "3"}) {
                // Each run's own output and header, none left by another.
                QFile::remove(dir.filePath(output));
                QFile::remove(dir.filePath("out.hdr"));
                const Result r = run(dir.path(), {"-i", input, "-o", output, "--threads", threads});
                QVERIFY2(r.status == 0, r.err.constData());
                const QByteArray bytes = readFile(dir.filePath(output));
                const QByteArray header = readFile(dir.filePath("out.hdr"));
                QCOMPARE(header.startsWith("ENVI\n"), output == "out.bin");
                if (threads == "1") {
                    first = bytes;
                    firstHeader = header;
                    QVERIFY(!first.isEmpty());
                    continue;
                }
                QVERIFY2(bytes == first, qPrintable(input + " -> " + output + ", threads " + threads));
                QCOMPARE(header, firstHeader);
            }
        }
    }
}

// Each row: a scene whose points listed have no data, all seven numbers NaN
// or GDAL's nodata, made by GDAL beside the same scene whole. What GDAL reads
// of the angles: NaN, masked, over exactly those points, and every other
// pixel bit for bit the whole scene's; the text leaves those points out.
void TestImages::pointsWithoutData_data()
{
    QTest::addColumn<QString>("interleave");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QList<int>>("fill");
    QTest::addColumn<QStringList>("options");

    QTest::newRow("NaN, bsq, the first and the last point, over several blocks")
        << "bsq" << 300 << 30 << QList<int>{0, 5, 4095, 4096, 8999} << QStringList{};
    QTest::newRow("GDAL's nodata -9999, bil, lines wider than a block")
        << "bil" << 5000 << 2 << QList<int>{1, 4096, 9998} << QStringList{"--nodata", "-9999"};
    QTest::newRow("GDAL's nodata, a whole line, georeferenced bip")
        << "bip" << 100 << 3 << [] { QList<int> l; for (int p = 100; p < 200; ++p) l << p; return l; }()
        << QStringList{"--nodata", "-9999", "--georeferenced"};
}

void TestImages::pointsWithoutData()
{
    QFETCH(QString, interleave);
    QFETCH(int, samples);
    QFETCH(int, lines);
    QFETCH(QList<int>, fill);
    QFETCH(QStringList, options);

    QTemporaryDir dir;
    const QString d = dir.path();
    writeFile(dir.filePath("points.txt"), pushbroom(samples, lines));
    const QStringList make = {"make", dir.filePath("points.txt"), "--interleave", interleave, "--samples",
                              QString::number(samples)};
    QStringList fillOptions = options;
    fillOptions.append("--fill");
    fillOptions.append([&] { QStringList l; for (int p : fill) l << QString::number(p); return l.join(','); }());
    QVERIFY(helper(make + QStringList{dir.filePath("whole.bin")} + options));
    QVERIFY(helper(make + QStringList{dir.filePath("in.bin")} + fillOptions));

    for (const QString output : {"whole.txt", "wholeout.bin"}) {
        const Result r = run(d, {"-i", "whole.bin", "-o", output});
        QVERIFY2(r.status == 0, r.err.constData());
    }
    const Result toText = run(d, {"-i", "in.bin", "-o", "out.txt"});
    QVERIFY2(toText.status == 0 && toText.err.isEmpty(), toText.err.constData());
    // On a terminal, the end line counts them.
    const Result toImage = runOnTerminal(d.toUtf8(), {"-i", "in.bin", "-o", "out.bin"}, false);
    QCOMPARE(toImage.status, 0);
    const QString written = QString("%1 points written to %2 and its header %3, %4 without data\n")
                                .arg(samples * lines).arg(runFolder(d) + "/out.bin", runFolder(d) + "/out.hdr")
                                .arg(fill.size());
    QVERIFY2(QString::fromUtf8(toImage.err).endsWith("osmira.exe: " + written), toImage.err.constData());

    const Image whole = readImage(dir.filePath("wholeout.bin"));
    const Image image = readImage(dir.filePath("out.bin"));
    QCOMPARE(image.samples, samples);
    QCOMPARE(image.lines, lines);
    QCOMPARE(image.geotransform, whole.geotransform);
    for (int b = 0; b < 5; ++b) {
        QCOMPARE(image.nodata[b].toString(), QStringLiteral("nan"));
        QCOMPARE(image.masked[b], fill);
        QVERIFY(whole.nodata[b].isNull());
        for (int p = 0; p < samples * lines; ++p) {
            const double value = image.bands[b][p], expected = whole.bands[b][p];
            if (fill.contains(p) ? !std::isnan(value) : std::memcmp(&value, &expected, sizeof value) != 0)
                QFAIL(qPrintable(QString("point %1, %2: %3, the whole scene's %4").arg(p).arg(kAngleNames[b]).arg(value).arg(expected)));
        }
    }
    QCOMPARE(headerValue(readFile(dir.filePath("out.hdr")), "data ignore value"), QByteArray("nan"));
    QCOMPARE(headerValue(readFile(dir.filePath("wholeout.hdr")), "data ignore value"), QByteArray());

    QList<QByteArray> expected = readFile(dir.filePath("whole.txt")).split('\n');
    for (auto p = fill.crbegin(); p != fill.crend(); ++p)
        expected.removeAt(*p + 1);
    QCOMPARE(readFile(dir.filePath("out.txt")), expected.join('\n'));
}

// Each row: the small image, with its header (or none) under a name, its
// file changed as the row says, then a run into out.bin, which holds an
// earlier image and header that a refused run must leave as they were.
void TestImages::refusals_data()
{
    QTest::addColumn<QByteArray>("header");
    QTest::addColumn<QString>("headerName");
    QTest::addColumn<int>("bytesAdded"); // to the image file: + more, - fewer
    QTest::addColumn<int>("point");      // a point to change, or -1
    QTest::addColumn<int>("band");
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error"); // the one stderr line, as a pattern ("" none)

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto good = [&](const char *name, const QByteArray &header, const QString &headerName = "in.hdr") {
        QTest::newRow(name) << header << headerName << 0 << -1 << 0 << 0.0 << 0 << "";
    };
    const auto badHeader = [&](const char *name, const QByteArray &header, const QString &error) {
        QTest::newRow(name) << header << "in.hdr" << 0 << -1 << 0 << 0.0 << 2 << R"(^@/in\.hdr: )" + error + "$";
    };
    const auto badPoint = [&](const char *name, int point, int band, double value, const QString &error) {
        QTest::newRow(name) << kGoodHeader << "in.hdr" << 0 << point << band << value << 2
                            << R"(^@/in\.bin: )" + error + "$";
    };
    QByteArray h = kGoodHeader;

    // Taken.
    good("as GDAL writes it", kGoodHeader);
    good("the header as NAME.bin.hdr", kGoodHeader, "in.bin.hdr");
    good("keys in capitals, runs of blanks, CRLF, comments, unknown keys",
         "ENVI\r\n; made by hand\r\nSAMPLES=4\r\nLines  =  3\r\nBands = 7\r\nData  Type = 5\r\n"
         "Interleave = BSQ\r\nwavelength units = Unknown\r\ndescription = {a long\r\ntext}\r\n");
    good("CR line ends, as files of the old Mac OS have, and GDAL reads",
         "ENVI\rsamples = 4\rlines = 3\rbands = 7\rdescription = {made\rby hand}\rdata type = 5\r"
         "interleave = bsq\rband names = {time, lat,\rlon, h, x, y, z}\r");
    good("band names over several lines, any case, no offset or byte order given",
         "ENVI\nsamples = 4\nlines = 3\nbands = 7\ndata type = 5\ninterleave = bsq\n"
         "band names = {\nTime,\nlat,\nlon,\nh,\nx, y,\nZ}\n");

    // A header that does not describe the file.
    QTest::newRow("no header") << QByteArray() << "" << 0 << -1 << 0 << 0.0 << 2
                               << R"(^@/in\.hdr: no ENVI header beside the image \(nor @/in\.bin\.hdr\)$)";
    badHeader("not a header", "samples = 4\n" + kGoodHeader,
              R"(not an ENVI header: its first line is not "ENVI")");
    badHeader("three bands", QByteArray(h).replace("bands   = 7", "bands   = 3"),
              "bands = 3, but an input image has 7: time lat lon h x y z");
    badHeader("float32", QByteArray(h).replace("data type = 5", "data type = 4"),
              R"(data type = 4 \(float32\), but an input image is float64 \(data type = 5\))");
    badHeader("a data type past any ENVI has", QByteArray(h).replace("data type = 5", "data type = 1001"),
              R"(data type = 1001 \(not a type ENVI knows\), but an input image is float64 \(data type = 5\))");
    badHeader("an interleave ENVI does not have", QByteArray(h).replace("= bsq", "= bsx"),
              "interleave = bsx is not bsq, bil or bip");
    badHeader("a byte order ENVI does not have", QByteArray(h).replace("byte order = 0", "byte order = 2"),
              R"(byte order = 2 is neither 0 \(little-endian\) nor 1 \(big-endian\))");
    badHeader("no samples", QByteArray(h).replace("samples = 4\n", ""), R"(no "samples": the header must give it)");
    badHeader("no data type", QByteArray(h).replace("data type = 5\n", ""), R"(no "data type": the header must give it)");
    badHeader("samples not a whole number", QByteArray(h).replace("samples = 4", "samples = 4.5"),
              R"(samples = 4\.5 is not a whole number)");
    badHeader("no points", QByteArray(h).replace("samples = 4", "samples = 0"),
              "samples = 0 and lines = 3: the image holds no points");
    good("GDAL's names for bands it was given none, as it writes a georeferenced image",
         h + "band names = {Band 1, Band 2, lon, h, x, BAND 6, Band 7}\n");
    badHeader("GDAL's names, but not in their places", h + "band names = {Band 2, Band 1, lon, h, x, y, z}\n",
              R"(band names = \{Band 2, Band 1, lon, h, x, y, z\}, but an input image's are .*)");
    badHeader("band names in another order", h + "band names = {lat, time, lon, h, x, y, z}\n",
              R"(band names = \{lat, time, lon, h, x, y, z\}, but an input image's are \{time, lat, lon, h, x, y, z\})");
    badHeader("six band names", h + "band names = {time, lat, lon, h, x, y}\n",
              R"(band names = \{time, lat, lon, h, x, y\}, but an input image's are .*)");
    badHeader("a brace never closed", h + "description = {made\nby hand\n",
              R"(the value of "description" opened with \{ on line 10 is never closed)");
    badHeader("a size no file can have", QByteArray(h).replace("samples = 4", "samples = 18446744073709551615"),
              R"(the image it describes, 18446744073709551615 x 3 points of 7 float64 after 0 header bytes, is larger than any file)");
    // Points that fit in 64 bits, whose bytes do not: 56 bytes each would
    // wrap around to this very file's 672.
    badHeader("a size whose bytes wrap around to the file's",
              QByteArray(h).replace("samples = 4", "samples = 2305843009213693964"),
              R"(the image it describes, 2305843009213693964 x 3 points of 7 float64 after 0 header bytes, is larger than any file)");
    badHeader("a header offset the file does not have", QByteArray(h).replace("header offset = 0", "header offset = 16"),
              "the image is shorter than the header says: 4 x 3 points of 7 float64 after 16 header bytes take 688 bytes, the image holds 672");
    badHeader("a file far too large to be a header", "ENVI\n" + QByteArray(1100000, ';'),
              "not an ENVI header: it is larger than 1 MiB");
    QTest::newRow("image a number short") << h << "in.hdr" << -8 << -1 << 0 << 0.0 << 2
                                          << R"(^@/in\.hdr: the image is shorter than the header says: 4 x 3 points of 7 float64 after 0 header bytes take 672 bytes, the image holds 664$)";
    QTest::newRow("image a byte long") << h << "in.hdr" << 1 << -1 << 0 << 0.0 << 2
                                       << R"(^@/in\.hdr: the image is longer than the header says: .* take 672 bytes, the image holds 673$)";

    // A point outside the ranges, named by its line and sample.
    badPoint("latitude out of range", 6, 1, 95.0, R"(line 2, sample 3: latitude 95 is outside \[-90, 90\])");
    // Each range is looked at twice: once for all of a point's numbers, and
    // again, for its message, only for a point that fails the first look.
    badPoint("longitude 360", 6, 2, 360.0, R"(line 2, sample 3: longitude 360 is outside \[-180, 360\))");
    badPoint("height below the deepest sea floor", 6, 3, -12000.5,
             R"(line 2, sample 3: height -12000\.5 is outside \[-12000, 10000\] m, .*)");
    badPoint("satellite x infinite", 6, 4, std::numeric_limits<double>::infinity(),
             R"(line 2, sample 3: satellite x inf is not a finite number)");
    badPoint("satellite z infinite", 6, 6, -std::numeric_limits<double>::infinity(),
             R"(line 2, sample 3: satellite z -inf is not a finite number)");
    badPoint("latitude of a nodata with no data ignore value", 6, 1, -9999.0,
             R"(line 2, sample 3: latitude -9999 is outside \[-90, 90\])");
    QTest::newRow("near the data ignore value, but not it")
        << h + "data ignore value = -9999\n" << "in.hdr" << 0 << 6 << 1 << -9999.5 << 2
        << R"(^@/in\.bin: line 2, sample 3: latitude -9999\.5 is outside \[-90, 90\]$)";
    badHeader("a data ignore value that is no number", h + "data ignore value = none\n",
              "data ignore value = none is not a number");
    // A point without data is no error (see pointsWithoutData).
    QTest::newRow("height NaN: a point without data") << h << "in.hdr" << 0 << 11 << 3 << nan << 0 << "";
    QTest::newRow("time NaN: a point without data") << h << "in.hdr" << 0 << 1 << 0 << nan << 0 << "";
    QTest::newRow("the data ignore value: a point without data")
        << h + "data ignore value = -9999\n" << "in.hdr" << 0 << 6 << 1 << -9999.0 << 0 << "";
    badPoint("time before the leap-second table", 4, 0, -331516800.0,
             R"(line 2, sample 1: time "1959-07-01T00:00:00\.000000Z": year 1959 is before 1960, where the leap-second table begins)");
    badPoint("time past any year", 0, 0, 1e300,
             R"(line 1, sample 1: time 1e\+300 is not a time of the years 0 to 9999 \(seconds since 1970-01-01T00:00:00Z\))");
    badPoint("satellite inside the Earth", 5, 4, 0.0,
             R"(line 2, sample 2: satellite position is not above the point's horizon .*)");
}

void TestImages::refusals()
{
    QFETCH(QByteArray, header);
    QFETCH(QString, headerName);
    QFETCH(int, bytesAdded);
    QFETCH(int, point);
    QFETCH(int, band);
    QFETCH(double, value);
    QFETCH(int, status);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QList<std::array<double, 7>> points = smallImagePoints();
    if (point >= 0)
        points[point][band] = value;
    QByteArray raw = bandSequential(points);
    raw = bytesAdded < 0 ? raw.left(raw.size() + bytesAdded) : raw + QByteArray(bytesAdded, '\0');
    writeFile(dir.filePath("in.bin"), raw);
    if (!headerName.isEmpty())
        writeFile(dir.filePath(headerName), header);
    writeFile(dir.filePath("out.bin"), kEarlier);
    writeFile(dir.filePath("out.hdr"), kEarlier);
    const QStringList before = entries(dir.path());

    const Result r = run(dir.path(), {"-i", "in.bin", "-o", "out.bin"});

    QCOMPARE(r.status, status);
    QVERIFY2(isOneLine(r.err, inFolder(error, dir.path())), r.err.constData());
    QCOMPARE(entries(dir.path()), before);
    if (status == 0) {
        QCOMPARE(readFile(dir.filePath("out.bin")).size(), kSamples * kLines * 5 * 4);
        QVERIFY(readFile(dir.filePath("out.hdr")).startsWith("ENVI\n"));
    } else {
        QCOMPARE(readFile(dir.filePath("out.bin")), kEarlier);
        QCOMPARE(readFile(dir.filePath("out.hdr")), kEarlier);
    }
}

// Each row: the small image with one point's numbers changed, its header
// with a data ignore value or none, converted to an image and to text. Every
// point with data has in the image what its text line says, as float32; the
// one without data, if the row makes it so, is NaN in the image and no line
// in the text. A data ignore value in any one band, however ordinary the
// number, marks the point as without data.
void TestImages::onePointAsItsTextHasIt_data()
{
    QTest::addColumn<QByteArray>("ignore"); // the header's line, or empty
    QTest::addColumn<int>("point");
    QTest::addColumn<QList<double>>("changes"); // band, number, band, number...
    QTest::addColumn<bool>("withoutData");

    // On the equator at 0 E, north is +z and east +y: a satellite 1000 km
    // north and 17 cm west is seen at 359.99999 degrees, whose float32 is 360.
    QTest::newRow("a view azimuth whose float32 is 360: 0")
        << QByteArray() << 5 << QList<double>{1, 0, 2, 0, 3, 0, 4, 6378137.0 + 7e5, 5, -0.17, 6, 1e6} << false;
    QTest::newRow("the data ignore value in the time alone, the first point")
        << QByteArray("data ignore value = 1626260557.5\n") << 0 << QList<double>{0, 1626260557.5} << true;
    QTest::newRow("in the latitude alone")
        << QByteArray("data ignore value = 12.5\n") << 5 << QList<double>{1, 12.5} << true;
    QTest::newRow("in the height alone, the last point")
        << QByteArray("data ignore value = 123.25\n") << 11 << QList<double>{3, 123.25} << true;
    QTest::newRow("in satellite z alone")
        << QByteArray("data ignore value = 6900000\n") << 6 << QList<double>{6, 6.9e6} << true;
    QTest::newRow("a data ignore value no number holds: every point taken")
        << QByteArray("data ignore value = -9999\n") << 6 << QList<double>{} << false;
}

void TestImages::onePointAsItsTextHasIt()
{
    QFETCH(QByteArray, ignore);
    QFETCH(int, point);
    QFETCH(QList<double>, changes);
    QFETCH(bool, withoutData);

    QTemporaryDir dir;
    QList<std::array<double, 7>> points = smallImagePoints();
    for (int i = 0; i + 1 < changes.size(); i += 2)
        points[point][static_cast<int>(changes[i])] = changes[i + 1];
    writeFile(dir.filePath("in.bin"), bandSequential(points));
    writeFile(dir.filePath("in.hdr"), kGoodHeader + ignore);

    for (const QString output : {"out.bin", "out.txt"}) {
        const Result r = run(dir.path(), {"-i", "in.bin", "-o", output});
        QVERIFY2(r.status == 0 && r.err.isEmpty(), r.err.constData());
    }
    const QByteArray text = readFile(dir.filePath("out.txt"));
    const QList<std::array<float, 5>> expected = textAngles(text);
    QCOMPARE(expected.size(), kSamples * kLines - (withoutData ? 1 : 0));
    if (QTest::currentDataTag() == QByteArrayLiteral("a view azimuth whose float32 is 360: 0"))
        QCOMPARE(dataLines(text)[point].split(' ')[6], QByteArray("359.999990"));

    const QByteArray image = readFile(dir.filePath("out.bin"));
    QCOMPARE(image.size(), kSamples * kLines * 5 * 4);
    auto line = expected.cbegin();
    for (int p = 0; p < kSamples * kLines; ++p) {
        float angles[5];
        std::memcpy(angles, image.constData() + p * sizeof angles, sizeof angles);
        const bool none = withoutData && p == point;
        for (int a = 0; a < 5; ++a) {
            if (none ? !std::isnan(angles[a]) : std::memcmp(&angles[a], &(*line)[a], sizeof(float)) != 0)
                QFAIL(qPrintable(QString("point %1, %2: %3, the text's %4").arg(p).arg(kAngleNames[a]).arg(angles[a])
                                     .arg(none ? std::nanf("") : (*line)[a])));
        }
        if (!none)
            ++line;
    }
}

// Names that promise a raster format of another kind: an output so named is
// refused before any work, an input too unless an ENVI header beside it
// makes it an image, as GDAL reads it; each refusal says how to convert.
// The small image is given as the input, under the row's name, with in.hdr
// or none beside it.
void TestImages::otherRasterNames_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("header");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error"); // "" for a run that works

    const QString written = R"( is not written here: the output is text, or an ENVI image for a name ending in \.bin; write that and convert it: )";
    QTest::newRow("-o angles.tif") << "in.bin" << true << "angles.tif"
                                   << "^@/angles\\.tif: a GeoTIFF" + written + R"(gdal_translate -of GTiff angles\.bin angles\.tif$)";
    QTest::newRow("-o in a folder, ANGLES.TIFF") << "in.bin" << true << "sub/ANGLES.TIFF"
                                                 << "^@/sub/ANGLES\\.TIFF: a GeoTIFF" + written + R"(gdal_translate -of GTiff sub/ANGLES\.bin sub/ANGLES\.TIFF$)";
    QTest::newRow("-o angles.img") << "in.bin" << true << "angles.img"
                                   << "^@/angles\\.img: an ERDAS Imagine image" + written + R"(gdal_translate -of HFA angles\.bin angles\.img$)";
    QTest::newRow("-o angles.nc") << "in.bin" << true << "angles.nc" << "^@/angles\\.nc: a netCDF file" + written + ".*$";
    QTest::newRow("-o angles.vrt") << "in.bin" << true << "angles.vrt" << "^@/angles\\.vrt: a GDAL virtual raster" + written + ".*$";
    QTest::newRow("an input GeoTIFF")
        << "scene.tif" << false << "out.txt"
        << R"(^@/scene\.tif: a GeoTIFF is not read here: the input is text, or an ENVI image \(\.bin, or \.img or \.dat with its \.hdr\) of the seven bands; convert it: gdal_translate -of ENVI scene\.tif scene\.bin$)";
    QTest::newRow("an .img without a header") << "in.img" << false << "out.txt"
                                              << R"(^@/in\.img: an ERDAS Imagine image is not read here: .*$)";
    QTest::newRow("an .img with its ENVI header") << "in.img" << true << "out.txt" << "";
    QTest::newRow("a .dat with its ENVI header") << "in.dat" << true << "out.txt" << "";
    QTest::newRow("an .IMG with its .HDR, in capitals") << "IN.IMG" << true << "out.txt" << "";
}

void TestImages::otherRasterNames()
{
    QFETCH(QString, input);
    QFETCH(bool, header);
    QFETCH(QString, output);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    writeFile(dir.filePath(input), bandSequential(smallImagePoints()));
    if (header)
        writeFile(dir.filePath(input.left(input.size() - 4) + (input.endsWith("IMG") ? ".HDR" : ".hdr")), kGoodHeader);
    const QStringList before = entries(dir.path());

    const Result r = run(dir.path(), {"-i", input, "-o", output});
    QVERIFY2(isOneLine(r.err, inFolder(error, dir.path())), r.err.constData());
    if (!error.isEmpty()) {
        QCOMPARE(r.status, 2);
        QCOMPARE(entries(dir.path()), before);
        QVERIFY(entries(dir.filePath("sub")).isEmpty());
        return;
    }
    QCOMPARE(r.status, 0);
    // Read as the image it is, as from in.bin.
    writeFile(dir.filePath("in.bin"), bandSequential(smallImagePoints()));
    writeFile(dir.filePath("in.hdr"), kGoodHeader);
    QCOMPARE(run(dir.path(), {"-i", "in.bin", "-o", "expected.txt"}).status, 0);
    QList<QByteArray> got = dataLines(readFile(dir.filePath(output))), expected = dataLines(readFile(dir.filePath("expected.txt")));
    QCOMPARE(got.size(), kSamples * kLines);
    QCOMPARE(got, expected);
}

// The small image under a name, with headers beside it under names: the
// header is found as GDAL finds it, in any case of its letters, and two that
// differ are refused, naming both, so that no program reads the image
// otherwise than another. Where it is taken, GDAL opens the image too.
void TestImages::headersAsGdalFindsThem_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QStringList>("headers"); // the first the good one, the others the same unless "!"
    QTest::addColumn<QString>("error");

    QTest::newRow("NAME.hdr") << "in.bin" << QStringList{"in.hdr"} << "";
    QTest::newRow("NAME.bin.hdr") << "in.bin" << QStringList{"in.bin.hdr"} << "";
    QTest::newRow("both, alike") << "in.bin" << QStringList{"in.hdr", "in.bin.hdr"} << "";
    QTest::newRow("both, differing")
        << "in.bin" << QStringList{"in.hdr", "!in.bin.hdr"}
        << R"(^@/in\.hdr: another ENVI header beside the image, @/in\.bin\.hdr, says otherwise: remove the one that is wrong, so that every program reads the image alike$)";
    QTest::newRow("the header in capitals, from a memory card") << "In.Bin" << QStringList{"In.HDR"} << "";
    QTest::newRow("the appended header in capitals") << "in.bin" << QStringList{"in.BIN.HDR"} << "";
    QTest::newRow("a capital header differing from the small one")
        << "in.bin" << QStringList{"in.hdr", "!IN.HDR"}
        << R"(^@/in\.hdr: another ENVI header beside the image, @/IN\.HDR, says otherwise: .*$)";
}

void TestImages::headersAsGdalFindsThem()
{
    QFETCH(QString, image);
    QFETCH(QStringList, headers);
    QFETCH(QString, error);

    QTemporaryDir dir;
    writeFile(dir.filePath(image), bandSequential(smallImagePoints()));
    for (const QString &header : headers) {
        const bool differing = header.startsWith('!');
        writeFile(dir.filePath(differing ? header.mid(1) : header),
                  differing ? QByteArray(kGoodHeader).replace("samples = 4\nlines   = 3", "samples = 3\nlines   = 4")
                            : kGoodHeader);
    }
    const Result r = run(dir.path(), {"-i", image, "-o", "out.txt"});
    QCOMPARE(r.status, error.isEmpty() ? 0 : 2);
    QVERIFY2(isOneLine(r.err, inFolder(error, dir.path())), r.err.constData());
    QCOMPARE(QFile::exists(dir.filePath("out.txt")), error.isEmpty());
    if (error.isEmpty()) {
        const Image gdal = readImage(dir.filePath(image));
        QCOMPARE(gdal.samples, kSamples);
        QCOMPARE(gdal.lines, kLines);
    }
}

// The small image or its header replaced by what is not a file: refused at
// once, naming what it is (a pipe would otherwise be waited on for ever, and
// a folder or a device blamed on the header), status 1, nothing written.
void TestImages::notFilesRefusedAtOnce_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("error");

    QTest::newRow("the image a pipe") << "in.bin" << "pipe" << R"(^@/in\.bin: cannot read: a pipe, not a file$)";
    QTest::newRow("the header a pipe") << "in.hdr" << "pipe" << R"(^@/in\.hdr: cannot read: a pipe, not a file$)";
    QTest::newRow("the image a folder") << "in.bin" << "folder" << R"(^@/in\.bin: cannot read: a folder, not a file$)";
    QTest::newRow("the header a folder") << "in.hdr" << "folder" << R"(^@/in\.hdr: cannot read: a folder, not a file$)";
    QTest::newRow("the image /dev/zero") << "in.bin" << "device" << R"(^@/in\.bin: cannot read: a device, not a file$)";
    QTest::newRow("the header /dev/zero") << "in.hdr" << "device" << R"(^@/in\.hdr: cannot read: a device, not a file$)";
}

void TestImages::notFilesRefusedAtOnce()
{
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, error);

    QTemporaryDir dir;
    writeFile(dir.filePath("in.bin"), bandSequential(smallImagePoints()));
    writeFile(dir.filePath("in.hdr"), kGoodHeader);
    QVERIFY(QFile::remove(dir.filePath(name)));
    const QByteArray path = QFile::encodeName(dir.filePath(name));
    if (kind == "pipe")
        QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    else if (kind == "folder")
        QVERIFY(QDir(dir.path()).mkdir(name));
    else
        QVERIFY(QFile::link("/dev/zero", dir.filePath(name)));
    writeFile(dir.filePath("out.bin"), kEarlier);
    writeFile(dir.filePath("out.hdr"), kEarlier);
    const QStringList before = entries(dir.path());

    for (const QString output : {"out.bin", "out.txt"}) {
        const Result r = run(dir.path(), {"-i", "in.bin", "-o", output});
        QCOMPARE(r.status, 1);
        QVERIFY2(isOneLine(r.err, inFolder(error, dir.path())), r.err.constData());
        QCOMPARE(entries(dir.path()), before);
    }
    QCOMPARE(readFile(dir.filePath("out.bin")), kEarlier);
}

// A folder with the small image in.bin and its in.hdr, a text input
// in.txt, and the links each row asks for; the run must refuse and write
// nothing.
void TestImages::outputNamingTheInput_data()
{
    QTest::addColumn<QStringList>("links"); // pairs: a link's name, what it names ('=' in front: hard)
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");

    const QString overInput = ": refusing to write the output over the input file$";
    const QString overHeader = ": refusing to write the output over the input's header$";
    QTest::newRow("the image over itself") << QStringList{} << QStringList{"-i", "in.bin", "-o", "in.bin"}
                                           << R"(^@/in\.bin)" + overInput;
    QTest::newRow("the image through a link to it")
        << QStringList{"link.bin", "in.bin"} << QStringList{"-i", "in.bin", "-o", "link.bin"}
        << R"(^@/link\.bin)" + overInput;
    QTest::newRow("a text output over the input's header")
        << QStringList{} << QStringList{"-i", "in.bin", "-o", "in.hdr"} << R"(^@/in\.hdr)" + overHeader;
    QTest::newRow("the output's header a hard link to the input's")
        << QStringList{"out.hdr", "=in.hdr"} << QStringList{"-i", "in.bin", "-o", "out.bin"}
        << R"(^@/out\.hdr)" + overHeader;
    QTest::newRow("the output's header a link to the input image")
        << QStringList{"out.hdr", "in.bin"} << QStringList{"-i", "in.bin", "-o", "out.bin"}
        << R"(^@/out\.hdr)" + overInput;
    QTest::newRow("the output's header a link to the text input")
        << QStringList{"out.hdr", "in.txt"} << QStringList{"-i", "in.txt", "-o", "out.bin"}
        << R"(^@/out\.hdr)" + overInput;
}

void TestImages::outputNamingTheInput()
{
    QFETCH(QStringList, links);
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);

    QTemporaryDir dir;
    writeFile(dir.filePath("in.bin"), bandSequential(smallImagePoints()));
    writeFile(dir.filePath("in.hdr"), kGoodHeader);
    writeFile(dir.filePath("in.txt"), points(1));
    for (int i = 0; i + 1 < links.size(); i += 2) {
        const QString target = links[i + 1];
        if (target.startsWith('='))
            QCOMPARE(::link(QFile::encodeName(dir.filePath(target.mid(1))).constData(),
                            QFile::encodeName(dir.filePath(links[i])).constData()), 0);
        else
            QVERIFY(QFile::link(target, dir.filePath(links[i])));
    }
    const QStringList before = entries(dir.path());
    const QByteArray image = readFile(dir.filePath("in.bin")), header = readFile(dir.filePath("in.hdr"));

    const Result r = run(dir.path(), arguments);

    QCOMPARE(r.status, 2);
    QVERIFY2(isOneLine(r.err, inFolder(error, dir.path())), r.err.constData());
    QCOMPARE(entries(dir.path()), before);
    QCOMPARE(readFile(dir.filePath("in.bin")), image);
    QCOMPARE(readFile(dir.filePath("in.hdr")), header);
}

// The lines of an image written from a text input: the runs of points that
// share an instant when they are all as long, else one line of all.
// An image made from text has no grid to place it by, but its points'
// latitudes and longitudes: GDAL reads some as ground control points, at
// the ends of lines spread over the image, the first and last points among
// them, each the very numbers of its text line.
void TestImages::tiePointsOfAnImageFromText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("tied"); // ground control points, or -1: some, at most 66

    QTest::newRow("a pushbroom of 30 lines: every line's ends") << pushbroom(300, 30) << 300 << 30 << 60;
    QTest::newRow("lines wider than a block") << pushbroom(5000, 2) << 5000 << 2 << 4;
    QTest::newRow("600 lines of 3, thinned out") << pushbroom(3, 600) << 3 << 600 << -1;
    QTest::newRow("one line, the sample") << pushbroom(300, 1) << 300 << 1 << 2;
    QTest::newRow("one point") << pushbroom(1, 1) << 1 << 1 << 1;
    QByteArray unequal = pushbroom(4, 2);
    unequal.chop(unequal.size() - unequal.lastIndexOf('\n', unequal.size() - 2) - 1); // a point short
    QTest::newRow("runs of unequal length: one line") << unequal << 7 << 1 << 4;
}

void TestImages::tiePointsOfAnImageFromText()
{
    QFETCH(QByteArray, text);
    QFETCH(int, samples);
    QFETCH(int, lines);
    QFETCH(int, tied);

    QTemporaryDir dir;
    writeFile(dir.filePath("in.txt"), text);
    const Result r = run(dir.path(), {"-i", "in.txt", "-o", "out.bin"});
    QVERIFY2(r.status == 0, r.err.constData());
    QList<QList<QByteArray>> points;
    for (const QByteArray &line : text.split('\n')) {
        if (!line.isEmpty() && !line.startsWith('#'))
            points.append(line.split(' '));
    }
    const Image image = readImage(dir.filePath("out.bin"));
    QCOMPARE(image.samples, samples);
    QCOMPARE(image.lines, lines);
    if (tied >= 0)
        QCOMPARE(image.gcps.size(), tied);
    else
        QVERIFY2(image.gcps.size() > 10 && image.gcps.size() <= 66, qPrintable(QString::number(image.gcps.size())));
    for (const QList<double> &gcp : image.gcps) {
        const double pixel = gcp[0] - 0.5, line = gcp[1] - 0.5;
        QVERIFY(pixel == std::floor(pixel) && line == std::floor(line));
        const int point = int(line) * samples + int(pixel);
        QVERIFY(point >= 0 && point < points.size());
        QCOMPARE(gcp[2], points[point][1].toDouble());
        QCOMPARE(gcp[3], points[point][2].toDouble());
    }
    QCOMPARE(image.gcps.first().mid(0, 2), (QList<double>{0.5, 0.5}));
    QCOMPARE(image.gcps.last().mid(0, 2), (QList<double>{samples - 0.5, lines - 0.5}));
    if (lines > 1) {
        // Warped by them onto WGS84, as the README says, it covers its
        // points, to a pixel of the warped image.
        QCOMPARE(QProcess::execute("gdalwarp", {"-q", "-tps", "-s_srs", "EPSG:4326", dir.filePath("out.bin"),
                                                dir.filePath("out.tif")}),
                 0);
        const Image warped = readImage(dir.filePath("out.tif"));
        QVERIFY(warped.projection.contains("WGS 84"));
        const double width = warped.geotransform[1].toDouble(), height = -warped.geotransform[5].toDouble();
        const double west = warped.geotransform[0].toDouble() - width, north = warped.geotransform[3].toDouble() + height;
        const double east = west + (warped.samples + 2) * width, south = north - (warped.lines + 2) * height;
        for (const QList<double> &gcp : image.gcps)
            QVERIFY(gcp[3] >= west && gcp[3] <= east && gcp[2] >= south && gcp[2] <= north);
    }
    // An image from an image has the input's place, if any, and no tie points.
    QVERIFY(helper({"make", dir.filePath("in.txt"), dir.filePath("in.bin"), "--samples", QString::number(samples)}));
    QCOMPARE(run(dir.path(), {"-i", "in.bin", "-o", "again.bin"}).status, 0);
    QVERIFY(readImage(dir.filePath("again.bin")).gcps.isEmpty());
}

void TestImages::imageLinesFromText_data()
{
    QTest::addColumn<QList<QByteArray>>("times"); // one a point, as written
    QTest::addColumn<int>("samples");
    QTest::addColumn<int>("lines");

    const QByteArray a = "2021-07-14T11:02:37.418Z", b = "2021-07-14T11:02:37.430Z", c = "2021-07-14T11:02:37.442Z";
    const auto repeated = [](const QByteArray &time, int n) { return QList<QByteArray>(n, time); };
    QTest::newRow("a line an instant") << repeated(a, 4) + repeated(b, 4) + repeated(c, 4) << 4 << 3;
    QTest::newRow("one instant") << repeated(a, 5) << 5 << 1;
    QTest::newRow("an instant a point") << QList<QByteArray>{a, b, c, a} << 1 << 4;
    QTest::newRow("runs of unequal length") << repeated(a, 2) + repeated(b, 3) << 5 << 1;
    QTest::newRow("a shorter last run") << repeated(a, 3) + repeated(b, 3) + repeated(c, 2) << 8 << 1;
    QTest::newRow("one instant written two ways is one run")
        << repeated(a, 2) + repeated("2021-07-14T11:02:37.4180Z", 2) + repeated(b, 4) << 4 << 2;
    QTest::newRow("an instant that comes back") << repeated(a, 2) + repeated(b, 2) + repeated(a, 2) << 2 << 3;
    // Text blocks hold some 700 of these lines: the runs cross them.
    QTest::newRow("runs longer than a block of text") << repeated(a, 1500) + repeated(b, 1500) + repeated(c, 1500)
                                                      << 1500 << 3;
    QTest::newRow("runs longer than a block, one a point short")
        << repeated(a, 1500) + repeated(b, 1499) + repeated(c, 1500) << 4499 << 1;
}

void TestImages::imageLinesFromText()
{
    QFETCH(QList<QByteArray>, times);
    QFETCH(int, samples);
    QFETCH(int, lines);

    QTemporaryDir dir;
    QByteArray text;
    for (const QByteArray &time : times)
        text += time + kPoint.mid(kPoint.indexOf(' ')) + "\n# a comment between points\n";
    writeFile(dir.filePath("in.txt"), text);
    const Result r = run(dir.path(), {"-i", "in.txt", "-o", "out.bin"});
    QVERIFY2(r.status == 0, r.err.constData());
    const QByteArray header = readFile(dir.filePath("out.hdr"));
    QCOMPARE(headerValue(header, "samples"), QByteArray::number(samples));
    QCOMPARE(headerValue(header, "lines"), QByteArray::number(lines));
    QCOMPARE(readFile(dir.filePath("out.bin")).size(), times.size() * 5 * 4);
}

// An image and header replaced keep their permission bits, each its own.
void TestImages::replacedImageKeepsItsModes()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("in.txt"), points(3));
    writeFile(dir.filePath("out.bin"), kEarlier);
    writeFile(dir.filePath("out.hdr"), kEarlier);
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath("out.bin")).constData(), 0640), 0);
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath("out.hdr")).constData(), 0604), 0);
    const Result r = run(dir.path(), {"-i", "in.txt", "-o", "out.bin"});
    QVERIFY2(r.status == 0, r.err.constData());
    struct stat image, header;
    QCOMPARE(::stat(QFile::encodeName(dir.filePath("out.bin")).constData(), &image), 0);
    QCOMPARE(::stat(QFile::encodeName(dir.filePath("out.hdr")).constData(), &header), 0);
    QCOMPARE(image.st_mode & 07777, 0640u);
    QCOMPARE(header.st_mode & 07777, 0604u);
    QCOMPARE(image.st_size, 3 * 5 * 4);
    QVERIFY(readFile(dir.filePath("out.hdr")).startsWith("ENVI\n"));
}

// A header that cannot be written is refused before any work, and the
// earlier image stays as it was: never a new image beside an old header.
// GDAL keeps the statistics it computed of an image beside it; once the
// image is replaced, GDAL and QGIS give the new image's, not the old one's.
void TestImages::statisticsOfTheNewImage()
{
    QTemporaryDir dir;
    writeFile(dir.filePath("first.txt"), pushbroom(100, 3));
    writeFile(dir.filePath("second.txt"), pushbroom(300, 2));
    QByteArray old, fresh, replaced;
    QVERIFY(run(dir.path(), {"-i", "first.txt", "-o", "out.bin"}).status == 0);
    QVERIFY(helper({"stats", dir.filePath("out.bin")}, &old));
    QVERIFY(QFile::exists(dir.filePath("out.bin.aux.xml")));

    QVERIFY(run(dir.path(), {"-i", "second.txt", "-o", "out.bin"}).status == 0);
    QVERIFY(helper({"stats", dir.filePath("out.bin")}, &replaced));
    QVERIFY(QDir(dir.path()).mkdir("fresh"));
    QVERIFY(run(dir.path(), {"-i", "second.txt", "-o", "fresh/out.bin"}).status == 0);
    QVERIFY(helper({"stats", dir.filePath("fresh/out.bin")}, &fresh));
    QVERIFY(fresh != old);
    QCOMPARE(replaced, fresh);
}

// An image and its header replace an earlier pair together, whatever
// befalls the run at the end: both are the old ones, or both the new, never
// a new image under an old header (which GDAL and QGIS would read at the old
// size without a word). strace fails or signals a rename on purpose; a small
// tmpfs is filled to its last page, a hard link holding the old image.
void TestImages::imageAndHeaderReplacedTogether_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("replaced"); // both new, else both old

    QTest::newRow("SIGTERM at the image's rename") << "signal" << true;
    QTest::newRow("the header's rename refused") << "refused" << false;
    QTest::newRow("the disk full at the header") << "full" << false;
}

void TestImages::imageAndHeaderReplacedTogether()
{
    QFETCH(QString, fault);
    QFETCH(bool, replaced);

    QTemporaryDir dir;
    QString out = dir.path();
    if (fault != "full" && straceProgram().isEmpty())
        QSKIP("strace is not installed: scripts/test.sh installs it");
    auto unmount = qScopeGuard([&] {
        if (fault == "full")
            QProcess::execute("umount", {out});
    });
    if (fault == "full") {
        if (::geteuid() != 0)
            QSKIP("mounting a small tmpfs takes root");
        out = dir.filePath("small");
        QVERIFY(QDir(dir.path()).mkdir("small"));
        if (QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", out}) != 0)
            QSKIP("no tmpfs can be mounted here");
    }
    writeFile(dir.filePath("in.txt"), points(3));
    writeFile(out + "/out.bin", kEarlier);
    writeFile(out + "/out.hdr", kEarlier);
    if (fault == "full") {
        // The old image kept by a link, and the rest filled but one page:
        // room for the new image, none for its header.
        QCOMPARE(::link(QFile::encodeName(out + "/out.bin").constData(), QFile::encodeName(out + "/kept.bin").constData()), 0);
        QFile filler(out + "/filler");
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray page(4096, 'x');
        while (filler.write(page) == page.size() && filler.flush()) {
        }
        filler.close();
        QVERIFY(QFile::resize(out + "/filler", QFileInfo(out + "/filler").size() / 4096 * 4096 - 4096));
    }
    const QStringList before = entries(out);

    QProcess process;
    const QStringList arguments = {"-i", "in.txt", "-o", out + "/out.bin"};
    if (fault == "full") {
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(OSMIRA_CALCULATOR), arguments);
    } else {
        startUnderStrace(process, dir.path(),
                         {"-o", "/dev/null", "-e", "trace=rename", "-e",
                          fault == "signal" ? "inject=rename:signal=SIGTERM:when=1" : "inject=rename:error=EACCES:when=2"},
                         arguments);
    }
    QVERIFY(process.waitForFinished(120000));
    if (fault == "signal")
        QVERIFY2(process.exitStatus() == QProcess::CrashExit || process.exitCode() == 128 + SIGTERM,
                 "the run was not ended by the signal");
    else
        QCOMPARE(process.exitCode(), 1);

    const QByteArray image = readFile(out + "/out.bin"), header = readFile(out + "/out.hdr");
    QCOMPARE(entries(out), before);
    if (replaced) {
        QCOMPARE(headerValue(header, "samples").toInt() * headerValue(header, "lines").toInt() * 20, image.size());
        QCOMPARE(image.size(), 3 * 20);
    } else {
        QCOMPARE(image, kEarlier);
        QCOMPARE(header, kEarlier);
    }
}

void TestImages::unwritableHeaderRefusedFirst_data()
{
    QTest::addColumn<bool>("folder"); // out.hdr a folder, else a read-only file
    QTest::addColumn<QString>("error");
    QTest::newRow("read-only header") << false
                                      << R"(^@/out\.hdr: cannot write: the file is read-only \(mode 0444\)$)";
    QTest::newRow("a folder where the header goes") << true << R"(^@/out\.hdr: cannot write: Is a directory$)";
}

void TestImages::unwritableHeaderRefusedFirst()
{
    QFETCH(bool, folder);
    QFETCH(QString, error);
    QTemporaryDir dir;
    // A bad last point: a header refused only once the points are done
    // would be refused after it, and the message be the point's.
    writeFile(dir.filePath("in.txt"), points(3) + "2021-07-14T11:02:37.418Z 95 0 0 0 0 7000000\n");
    writeFile(dir.filePath("out.bin"), kEarlier);
    if (folder) {
        QVERIFY(QDir(dir.path()).mkdir("out.hdr"));
    } else {
        writeFile(dir.filePath("out.hdr"), kEarlier);
        QCOMPARE(::chmod(QFile::encodeName(dir.filePath("out.hdr")).constData(), 0444), 0);
    }
    const QStringList before = entries(dir.path());
    const Result r = run(dir.path(), {"-i", "in.txt", "-o", "out.bin"});
    QCOMPARE(r.status, 1);
    QVERIFY2(isOneLine(r.err, inFolder(error, dir.path())), r.err.constData());
    QCOMPARE(readFile(dir.filePath("out.bin")), kEarlier);
    QCOMPARE(entries(dir.path()), before);
}

QTEST_GUILESS_MAIN(TestImages)
#include "tst_calc_images.moc"
