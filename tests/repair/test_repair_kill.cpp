// A repair killed with SIGKILL at any moment loses nothing: a child process
// repairs planted entries of a copied Wine prefix and is killed before its
// first problem, in the middle, and at several moments around the final
// save. Afterwards every registry file parses, each hive holds either all
// or none of its planted entries, and the backup restores every entry that
// is gone, bit for bit.
#include "repair/backupfiles.h"
#include "repair/restore.h"
#include "repairtest.h"

#include "app/branding.h"
#include "platform/wine/wine_prefix.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

#include <chrono>
#include <thread>

class TestRepairKill : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void killedAtAnyMoment_data();
    void killedAtAnyMoment();

private:
    QTemporaryDir m_base;
    QStringList m_machine; // planted entries of HKEY_LOCAL_MACHINE
    QStringList m_user;    // and of HKEY_CURRENT_USER
};

namespace {

constexpr int kKeys = 100;

enum Moment { AfterDelay, WhileWriting, AfterFirstRename };

quint64 inodeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? quint64(st.st_ino) : 0;
}

// Polls the prefix folder until the save reaches moment (or the child
// ends): a temporary ".new-" file exists, or one hive file has been
// replaced while another is still to come. Ends as well once both hive
// files are replaced: the moment has passed, and the checks still apply.
void waitForMoment(const QString &prefixDir, Moment moment, QProcess &child)
{
    QDir dir(prefixDir);
    const quint64 systemInode = inodeOf(prefixDir + QLatin1String("/system.reg"));
    const quint64 userInode = inodeOf(prefixDir + QLatin1String("/user.reg"));
    // state() changes only when QProcess looks at the child, which
    // waitForFinished does without waiting here.
    while (!child.waitForFinished(0) && child.state() != QProcess::NotRunning) {
        if (moment == WhileWriting
            && !dir.entryList({QStringLiteral("*.reg.new-*")}, QDir::Files).isEmpty())
            return;
        const bool systemNew = inodeOf(prefixDir + QLatin1String("/system.reg")) != systemInode;
        const bool userNew = inodeOf(prefixDir + QLatin1String("/user.reg")) != userInode;
        if (systemNew && userNew)
            return;
        if (moment == AfterFirstRename && systemNew != userNew)
            return;
        std::this_thread::yield();
    }
}
const QString kHives[] = {QStringLiteral("system.reg"), QStringLiteral("user.reg"),
                          QStringLiteral("userdef.reg")};

QStringList sortedDump(platform::Registry &registry, platform::RegHandle root)
{
    QStringList lines =
            RepairTest::dumpTree(registry, root, QStringLiteral("Software\\PeakPaceKill"));
    lines.sort();
    return lines;
}

bool copyHives(const QString &from, const QString &to)
{
    if (!QDir().mkpath(to))
        return false;
    for (const QString &hive : kHives) {
        if (!QFile::copy(from + QLatin1Char('/') + hive, to + QLatin1Char('/') + hive))
            return false;
    }
    return true;
}

bool setValue(platform::Registry &registry, platform::RegHandle key, const std::u16string &name,
              std::uint32_t type, const QByteArray &data)
{
    return registry.setValue(key, name, type, data.constData(), std::size_t(data.size())) == 0;
}

QByteArray utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), (text.size() + 1) * 2);
}

} // namespace

void TestRepairKill::initTestCase()
{
    const QString templateDir = qEnvironmentVariable("PP_TEST_WINEPREFIX");
    QVERIFY2(QFile::exists(templateDir + QLatin1String("/system.reg")),
             "no template Wine prefix (PP_TEST_WINEPREFIX)");
    QVERIFY(m_base.isValid());
    const QString prefixDir = m_base.filePath(QStringLiteral("prefix"));
    QVERIFY(copyHives(templateDir, prefixDir));

    std::string error;
    auto prefix = platform::WinePrefix::open(prefixDir.toStdString(), error);
    QVERIFY2(prefix, error.c_str());
    platform::Registry &registry = *prefix->registry();
    platform::ScopedKey userKey(registry);
    QCOMPARE(registry.createKey(platform::HKeyCurrentUser, u"Software\\PeakPaceKill",
                                platform::KeyAllAccess, userKey.out()),
             0);
    for (int i = 0; i < kKeys; ++i) {
        const QString path = QStringLiteral("Software\\PeakPaceKill\\Key%1").arg(i);
        platform::ScopedKey key(registry), sub(registry);
        QCOMPARE(registry.createKey(platform::HKeyLocalMachine, Tidy::toU16View(path),
                                    platform::KeyAllAccess, key.out()),
                 0);
        QVERIFY(setValue(registry, key.get(), u"", 1, utf16(QStringLiteral("default %1").arg(i))));
        QVERIFY(setValue(registry, key.get(), u"s \"q\" \\", 1,
                         utf16(QStringLiteral("C:\\Prögram \"%1\"\\x.exe").arg(i))));
        QByteArray dword(4, '\0');
        qToLittleEndian<quint32>(quint32(i * 0x01010101u), dword.data());
        QVERIFY(setValue(registry, key.get(), u"n", 4, dword));
        QVERIFY(setValue(registry, key.get(), u"b", 3, QByteArray(i % 7, char(0x80 + i))));
        QVERIFY(setValue(registry, key.get(), u"m", 7,
                         QByteArray(reinterpret_cast<const char *>(u"a\0\u00e9\0\0"), 10)));
        QCOMPARE(registry.createKey(key.get(), u"Sub", platform::KeyAllAccess, sub.out()), 0);
        QVERIFY(setValue(registry, sub.get(), u"x", 11, QByteArray(8, char(i))));
        QVERIFY(setValue(registry, userKey.get(),
                         QStringLiteral("Välue %1").arg(i).toStdU16String(), 2,
                         utf16(QStringLiteral("%SystemRoot%\\ü%1").arg(i))));
    }
    QVERIFY2(prefix->save(&error), error.c_str());
    m_machine = sortedDump(registry, platform::HKeyLocalMachine);
    m_user = sortedDump(registry, platform::HKeyCurrentUser);
    QCOMPARE(m_machine.size(), 1 + kKeys * 8);
    QCOMPARE(m_user.size(), 1 + kKeys);
}

void TestRepairKill::killedAtAnyMoment_data()
{
    QTest::addColumn<QString>("line"); // kill when this line arrives
    QTest::addColumn<int>("delayMs");  // after this delay; -1: never
    QTest::addColumn<int>("moment");   // or when the save reaches this moment
    const QString last = QStringLiteral("fixed %1").arg(2 * kKeys);
    QTest::newRow("at start") << "started" << 0 << int(AfterDelay);
    QTest::newRow("after the first problem") << "fixed 1" << 0 << int(AfterDelay);
    QTest::newRow("in the middle") << QStringLiteral("fixed %1").arg(kKeys) << 0 << int(AfterDelay);
    for (const int delay : {0, 5, 10, 15, 20, 40, 160})
        QTest::addRow("after the last problem + %d ms", delay) << last << delay << int(AfterDelay);
    QTest::newRow("while a new hive file is written") << last << 0 << int(WhileWriting);
    QTest::newRow("after the first hive file is replaced") << last << 0 << int(AfterFirstRename);
    QTest::newRow("not killed") << "done" << -1 << int(AfterDelay);
}

void TestRepairKill::killedAtAnyMoment()
{
    QFETCH(QString, line);
    QFETCH(int, delayMs);
    QFETCH(int, moment);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString prefixDir = dir.filePath(QStringLiteral("prefix"));
    const QString dataDir = dir.filePath(QStringLiteral("data"));
    QVERIFY(copyHives(m_base.filePath(QStringLiteral("prefix")), prefixDir));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEAKPACE_DATA_DIR"), dataDir);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(KILL_HELPER), {prefixDir, QString::number(kKeys)});
    QVERIFY(child.waitForStarted());
    QStringList seen;
    bool reached = false;
    while (!reached) {
        if (!child.canReadLine() && !child.waitForReadyRead(120000))
            break;
        while (child.canReadLine()) {
            const QString got = QString::fromUtf8(child.readLine()).trimmed();
            seen << got;
            if (got == line) {
                reached = true;
                break;
            }
        }
    }
    QVERIFY2(reached, qPrintable(seen.join(QLatin1Char('|'))));
    if (moment != AfterDelay) {
        waitForMoment(prefixDir, Moment(moment), child);
        child.kill();
    } else if (delayMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
        child.kill();
    }
    // The child may have ended (and been reaped) while the test waited.
    QVERIFY(child.state() == QProcess::NotRunning || child.waitForFinished(120000));
    QVERIFY(!seen.join('\n').contains(QStringLiteral("not saved")));

    // Every file parses; each hive holds all or none of its entries.
    std::string error;
    auto prefix = platform::WinePrefix::open(prefixDir.toStdString(), error);
    QVERIFY2(prefix, error.c_str());
    const QStringList machine = sortedDump(*prefix->registry(), platform::HKeyLocalMachine);
    const QStringList user = sortedDump(*prefix->registry(), platform::HKeyCurrentUser);
    const QStringList emptied{QStringLiteral("Software\\PeakPaceKill")};
    QVERIFY2(machine == m_machine || machine == emptied,
             qPrintable(QString::number(machine.size())));
    QVERIFY2(user == m_user || user == emptied, qPrintable(QString::number(user.size())));
    if (delayMs < 0) {
        // A run that is not killed repairs everything and saves it.
        QCOMPARE(machine, emptied);
        QCOMPARE(user, emptied);
    }
    const bool changed = machine != m_machine || user != m_user;

    // The backup brings back whatever is gone.
    const QStringList backups =
            QDir(dataDir + QLatin1String("/Backups")).entryList({QStringLiteral("*.reg")});
    QVERIFY(backups.size() <= 1);
    if (backups.isEmpty()) {
        QVERIFY(!changed);
        return;
    }
    platform::setCurrentTarget(prefix);
    QString message;
    QVERIFY2(Tidy::importBackup(dataDir + QLatin1String("/Backups/") + backups.first(), &message),
             qPrintable(message));
    platform::setCurrentTarget(nullptr);
    prefix.reset();

    auto restored = platform::WinePrefix::open(prefixDir.toStdString(), error);
    QVERIFY2(restored, error.c_str());
    QCOMPARE(sortedDump(*restored->registry(), platform::HKeyLocalMachine), m_machine);
    QCOMPARE(sortedDump(*restored->registry(), platform::HKeyCurrentUser), m_user);
}

QTEST_GUILESS_MAIN(TestRepairKill)
#include "test_repair_kill.moc"
