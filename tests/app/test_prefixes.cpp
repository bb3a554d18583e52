// Finding the user's Wine prefixes in the folders Wine, winetricks, Steam,
// Lutris and Bottles lay them out in; one of them a real wineboot prefix.
#include "app/prefixes.h"
#include "support/wineprefix.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <sys/stat.h>

using CH::WinePrefixInfo;

namespace {

// Missing parent folders are created first. The result is true only if the file opened and every
// byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A folder that looks like a prefix to the search: its registry files.
bool makePrefix(const QString &dir, int systemBytes = 100)
{
    // Sizes are systemBytes, 20 and 3, so a prefix reports systemBytes + 23 registry bytes. For
    // example, 1000 gives the 1023 checked for the custom prefix.
    return writeFile(dir + "/system.reg", QByteArray(systemBytes, 's'))
        && writeFile(dir + "/user.reg", QByteArray(20, 'u'))
        && writeFile(dir + "/userdef.reg", QByteArray(3, 'd'));
}

// Every path below root with its type, size and modification time.
QStringList snapshot(const QString &root)
{
    // Hidden and system entries are included so that .wine, .steam and the FIFO are part of the
    // comparison.
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Each line holds the path, its kind (link before dir, so a linked folder reads as
        // "link"), its size (0 for folders) and its modification time in ms. A search that wrote,
        // deleted or even touched a file changes a line.
        lines << QStringLiteral("%1 %2 %3 %4")
                     .arg(info.filePath())
                     .arg(info.isSymLink() ? QStringLiteral("link") : info.isDir() ? "dir" : "file")
                     .arg(info.isDir() ? 0 : info.size())
                     .arg(info.lastModified().toMSecsSinceEpoch());
    }
    // Sorting makes the list independent of the order in which the iterator walks the tree.
    lines.sort();
    return lines;
}

QString wineserver()
{
    const QString onPath = QStandardPaths::findExecutable(QStringLiteral("wineserver"));
    // When wineserver is not on PATH, a fixed system path is used instead.
    return onPath.isEmpty() ? QStringLiteral("/usr/lib/wine/wineserver64") : onPath;
}

} // namespace

class TestPrefixes : public QObject
{
    Q_OBJECT

private slots:
    void steamLibraryFolders_data();
    void steamLibraryFolders();
    void findsEveryLayoutOnceAndChangesNothing();
    void realPrefixReportsWineAndLatestScan();
};

void TestPrefixes::steamLibraryFolders_data()
{
    QTest::addColumn<QByteArray>("vdf");
    QTest::addColumn<QStringList>("folders");

    // Current format: each library is a numbered block whose "path" key holds the folder. The
    // nested "apps" block and the empty label do not add entries.
    QTest::newRow("current format")
        << QByteArray("\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/u/.local/share/Steam\"\n"
                      "\t\t\"label\"\t\t\"\"\n\t\t\"apps\"\n\t\t{\n\t\t\t\"228980\"\t\t\"0\"\n\t\t}\n\t}\n"
                      "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/SteamLibrary\"\n\t}\n}\n")
        << QStringList{"/home/u/.local/share/Steam", "/mnt/games/SteamLibrary"};
    // Old format: a numbered key holds the path directly, while named keys such as
    // TimeNextStatsReport are skipped. The comment line is ignored, and the escaped quotes come
    // back as plain quote characters.
    QTest::newRow("old format, comments, escapes")
        << QByteArray("// written by Steam\n\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1\"\n"
                      "\t\"ContentStatsID\"\t\"-42\"\n\t\"1\"\t\"/mnt/my \\\"games\\\"\"\n}\n")
        << QStringList{"/mnt/my \"games\""};
    // "path" counts only inside a numbered entry. Neither the top-level one nor the one inside
    // contentstatsid gives a folder.
    QTest::newRow("a path value at the wrong depth is no library")
        << QByteArray("\"libraryfolders\" { \"path\" \"/wrong\" \"contentstatsid\" { \"path\" \"/no\" } }")
        << QStringList{};
    // The string for "/b" is never closed, yet "/a", which was completed before it, is still
    // returned.
    QTest::newRow("cut off inside a string keeps what came before")
        << QByteArray("\"libraryfolders\" { \"0\" { \"path\" \"/a\" } \"1\" { \"path\" \"/b")
        << QStringList{"/a"};
    // A stray closing brace before the root makes the whole input yield nothing.
    QTest::newRow("unbalanced braces") << QByteArray("} \"libraryfolders\" { \"1\" \"/x\" }")
                                       << QStringList{};
    QTest::newRow("empty") << QByteArray() << QStringList{};
}

void TestPrefixes::steamLibraryFolders()
{
    QFETCH(QByteArray, vdf);
    QFETCH(QStringList, folders);
    // Folders are compared as an ordered list, so they must come back in file order.
    QCOMPARE(CH::steamLibraryFolders(vdf), folders);
}

void TestPrefixes::findsEveryLayoutOnceAndChangesNothing()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString home = root.path() + "/home";
    const QString elsewhere = root.path() + "/mnt";

    // Passed as the second search argument, this prefix plays the WINEPREFIX role. Its 1000-byte
    // system.reg sets its size apart from the others.
    QVERIFY(makePrefix(root.path() + "/custom", 1000)); // WINEPREFIX
    QVERIFY(makePrefix(home + "/.wine"));
    // zeta is created before alpha but listed after it, so winetricks prefixes are ordered by
    // name, not by creation.
    QVERIFY(makePrefix(home + "/.local/share/wineprefixes/zeta"));
    QVERIFY(makePrefix(home + "/.local/share/wineprefixes/alpha"));
    // A folder without registry files is not a prefix and must not appear.
    QVERIFY(QDir().mkpath(home + "/.local/share/wineprefixes/empty"));
    // Steam: the root and its usual link, a second library listed in the
    // root's libraryfolders.vdf, a compatdata entry without a prefix yet.
    const QString steam = home + "/.local/share/Steam";
    QVERIFY(makePrefix(steam + "/steamapps/compatdata/1245620/pfx"));
    // Compatdata entry 7 has a pfx folder but no registry files, so it is skipped like the empty
    // winetricks folder.
    QVERIFY(QDir().mkpath(steam + "/steamapps/compatdata/7/pfx"));
    QVERIFY(QDir().mkpath(home + "/.steam"));
    // ~/.steam/steam links to the Steam root. The expected list holds 1245620 once, so both routes
    // to the same prefix collapse into one entry.
    QVERIFY(QFile::link(steam, home + "/.steam/steam"));
    // This library lies outside home and is reachable only through the libraryfolders.vdf written
    // below.
    QVERIFY(makePrefix(elsewhere + "/SteamLibrary/steamapps/compatdata/220/pfx"));
    QVERIFY(writeFile(steam + "/steamapps/libraryfolders.vdf",
                      "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"" + steam.toUtf8()
                          + "\"\n\t}\n\t\"1\"\n\t{\n\t\t\"path\"\t\t\"" + elsewhere.toUtf8()
                          + "/SteamLibrary\"\n\t}\n}\n"));
    // A prefix directly under ~/Games is reported with source "lutris" and its folder name as
    // label.
    QVERIFY(makePrefix(home + "/Games/overwatch"));
    QVERIFY(makePrefix(home + "/.local/share/bottles/bottles/Office"));
    // Bottles are found both in the native data folder and in the sandboxed app data folder.
    QVERIFY(makePrefix(home + "/.var/app/com.usebottles.bottles/data/bottles/bottles/Games"));
    // Not prefixes: system.reg as a folder and as a FIFO (never opened).
    QVERIFY(QDir().mkpath(home + "/Games/folder/system.reg"));
    QVERIFY(QDir().mkpath(home + "/Games/fifo"));
    // mkfifo returns 0 on success. Opening a FIFO that has no writer would block, so the search
    // must not open this entry.
    QCOMPARE(::mkfifo(QFile::encodeName(home + "/Games/fifo/system.reg").constData(), 0600), 0);
    // A link to a prefix already listed is listed once.
    QVERIFY(QFile::link(home + "/.wine", home + "/Games/wine-link"));

    const QStringList before = snapshot(root.path());
    const QList<WinePrefixInfo> found =
        CH::findWinePrefixes({home, root.path() + "/custom"});
    // The tree must be identical before and after the search: same entries, sizes and times.
    QCOMPARE(snapshot(root.path()), before);

    // The temporary root is replaced by "R" so the expected rows do not depend on where
    // QTemporaryDir was created.
    QStringList rows;
    for (const WinePrefixInfo &prefix : found)
        rows << prefix.source + "|" + prefix.label + "|"
                + QString(prefix.path).replace(root.path(), "R");
    // Sources come in a fixed order (WINEPREFIX, default, winetricks, Steam, lutris, bottles) and,
    // within Steam, in library order.
    const QStringList expected = {
        "WINEPREFIX||R/custom",
        "default||R/home/.wine",
        "winetricks|alpha|R/home/.local/share/wineprefixes/alpha",
        "winetricks|zeta|R/home/.local/share/wineprefixes/zeta",
        "steam|1245620|R/home/.local/share/Steam/steamapps/compatdata/1245620/pfx",
        "steam|220|R/mnt/SteamLibrary/steamapps/compatdata/220/pfx",
        "lutris|overwatch|R/home/Games/overwatch",
        "bottles|Office|R/home/.local/share/bottles/bottles/Office",
        "bottles|Games|R/home/.var/app/com.usebottles.bottles/data/bottles/bottles/Games",
    };
    QCOMPARE(rows, expected);

    const WinePrefixInfo &custom = found.first();
    // 1000 + 20 + 3 = 1023: the sum of the three registry files written by makePrefix.
    QCOMPARE(custom.registryBytes, qint64(1000 + 20 + 3));
    QCOMPARE(custom.owner, QFileInfo(root.path()).owner());
    QVERIFY(!custom.wineRunning);
    // No settings file exists in this prefix, so no latest scan is reported.
    QVERIFY(!custom.latestScan.isValid());

    // No home folder: only WINEPREFIX is looked at.
    QCOMPARE(CH::findWinePrefixes({QString(), root.path() + "/custom"}).size(), 1);
}

void TestPrefixes::realPrefixReportsWineAndLatestScan()
{
    // WinePrefixCopy provides a real wineboot-made prefix plus a scratch folder for building a
    // home around it.
    TestSupport::WinePrefixCopy copy;
    QVERIFY2(copy.isValid(), qPrintable(copy.error()));
    // A Proton prefix: Steam keeps the Wine prefix in compatdata/<id>/pfx.
    const QString home = copy.scratchDir() + "/home";
    const QString pfx = home + "/.local/share/Steam/steamapps/compatdata/440/pfx";
    QVERIFY(QDir().mkpath(QFileInfo(pfx).absolutePath()));
    // Renaming the copy into compatdata/440/pfx makes it the only prefix under this home.
    QVERIFY(QDir().rename(copy.dir(), pfx));

    // The latest scan as the program's settings store records it.
    const QString data = pfx + "/drive_c/ProgramData/PeakPacePC";
    const QDateTime scanned(QDate(2026, 11, 30), QTime(14, 5, 9));
    {
        // The inner block ends the QSettings object, which writes the file before the search reads
        // it.
        QSettings settings(data + "/clear-harbor/PeakPace PC.conf", QSettings::IniFormat);
        settings.setValue("latestScanDateTime", scanned);
    }

    QList<WinePrefixInfo> found = CH::findWinePrefixes({home, QString()});
    QCOMPARE(found.size(), 1);
    // The path is reported in canonical form, with links resolved.
    QCOMPARE(found.first().path, QFileInfo(pfx).canonicalFilePath());
    QCOMPARE(found.first().latestScan, scanned);
    QVERIFY(!found.first().wineRunning);
    // A real prefix's registry files run well over a megabyte, unlike the few bytes of the fake
    // ones.
    QVERIFY(found.first().registryBytes > 1000000);

    // Wine's own server on the prefix.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("WINEPREFIX", pfx);
    env.insert("WINEDEBUG", "-all");
    QProcess server;
    server.setProcessEnvironment(env);
    // wineserver -p keeps running on this prefix. The loop below polls for up to 20 s at 100 ms
    // steps until the search reports Wine running, or time runs out.
    server.start(wineserver(), {"-p"});
    QVERIFY(server.waitForStarted());
    QElapsedTimer waited;
    waited.start();
    do {
        found = CH::findWinePrefixes({home, QString()});
        if (found.value(0).wineRunning)
            break;
        QThread::msleep(100);
    } while (waited.elapsed() < 20000);
    QProcess stop;
    stop.setProcessEnvironment(env);
    // wineserver -k stops the server before the check, so a failing QVERIFY, which returns at
    // once, cannot leave the server running.
    stop.start(wineserver(), {"-k"});
    stop.waitForFinished(20000);
    server.waitForFinished(20000);
    QVERIFY(found.value(0).wineRunning);

    // A branding name that is not a plain name is not followed.
    {
        QSettings brand(data + "/TidySolution/Brand.conf", QSettings::IniFormat);
        // Brand.conf in the prefix supplies the company folder used to find the settings. A value
        // that climbs out with ".." is refused, so no scan time is read.
        brand.setValue("Company", "../../../elsewhere");
    }
    QVERIFY(!CH::findWinePrefixes({home, QString()}).value(0).latestScan.isValid());
}

QTEST_GUILESS_MAIN(TestPrefixes)
#include "test_prefixes.moc"
