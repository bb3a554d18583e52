// The peakpace-publish program: key generation, the server tree it writes
// and the signatures of its indexes.
#include "update/components.h"
#include "update/indexsignature.h"
#include "update/indexxmlhandler.h"
#include "update/updatesettings.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Tidy::Update;

namespace {

// Creates any missing parent folders first, then truncates and writes; returns false if the file
// can't be opened or fewer bytes than data.size() were written.
bool writeAll(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty array, so a later parse or compare fails
    // instead of the test crashing.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the built publish program and waits up to 120000 ms (two minutes); -1 means a timeout or an
// abnormal exit, so it can't be confused with the tool's own exit codes 0, 1 and 2.
int publishTool(const QStringList &arguments, QByteArray *out = nullptr)
{
    QProcess process;
    process.start(QStringLiteral(PUBLISH_PATH), arguments);
    if (!process.waitForFinished(120000))
        return -1;
    if (out)
        *out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

class TestPublish : public QObject
{
    Q_OBJECT

private slots:
    void writesASignedTree();
    void refusesBadArguments_data();
    void refusesBadArguments();

private:
    // One temporary folder is shared by every slot of this object, so each test uses its own
    // subfolder names.
    QTemporaryDir m_dir;
};

void TestPublish::writesASignedTree()
{
    const QString install = m_dir.filePath(QStringLiteral("install"));
    QVERIFY(writeAll(install + QStringLiteral("/Resources/ui_de.qm"), "de"));
    QVERIFY(writeAll(install + QStringLiteral("/Resources/images/logo.png"), "png"));
    QVERIFY(writeAll(install + QStringLiteral("/PeakPacePC"), "program"));
    // A copy under updates/ must not appear in the binary index, which is checked below to hold
    // only "PeakPacePC".
    QVERIFY(writeAll(install + QStringLiteral("/updates/PeakPacePC"), "staged, left out"));
    // A relative symbolic link; the publish report must say it was skipped rather than followed.
    QVERIFY(QFile::link(QStringLiteral("PeakPacePC"), install + QStringLiteral("/link")));

    const QString key = m_dir.filePath(QStringLiteral("update.key"));
    QByteArray publicKey;
    // keygen prints the base64 public key on stdout; the private key file must not be readable by
    // group or others.
    QCOMPARE(publishTool({QStringLiteral("keygen"), key}, &publicKey), 0);
    QCOMPARE(QFile::permissions(key) & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
    QCOMPARE(publishTool({QStringLiteral("keygen"), key}), 1); // never overwritten

    const QString out = m_dir.filePath(QStringLiteral("out"));
    QByteArray report;
    QCOMPARE(publishTool({QStringLiteral("--url"), QStringLiteral("http://a.example/updates"),
                          QStringLiteral("--url"), QStringLiteral("http://b.example/updates"),
                          QStringLiteral("--key"), key, QStringLiteral("--version"),
                          QStringLiteral("v7"), install, out},
                         &report),
             0);
    QVERIFY2(report.contains("skipped symbolic link link"), report.constData());

    // The tool writes everything below ch/tidy/<version>, the same prefix that update.cfg records
    // as resPath and binPath.
    const QString product = out + QStringLiteral("/ch/tidy/v7");
    Settings settings;
    QVERIFY(parseSettings(readAll(product + QStringLiteral("/update.cfg")), settings));
    QCOMPARE(settings->urls, QStringList({"http://a.example/updates", "http://b.example/updates"}));
    QCOMPARE(settings->resPath, QStringLiteral("/ch/tidy/v7/res/"));
    QCOMPARE(settings->binPath, QStringLiteral("/ch/tidy/v7/bin/"));

    const QByteArray key32 = QByteArray::fromBase64(publicKey.trimmed());
    const struct {
        QString folder;
        QStringList paths;
    } parts[] = {{product + QStringLiteral("/res"), {"images/logo.png", "ui_de.qm"}},
                 {product + QStringLiteral("/bin/x64"), {"PeakPacePC"}}};
    for (const auto &part : parts) {
        const QByteArray index = readAll(part.folder + QStringLiteral("/index.xml"));
        QMap<QString, QString> files;
        QVERIFY(parseIndex(index, files));
        QCOMPARE(files.keys(), part.paths);
        for (const QString &path : part.paths)
            QVERIFY(QFileInfo(part.folder + QLatin1Char('/') + path + QStringLiteral(".av")).isFile());
        const QByteArray signature = readAll(part.folder + QStringLiteral("/index.xml.sig"));
        QVERIFY(verifyIndexSignature(index, signature, key32));
        // Appending a single space must break the signature, so the check covers the index's exact
        // bytes.
        QVERIFY(!verifyIndexSignature(index + ' ', signature, key32));
    }
    QMap<QString, QString> binaries;
    QVERIFY(parseIndex(readAll(product + QStringLiteral("/bin/x64/index.xml")), binaries));
    QCOMPARE(binaries.value(QStringLiteral("PeakPacePC")),
             Tidy::fileChecksum(install + QStringLiteral("/PeakPacePC")));
}

void TestPublish::refusesBadArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    // Status 2 is a usage error (missing --url, one folder, unknown option); status 1 is a failure
    // after the arguments were accepted.
    QTest::newRow("no url") << QStringList{"in", "out"} << 2;
    QTest::newRow("one folder") << QStringList{"--url", "http://a", "in"} << 2;
    QTest::newRow("unknown option") << QStringList{"--bogus", "x", "in", "out"} << 2;
    QTest::newRow("missing install folder")
        << QStringList{"--url", "http://a", "/nonexistent/install", "out"} << 1;
}

void TestPublish::refusesBadArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QCOMPARE(publishTool(arguments), status);
}

QTEST_GUILESS_MAIN(TestPublish)
#include "test_publish.moc"
