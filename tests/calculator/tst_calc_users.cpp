// The real osmira.exe on files of other owners, run as root and as an
// ordinary user (nobody): what it may replace, what the replaced file keeps,
// and how a folder it may not write is named. Giving files away and becoming another user take root; anywhere else
// the whole program is skipped, and CTest shows it so.
#include "calculatorrun.h"

#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace calctest;

namespace {

struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
};

Owner ownerOf(const QString &path)
{
    struct stat st = {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

} // namespace

Q_DECLARE_METATYPE(Owner)

class TestUsers : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void keepsTheFile_data();
    void keepsTheFile();
    void readOnlyFolder();
    void namesTheFolderNotWritable_data();
    void namesTheFolderNotWritable();
};

void TestUsers::initTestCase()
{
    // The one skip in here, and all or nothing: CTest shows the program as
    // skipped by it, which could hide no failure of a case that ran.
    if (::geteuid() != 0)
        QSKIP("setting owners and running as another user needs root");
}

// An earlier out.txt of the row's owner and mode is replaced by a run as
// root or as an ordinary user (nobody), in a folder of that user's.
void TestUsers::keepsTheFile_data()
{
    QTest::addColumn<bool>("ordinaryUser");
    QTest::addColumn<Owner>("before");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("error");
    QTest::addColumn<Owner>("after"); // when replaced

    const gid_t daemon = 1;
    const QString readOnly = R"(^@/out\.txt: cannot write: the file is read-only \(mode 0%1\)$)";
    QTest::newRow("root: private, group daemon") << false << Owner{0, daemon, 0600} << 0 << ""
                                                 << Owner{0, daemon, 0600};
    QTest::newRow("root: group-readable, another owner")
        << false << Owner{kNobody, daemon, 0640} << 0 << "" << Owner{kNobody, daemon, 0640};
    QTest::newRow("root: world-readable") << false << Owner{0, 0, 0644} << 0 << ""
                                          << Owner{0, 0, 0644};
    // Root passes access(); the mode still says no.
    QTest::newRow("root: read-only by mode") << false << Owner{0, 0, 0444} << 1
                                             << readOnly.arg("444") << Owner{};
    QTest::newRow("root: read-only, another owner") << false << Owner{kNobody, kNoGroup, 0440} << 1
                                                    << readOnly.arg("440") << Owner{};

    QTest::newRow("user: own private file") << true << Owner{kNobody, kNoGroup, 0600} << 0 << ""
                                            << Owner{kNobody, kNoGroup, 0600};
    QTest::newRow("user: own group-readable file") << true << Owner{kNobody, kNoGroup, 0640} << 0
                                                   << "" << Owner{kNobody, kNoGroup, 0640};
    // The new file cannot be given a group we are not in; that group's
    // rights must not go to ours instead.
    QTest::newRow("user: a group we are not in") << true << Owner{kNobody, daemon, 0660} << 0 << ""
                                                 << Owner{kNobody, kNoGroup, 0600};
    QTest::newRow("user: another user's, writable by all") << true << Owner{0, 0, 0646} << 0 << ""
                                                           << Owner{kNobody, kNoGroup, 0606};
    QTest::newRow("user: read-only by mode") << true << Owner{kNobody, kNoGroup, 0444} << 1
                                             << readOnly.arg("444") << Owner{};
    QTest::newRow("user: another user's, not writable")
        << true << Owner{0, 0, 0644} << 1 << R"(^@/out\.txt: cannot write: Permission denied$)"
        << Owner{};
}

void TestUsers::keepsTheFile()
{
    QFETCH(bool, ordinaryUser);
    QFETCH(Owner, before);
    QFETCH(int, status);
    QFETCH(QString, error);
    QFETCH(Owner, after);
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    if (ordinaryUser)
        QCOMPARE(::chown(folder.constData(), kNobody, kNoGroup), 0);
    QCOMPARE(::chmod(folder.constData(), 0755), 0);
    writeFile(dir.filePath("in.txt"), points(2));
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath("in.txt")).constData(), 0644), 0);
    const QString out = dir.filePath("out.txt");
    writeFile(out, kEarlier);
    QCOMPARE(::chown(QFile::encodeName(out).constData(), before.uid, before.gid), 0);
    QCOMPARE(::chmod(QFile::encodeName(out).constData(), before.mode), 0);
    const QStringList names = entries(dir.path());

    const Result r = run(dir.path(), {"-i", "in.txt", "-o", "out.txt"}, ordinaryUser);

    QCOMPARE(r.status, status);
    QVERIFY2(isOneLine(r.err, inFolder(error, dir.path())), r.err.constData());
    const Owner now = ownerOf(out);
    const Owner expected = status == 0 ? after : before;
    QCOMPARE(now.uid, expected.uid);
    QCOMPARE(now.gid, expected.gid);
    QCOMPARE(QString::number(now.mode, 8), QString::number(expected.mode, 8));
    if (status == 0)
        QCOMPARE(dataLines(readFile(out)).size(), 2);
    else
        QCOMPARE(readFile(out), kEarlier);
    QCOMPARE(entries(dir.path()), names);
}

void TestUsers::readOnlyFolder()
{
    // The file may be written, its folder not: the folder is named, as the
    // one that refused the temporary file.
    QTemporaryDir dir;
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QVERIFY(QDir(dir.path()).mkdir("sub"));
    writeFile(dir.filePath("in.txt"), points(1));
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath("in.txt")).constData(), 0644), 0);
    writeFile(dir.filePath("sub/out.txt"), kEarlier);
    QCOMPARE(::chown(QFile::encodeName(dir.filePath("sub/out.txt")).constData(), kNobody, kNoGroup), 0);
    QCOMPARE(::chmod(QFile::encodeName(dir.filePath("sub")).constData(), 0555), 0);

    const Result r = run(dir.path(), {"-i", "in.txt", "-o", "sub/out.txt"}, true);
    QCOMPARE(r.status, 1);
    QVERIFY2(isOneLine(r.err, inFolder(R"(^@/sub: cannot create a file in this folder: Permission denied$)",
                                       dir.path())),
             r.err.constData());
    QCOMPARE(readFile(dir.filePath("sub/out.txt")), kEarlier);
    QCOMPARE(entries(dir.filePath("sub")), QStringList{"out.txt"});
}

// The launcher's runs go on in its program folder, which an ordinary user may
// not write: the error names that folder in full. Runs in a fresh folder
// (called @ in the rows) holding work/in.txt and locked/egeo_loc.txt, with
// locked/ not writable, from `folder`, as nobody, with its stderr on a
// terminal as in the run's window.
void TestUsers::namesTheFolderNotWritable_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("message"); // all of stderr

    const QByteArray denied = ": cannot create a file in this folder: Permission denied\n";
    QTest::newRow("output beside") << "locked" << QStringList{"-i", "@/work/in.txt", "-o", "ArchivoDeSalida"}
                                   << "@/locked" + denied;
    QTest::newRow("default files") << "locked" << QStringList{} << "@/locked" + denied;
    QTest::newRow("output up a folder") << "work" << QStringList{"-i", "in.txt", "-o", "../locked/out.txt"}
                                        << "@/work/../locked" + denied;
    QTest::newRow("output absolute") << "work" << QStringList{"-i", "in.txt", "-o", "@/locked/out.txt"}
                                     << "@/locked" + denied;
}

void TestUsers::namesTheFolderNotWritable()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, message);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString base = runFolder(dir.path());
    QVERIFY(QDir(base).mkpath("work") && QDir(base).mkpath("locked"));
    writeFile(base + "/work/in.txt", points(1));
    writeFile(base + "/locked/egeo_loc.txt", points(1));
    for (const char *name : {"", "/work", "/locked/egeo_loc.txt", "/work/in.txt"})
        QCOMPARE(::chmod(QFile::encodeName(base + name).constData(), 0755), 0);
    const QByteArray locked = QFile::encodeName(base + "/locked");
    QCOMPARE(::chmod(locked.constData(), 0555), 0);

    const QByteArray absolute = QFile::encodeName(base);
    QList<QByteArray> argv;
    for (const QString &argument : arguments)
        argv.append(QFile::encodeName(argument).replace('@', absolute));
    const Result ran = runOnTerminal(absolute + '/' + QFile::encodeName(folder), argv, true);

    QCOMPARE(ran.status, 1);
    QCOMPARE(ran.err, message.replace('@', absolute));
    QCOMPARE(entries(base + "/locked"), QStringList{"egeo_loc.txt"});
}

QTEST_GUILESS_MAIN(TestUsers)
#include "tst_calc_users.moc"
