/*
 * Checks the log writers. File writes UTF-16LE lines, each opening starting with a byte-order
 * mark, followed by a time stamp, a level tag and CR LF. File also drops levels under its
 * threshold, rotates into numbered copies once the file is over its maximum size, and throws when
 * it cannot create its file. The global writer list passes info and error calls on to every
 * registered writer exactly once. init gives each test fresh temporary data folders, so logPath
 * points into a folder of its own. The helpers read a file back as bytes or as text and cut each
 * line down to its message.
 */
#include "app/branding.h"
#include "app/log.h"

#include "brandingstore.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QSemaphore>
#include <QThread>

#include <memory>
#include <stdexcept>

using CH::Log::File;

namespace {

// The byte-order mark as it appears in a UTF-16LE file.
const QByteArray bom("\xff\xfe", 2);

// The code units of the text as stored in memory, for comparing directly with file bytes.
QByteArray utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// A missing file and an empty one both come back as an empty array.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of a log file: UTF-16LE, each byte-order mark shown as '#'.
QString logText(const QString &path)
{
    const QByteArray bytes = readAll(path);
    // An odd trailing byte is dropped, since only whole two-byte characters are copied.
    QString text(bytes.size() / 2, Qt::Uninitialized);
    memcpy(text.data(), bytes.constData(), size_t(text.size()) * 2);
    // Marking each byte-order mark lets the tests see where each opening of the file began.
    text.replace(QChar(QChar::ByteOrderMark), QLatin1Char('#'));
    return text;
}

// Messages of the lines of a log text, prefixes cut off.
QStringList messages(const QString &text)
{
    QStringList result;
    // Lines are split only at CR LF, so a message with its own bare "\n" stays one entry. A line
    // "<stamp>: I| 3" becomes "3".
    for (QString line : text.split(QLatin1String("\r\n"), Qt::SkipEmptyParts)) {
        const int tag = line.indexOf(QLatin1String("| "));
        result << line.mid(tag + 2);
    }
    return result;
}

// Records each line it accepts as "level:message", so the test can see exactly what the global
// writer list handed on.
class Recorder : public CH::Log::Writer
{
public:
    explicit Recorder(int threshold)
        : Writer(threshold)
    {
    }
    void write(int level, const QString &message) override
    {
        // Filters by the threshold kept in the Writer base class.
        if (level >= m_threshold)
            lines << QString::number(level) + QLatin1Char(':') + message;
    }
    QStringList lines;
};

} // namespace

class TestLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void lineFormat();
    void threshold_data();
    void threshold();
    void rotationAtMaximumSize_data();
    void rotationAtMaximumSize();
    void rotationKeepsCopies_data();
    void rotationKeepsCopies();
    void rotationSkipsShiftWhenCopyFailsOtherwise();
    void perUserLocation();
    void unopenableFileThrows_data();
    void unopenableFileThrows();
    void writerList();
    void linesFromThreadsDoNotInterleave();

private:
    QString logPath(const QString &base = QStringLiteral("activity")) const
    {
        return m_folders->common() + "/Logs/" + base + ".log";
    }

    // Recreated in init and released in cleanup, so no log file lasts from one test to the next.
    std::unique_ptr<TestSupport::TempDataFolders> m_folders;
};

void TestLog::init()
{
    m_folders = std::make_unique<TestSupport::TempDataFolders>();
    QVERIFY(m_folders->isValid());
}

void TestLog::cleanup()
{
    m_folders.reset();
}

void TestLog::lineFormat()
{
    {
        // The arguments are threshold, the shared data folder rather than the per-user one, base
        // name, maximum size in bytes and number of copies. 5242880 is far above what these lines
        // need, so nothing rotates here.
        File log(CH::Log::Info, true, QStringLiteral("activity"), 5242880, 1);
        QCOMPARE(log.fileName(), logPath());
        log.write(CH::Log::Info, QStringLiteral("Scan started"));
        log.write(CH::Log::Error, QStringLiteral("two\nlines\r\nhere"));
    }
    // Every opening puts one byte-order mark where its first line begins.
    {
        // A second File on the same name appends rather than replacing the file, as the two marks
        // found below show.
        File log(CH::Log::Info, true, QStringLiteral("activity"), 5242880, 1);
        log.write(CH::Log::Info, QStringLiteral("again"));
    }

    const QByteArray bytes = readAll(logPath());
    QVERIFY(bytes.startsWith(bom));
    QCOMPARE(bytes.count(bom), 2);
    QVERIFY(bytes.endsWith(utf16(QStringLiteral(": I| again\r\n"))));

    // Time stamp in the locale's short format, ':', tag, message as is,
    // CR LF; the message's own line breaks stay untouched.
    const QString text = logText(logPath());
    const QString tail = QStringLiteral(": I| Scan started\r\n");
    const int first = text.indexOf(tail);
    QVERIFY(first > 1);
    QVERIFY(text.startsWith('#'));
    // The stamp is everything between the leading '#' and ": I| ".
    const QString stamp = text.mid(1, first - 1);
    QVERIFY2(QLocale().toDateTime(stamp, QLocale::ShortFormat).isValid(), qPrintable(stamp));
    const QString rest = text.mid(first + tail.size());
    // The error line keeps its embedded "\n" and "\r\n", and the second opening's '#' stands just
    // before its own stamp.
    QVERIFY(rest.contains(QRegularExpression(
        QStringLiteral("^[^\r\n]+: E\\| two\nlines\r\nhere\r\n#[^\r\n]+: I\\| again\r\n$"))));
}

void TestLog::threshold_data()
{
    QTest::addColumn<bool>("extendedLogging");
    QTest::addColumn<int>("threshold");
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("written"); // expected text after the time stamp

    QTest::newRow("debug dropped") << false << 1 << 0 << QString();
    QTest::newRow("debug with extended logging") << true << 1 << 0 << ": D| m\r\n";
    // Extended logging sets the threshold to 0 whatever threshold was passed.
    QTest::newRow("extended lowers any threshold") << true << 2 << 0 << ": D| m\r\n";
    QTest::newRow("info") << false << 1 << 1 << ": I| m\r\n";
    QTest::newRow("error") << false << 1 << 2 << ": E| m\r\n";
    QTest::newRow("info below error threshold") << false << 2 << 1 << QString();
    // A level without a tag is written with no tag and no space, only ':' before the message.
    QTest::newRow("unknown level has no tag") << false << 1 << 7 << ":m\r\n";
}

void TestLog::threshold()
{
    QFETCH(bool, extendedLogging);
    QFETCH(int, threshold);
    QFETCH(int, level);
    QFETCH(QString, written);

    if (extendedLogging)
        setBranding(BrandingKey::extendedLogging, true);
    File log(threshold, true, QStringLiteral("activity"), 1000, 1);
    QCOMPARE(log.threshold(), extendedLogging ? 0 : threshold);
    log.write(level, QStringLiteral("m"));

    const QByteArray bytes = readAll(logPath());
    if (written.isEmpty()) {
        // A dropped line leaves no bytes, whether or not the file was created.
        QCOMPARE(bytes, QByteArray());
    } else {
        QVERIFY(bytes.startsWith(bom));
        QVERIFY(bytes.endsWith(utf16(written)));
        // Exactly one CR LF means exactly one line was written.
        QCOMPARE(bytes.count(utf16(QStringLiteral("\r\n"))), 1);
    }
}

void TestLog::rotationAtMaximumSize_data()
{
    QTest::addColumn<int>("extraBytes");
    QTest::addColumn<bool>("rotated");
    QTest::newRow("exactly the maximum") << 0 << false;
    QTest::newRow("one byte more") << 1 << true;
}

void TestLog::rotationAtMaximumSize()
{
    QFETCH(int, extraBytes);
    QFETCH(bool, rotated);

    const int maxSize = 100;
    // The old file is either exactly at the 100-byte maximum or one byte over it.
    const QByteArray old = QByteArray(maxSize + extraBytes, 'x');
    QVERIFY(QDir().mkpath(m_folders->common() + "/Logs"));
    {
        QFile file(logPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }

    File log(CH::Log::Info, true, QStringLiteral("activity"), maxSize, 1);
    log.write(CH::Log::Info, QStringLiteral("new"));

    const QByteArray bytes = readAll(logPath());
    const QString copy = m_folders->common() + "/Logs/activity.1.log";
    if (rotated) {
        // The old content moves unchanged into ".1".
        QCOMPARE(readAll(copy), old);
        // The emptied file starts with its byte-order mark again.
        QVERIFY(bytes.startsWith(bom));
        QVERIFY(bytes.endsWith(utf16(QStringLiteral(": I| new\r\n"))));
        QCOMPARE(bytes.count(bom), 1);
    } else {
        QVERIFY(!QFile::exists(copy));
        // Not rotated: the new opening appends its byte-order mark right after the old bytes.
        QVERIFY(bytes.startsWith(QByteArray(old + bom)));
    }
}

void TestLog::rotationKeepsCopies_data()
{
    // Every line after the first rotates (the maximum is a few bytes), so
    // line n is in the file whose rotation followed it.
    QTest::addColumn<int>("copies");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QStringList>("expected"); // activity.log, then .1, .2 ...

    // 0 copies never rotates and everything stays in one file; -1 empties the file without keeping
    // any copy.
    QTest::newRow("never") << 0 << 3 << QStringList{"1 2 3"};
    QTest::newRow("truncate only") << -1 << 3 << QStringList{"3", ""};
    QTest::newRow("one copy") << 1 << 2 << QStringList{"2", "1"};
    QTest::newRow("second rotation replaces .1") << 1 << 3 << QStringList{"3", "2", ""};
    QTest::newRow("three copies filling") << 3 << 3 << QStringList{"3", "1", "2", ""};
    QTest::newRow("three copies full") << 3 << 4 << QStringList{"4", "1", "2", "3"};
    QTest::newRow("three copies shifted") << 3 << 5 << QStringList{"5", "2", "3", "4", ""};
    QTest::newRow("three copies shifted twice") << 3 << 6 << QStringList{"6", "3", "4", "5"};
}

void TestLog::rotationKeepsCopies()
{
    QFETCH(int, copies);
    QFETCH(int, lines);
    QFETCH(QStringList, expected);

    // A 10-byte maximum is exceeded by a byte-order mark and one line, so each write after the
    // first rotates.
    File log(CH::Log::Info, true, QStringLiteral("activity"), 10, copies);
    for (int i = 1; i <= lines; ++i)
        log.write(CH::Log::Info, QString::number(i));

    const QString folder = m_folders->common() + "/Logs/";
    for (int i = 0; i < expected.size(); ++i) {
        const QString path = i == 0 ? logPath() : folder + QString("activity.%1.log").arg(i);
        // An empty entry after the first means that copy must not exist.
        if (i > 0 && expected[i].isEmpty()) {
            QVERIFY2(!QFile::exists(path), qPrintable(path));
            continue;
        }
        QCOMPARE(messages(logText(path)).join(' '), expected[i]);
        QVERIFY(readAll(path).startsWith(bom));
    }
}

void TestLog::rotationSkipsShiftWhenCopyFailsOtherwise()
{
    // .2 cannot be written (a folder of that name): the copy fails although
    // not all copies exist, so .1 must survive.
    const QString folder = m_folders->common() + "/Logs/";
    QVERIFY(QDir().mkpath(folder + "activity.2.log"));
    File log(CH::Log::Info, true, QStringLiteral("activity"), 10, 2);
    log.write(CH::Log::Info, QStringLiteral("1"));
    log.write(CH::Log::Info, QStringLiteral("2"));
    log.write(CH::Log::Info, QStringLiteral("3"));
    QCOMPARE(messages(logText(folder + "activity.1.log")), QStringList{"1"});
    QCOMPARE(messages(logText(logPath())), QStringList{"3"});
}

void TestLog::perUserLocation()
{
    // false selects the per-user folder instead of the shared one.
    File log(CH::Log::Info, false, QStringLiteral("user"), 1000, 1);
    QCOMPARE(log.fileName(), m_folders->user() + "/Logs/user.log");
    log.write(CH::Log::Info, QStringLiteral("here"));
    QCOMPARE(messages(logText(log.fileName())), QStringList{"here"});
}

void TestLog::unopenableFileThrows_data()
{
    QTest::addColumn<QString>("blocker"); // a file or folder in the way
    QTest::addColumn<bool>("isFolder");
    // The paths are relative to the root of the temporary folders. A folder at the log file's path
    // cannot be opened as a file, and a file named "common" keeps the Logs folder from being made.
    QTest::newRow("log file is a folder") << "/common/Logs/activity.log" << true;
    QTest::newRow("data folder is a file") << "/common" << false;
}

void TestLog::unopenableFileThrows()
{
    QFETCH(QString, blocker);
    QFETCH(bool, isFolder);
    const QString path = m_folders->root() + blocker;
    if (isFolder) {
        QVERIFY(QDir().mkpath(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // The constructor must throw; if it returns, QFAIL ends the test.
    try {
        File log(CH::Log::Info, true, QStringLiteral("activity"), 1000, 1);
        QFAIL("no exception");
    } catch (const std::runtime_error &e) {
        QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Cannot create the log file"));
    }
}

void TestLog::writerList()
{
    // Lines before any writer is registered are lost without harm.
    info(QStringLiteral("lost"));

    auto *recorder = new Recorder(CH::Log::Info);
    CH::Log::addWriter(recorder);
    // Adding the same writer again and adding nullptr are both ignored, so each call below yields
    // exactly one line.
    CH::Log::addWriter(recorder); // same object: not added twice
    CH::Log::addWriter(nullptr);
    info(QStringLiteral("a"));
    error(QStringLiteral("b"));
    CH::Log::info(QStringLiteral("c"));
    QCOMPARE(recorder->lines, (QStringList{"1:a", "2:b", "1:c"}));
    // The list keeps the writer alive.
    QCOMPARE(recorder->ref.loadRelaxed(), 1);
}

void TestLog::linesFromThreadsDoNotInterleave()
{
    // A 1 << 24-byte maximum keeps the 4,000 lines in one file with no rotation.
    auto *log = new File(CH::Log::Info, true, QStringLiteral("threads"), 1 << 24, 1);
    CH::Log::addWriter(log);

    const int threads = 4;
    const int perThread = 1000;
    // Each line starts and ends with its thread's digit, so a line mixed from two threads shows
    // differing ends or a wrong length.
    const QString payload(60, QLatin1Char('x'));
    QSemaphore ready;
    QSemaphore go;
    QList<QThread *> workers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value, so each worker keeps its own digit.
        workers << QThread::create([=, &ready, &go] {
            ready.release();
            go.acquire();
            for (int i = 0; i < perThread; ++i)
                info(QString::number(t) + payload + QString::number(t));
        });
        workers.last()->start();
    }
    // Each worker signals ready and then waits on go. Once all four are ready they are released
    // together, so their writes overlap.
    ready.acquire(threads);
    go.release(threads);
    for (QThread *worker : std::as_const(workers)) {
        QVERIFY(worker->wait());
        delete worker;
    }

    const QStringList lines = messages(logText(logPath(QStringLiteral("threads"))));
    QCOMPARE(lines.size(), threads * perThread);
    for (const QString &line : lines) {
        // Each message is the 60-character payload plus one digit at each end.
        QCOMPARE(line.size(), payload.size() + 2);
        QCOMPARE(line.front(), line.back());
    }
}

QTEST_GUILESS_MAIN(TestLog)
#include "test_log.moc"
