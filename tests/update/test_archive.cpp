// extractArchive on archives made with libarchive's writer: good ones,
// damaged ones and hostile ones.
#include "update/archive.h"
#include "update/publish/publish.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

using namespace Tidy::Update;
using Publish::ArchiveEntry;

// Registers the list type so that it can serve as a QTest data column in hostileEntries_data.
Q_DECLARE_METATYPE(QList<ArchiveEntry>)

namespace {

// Builds a plain file entry. The default mode 0644 has no execute bits, so only entries given a
// mode such as 0755 should come out executable.
ArchiveEntry fileEntry(const QByteArray &name, const QByteArray &data, int mode = 0644)
{
    ArchiveEntry entry;
    entry.name = name;
    entry.data = data;
    entry.mode = mode;
    return entry;
}

// Builds entries that are not plain files, such as folders, links, pipes and devices; target is
// used only by the link kinds.
ArchiveEntry specialEntry(ArchiveEntry::Kind kind, const QByteArray &name,
                          const QByteArray &target = QByteArray())
{
    ArchiveEntry entry;
    entry.kind = kind;
    entry.name = name;
    entry.linkTarget = target;
    return entry;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file gives an empty array, so comparisons with expected content
    // fail instead of aborting the test.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAll(const QString &path, const QByteArray &data)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// The text extractArchive throws, or "" when it succeeds.
QString extractionError(const QString &archive, const QString &folder,
                        qint64 limit = DefaultExtractLimit)
{
    // Only std::runtime_error is caught here; any other exception propagates and ends the test.
    try {
        extractArchive(archive, folder, limit);
    } catch (const std::runtime_error &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

QByteArray pattern(int size)
{
    // Bytes that are the same on every run, taken from the top byte of each step of a linear
    // congruential sequence with a fixed seed. Unlike a run of zeros, they have no long repeats
    // for compression to shrink away.
    QByteArray data(size, Qt::Uninitialized);
    quint32 x = 12345;
    for (char &c : data) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    return data;
}

} // namespace

// The tests share m_dir; each test, or each data row, uses its own names inside it, so leftovers
// from one row cannot affect another.
class TestArchive : public QObject
{
    Q_OBJECT

private slots:
    void errorTexts_data();
    void errorTexts();
    void extractsNestedFoldersAndReplaces();
    void damagedArchives_data();
    void damagedArchives();
    void hostileEntries_data();
    void hostileEntries();
    void neverWritesThroughExistingLinks();
    void stopsAtSizeLimit();

private:
    QTemporaryDir m_dir;
};

void TestArchive::errorTexts_data()
{
    // Each row pairs an archiver result code with the text archiveErrorText must give. The "data"
    // and "no archive" rows check that codes without a text of their own fall back to "Unknown
    // error".
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("text");
    QTest::newRow("memory") << 2 << "Archiver can not allocate memory";
    QTest::newRow("crc") << 3 << "Archiver got CRC error";
    QTest::newRow("unsupported") << 4 << "Archiver doesn't support this archive";
    QTest::newRow("read") << 8 << "Archiver can't read this archive";
    QTest::newRow("data") << 1 << "Unknown error";
    QTest::newRow("no archive") << 17 << "Unknown error";
}

void TestArchive::errorTexts()
{
    QFETCH(int, result);
    QFETCH(QString, text);
    QCOMPARE(archiveErrorText(result), text);
}

void TestArchive::extractsNestedFoldersAndReplaces()
{
    const QString archive = m_dir.filePath(QStringLiteral("nested.av"));
    const QByteArray big = pattern(300000);
    QString error;
    // The archive holds an empty nested folder, a file three folders deep, a 300000-byte file and
    // an executable script, so one extraction covers folder creation, large data and file modes.
    QVERIFY2(Publish::writeArchive(archive,
                                   {specialEntry(ArchiveEntry::Folder, "empty/inner"),
                                    fileEntry("a/b/c.txt", "deep"), fileEntry("top.bin", big),
                                    fileEntry("run", "#!/bin/sh\n", 0755)},
                                   &error),
             qPrintable(error));
    const QString out = m_dir.filePath(QStringLiteral("nested"));
    QVERIFY(QDir().mkpath(out));
    // top.bin already exists with other content, so the extraction has to replace it entirely with
    // the archived bytes.
    QVERIFY(writeAll(out + QStringLiteral("/top.bin"), "old and longer than nothing"));

    QCOMPARE(extractionError(archive, out), QString());
    QVERIFY(QFileInfo(out + QStringLiteral("/empty/inner")).isDir());
    QCOMPARE(readAll(out + QStringLiteral("/a/b/c.txt")), QByteArray("deep"));
    QCOMPARE(readAll(out + QStringLiteral("/top.bin")), big);
    // The 0755 entry must come out executable, and the default 0644 entry must not.
    QVERIFY(QFileInfo(out + QStringLiteral("/run")).isExecutable());
    QVERIFY(!QFileInfo(out + QStringLiteral("/a/b/c.txt")).isExecutable());
}

void TestArchive::damagedArchives_data()
{
    // Each row gives a compression method (empty means no archive is written), a kind of damage
    // and the error texts that are accepted. Several texts are allowed because the error reported
    // depends on where the damage falls.
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QStringList>("texts");
    // Stored data with a changed byte: libarchive reports the CRC mismatch
    // only as a warning.
    QTest::newRow("stored, byte changed") << "store" << "flip" << QStringList{"Archiver got CRC error"};
    QTest::newRow("lzma2, byte changed")
        << "lzma2" << "flip"
        << QStringList{"Archiver got CRC error", "Unknown error", "Archiver can't read this archive"};
    QTest::newRow("truncated") << "lzma2" << "truncate"
                               << QStringList{"Archiver can't read this archive", "Unknown error"};
    QTest::newRow("not 7z") << "" << "text" << QStringList{"Unknown error"};
    QTest::newRow("empty file") << "" << "empty" << QStringList{"Unknown error"};
    QTest::newRow("missing") << "" << "missing"
                             << QStringList{"Archiver unpacker can not open input file"};
}

void TestArchive::damagedArchives()
{
    QFETCH(QString, method);
    QFETCH(QString, damage);
    QFETCH(QStringList, texts);
    // The data tag is part of the name, so every row works on its own archive and output folder.
    const QString archive = m_dir.filePath(QStringLiteral("damaged-%1.av").arg(QTest::currentDataTag()));
    const QByteArray content = pattern(200000);
    // For the "text", "empty" and "missing" rows no archive is written, so the damage below starts
    // from nothing.
    if (!method.isEmpty()) {
        Publish::Compression compression;
        compression.method = method;
        QString error;
        QVERIFY2(Publish::writeArchive(archive, {fileEntry("file.bin", content)}, &error, compression),
                 qPrintable(error));
    }
    QByteArray bytes = readAll(archive);
    // XOR with 0x55 changes the byte at offset 100032, near the middle of the 200000-byte content
    // when it is stored without compression.
    if (damage == QLatin1String("flip")) {
        // Packed data start right after the 32-byte signature header.
        bytes[32 + 100000] = char(bytes[32 + 100000] ^ 0x55);
    } else if (damage == QLatin1String("truncate")) {
        // Keeps the first half and drops the rest: a 200101-byte file keeps 100051 bytes.
        bytes.chop(bytes.size() / 2);
    } else if (damage == QLatin1String("text")) {
        bytes = "<html><body>Not found</body></html>\n";
    } else if (damage == QLatin1String("empty")) {
        bytes.clear();
    }
    // For "missing", the file is deleted, so the extractor cannot open its input at all.
    if (damage != QLatin1String("missing"))
        QVERIFY(writeAll(archive, bytes));
    else
        QFile::remove(archive);

    const QString out = m_dir.filePath(QStringLiteral("out-%1").arg(QTest::currentDataTag()));
    const QString text = extractionError(archive, out);
    QVERIFY2(texts.contains(text), qPrintable(text));
    // Whatever error comes back, the extracted file must never equal the original. If no file was
    // extracted, readAll returns empty, which also differs from the content.
    QVERIFY(readAll(out + QStringLiteral("/file.bin")) != content);
}

void TestArchive::hostileEntries_data()
{
    // Each row is an archive that tries to write outside the output folder, or to create something
    // other than a plain file or folder.
    QTest::addColumn<QList<ArchiveEntry>>("entries");
    QTest::newRow("parent folder") << QList<ArchiveEntry>{fileEntry("../escaped.txt", "x")};
    QTest::newRow("inner parent folder")
        << QList<ArchiveEntry>{fileEntry("a/../../escaped.txt", "x")};
    QTest::newRow("absolute") << QList<ArchiveEntry>{fileEntry("/tmp/escaped.txt", "x")};
    QTest::newRow("backslash parent") << QList<ArchiveEntry>{fileEntry("..\\escaped.txt", "x")};
    QTest::newRow("drive") << QList<ArchiveEntry>{fileEntry("C:escaped.txt", "x")};
    QTest::newRow("symbolic link")
        << QList<ArchiveEntry>{specialEntry(ArchiveEntry::SymbolicLink, "link", "/etc/passwd")};
    QTest::newRow("link then file through it")
        << QList<ArchiveEntry>{specialEntry(ArchiveEntry::SymbolicLink, "dir", ".."),
                               fileEntry("dir/escaped.txt", "x")};
    QTest::newRow("hard link")
        << QList<ArchiveEntry>{fileEntry("a.txt", "x"),
                               specialEntry(ArchiveEntry::HardLink, "b.txt", "a.txt")};
    QTest::newRow("fifo") << QList<ArchiveEntry>{specialEntry(ArchiveEntry::Fifo, "pipe")};
    QTest::newRow("device")
        << QList<ArchiveEntry>{specialEntry(ArchiveEntry::CharacterDevice, "dev")};
}

void TestArchive::hostileEntries()
{
    QFETCH(QList<ArchiveEntry>, entries);
    // Spaces in the tag become underscores so that the tag can be used in folder names.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'));
    const QString base = m_dir.filePath(QStringLiteral("hostile-") + tag);
    const QString archive = base + QStringLiteral(".av");
    QString error;
    // If the writer refuses such an entry, there is no archive to test, so the row is skipped.
    if (!Publish::writeArchive(archive, entries, &error))
        QSKIP(qPrintable(QStringLiteral("libarchive cannot write this entry: ") + error));
    const QString out = base + QStringLiteral("/out");
    QVERIFY(QDir().mkpath(out));

    const QString text = extractionError(archive, out);
    if (text.isEmpty()) {
        // The writer may store such an entry as a plain file; then it must
        // land inside the output folder as one.
        QDirIterator it(out, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            QVERIFY2(info.isFile() || info.isDir(), qPrintable(info.filePath()));
            QVERIFY2(!info.isSymLink(), qPrintable(info.filePath()));
        }
    } else {
        // A rejected archive must fail with exactly this text, not with some other error.
        QCOMPARE(text, QStringLiteral("Archiver doesn't support this archive"));
    }
    // These are the places an escape would land. "../escaped.txt", "a/../../escaped.txt" and the
    // link "dir" pointing at ".." all lead from base/out to base; two levels up from out is m_dir;
    // the absolute entry targets /tmp.
    QVERIFY(!QFileInfo::exists(base + QStringLiteral("/escaped.txt")));
    QVERIFY(!QFileInfo::exists(m_dir.filePath(QStringLiteral("escaped.txt"))));
    QVERIFY(!QFileInfo::exists(QStringLiteral("/tmp/escaped.txt")));
}

void TestArchive::neverWritesThroughExistingLinks()
{
    const QString base = m_dir.filePath(QStringLiteral("links"));
    const QString out = base + QStringLiteral("/out");
    const QString outside = base + QStringLiteral("/outside");
    // The output folder is set up with a link named file.txt pointing at a file outside it, and a
    // link named sub pointing at a folder outside it.
    QVERIFY(QDir().mkpath(out));
    QVERIFY(QDir().mkpath(outside));
    QVERIFY(writeAll(outside + QStringLiteral("/victim.txt"), "keep"));
    // A link in the place of the output file, and a linked folder.
    QVERIFY(QFile::link(outside + QStringLiteral("/victim.txt"), out + QStringLiteral("/file.txt")));
    QVERIFY(QFile::link(outside, out + QStringLiteral("/sub")));

    const QString fileArchive = base + QStringLiteral("/file.av");
    QString error;
    QVERIFY(Publish::writeArchive(fileArchive, {fileEntry("file.txt", "new")}, &error));
    // Extracting file.txt must replace the link itself, not write through it: the output becomes a
    // plain file containing "new", and the victim file keeps "keep".
    QCOMPARE(extractionError(fileArchive, out), QString());
    QVERIFY(!QFileInfo(out + QStringLiteral("/file.txt")).isSymLink());
    QCOMPARE(readAll(out + QStringLiteral("/file.txt")), QByteArray("new"));
    QCOMPARE(readAll(outside + QStringLiteral("/victim.txt")), QByteArray("keep"));

    const QString folderArchive = base + QStringLiteral("/folder.av");
    QVERIFY(Publish::writeArchive(folderArchive, {fileEntry("sub/victim.txt", "new")}, &error));
    // An entry below a linked folder must make the extraction fail with this error, and the file
    // outside must stay unchanged.
    QCOMPARE(extractionError(folderArchive, out),
             QStringLiteral("Archiver unpacker can not output directory"));
    QCOMPARE(readAll(outside + QStringLiteral("/victim.txt")), QByteArray("keep"));
}

void TestArchive::stopsAtSizeLimit()
{
    // A small archive that unpacks to much more: the unpacked size counts.
    const QString archive = m_dir.filePath(QStringLiteral("bomb.av"));
    QString error;
    // Two 3 MiB files of zeros pack into an archive of under 100000 bytes, so the limit has to
    // count unpacked bytes, not archive bytes.
    QVERIFY(Publish::writeArchive(archive,
                                  {fileEntry("a.bin", QByteArray(3 << 20, '\0')),
                                   fileEntry("b.bin", QByteArray(3 << 20, '\0'))},
                                  &error));
    QVERIFY(QFileInfo(archive).size() < 100000);
    const QString out = m_dir.filePath(QStringLiteral("bomb"));
    // With a 4 MiB limit (4194304 bytes), a.bin fits with 1 MiB to spare, so extraction must stop
    // partway through b.bin, which therefore holds at most 1 MiB.
    QVERIFY(extractionError(archive, out, 4 << 20).startsWith(QLatin1String("Archiver stopped")));
    QVERIFY(QFileInfo(out + QStringLiteral("/b.bin")).size() <= (1 << 20));
    // With a 6 MiB limit, the 6291456 unpacked bytes just fit, so extracting into the same folder,
    // over the partial leftovers, now succeeds.
    QCOMPARE(extractionError(archive, out, 6 << 20), QString());
}

QTEST_GUILESS_MAIN(TestArchive)
#include "test_archive.moc"
