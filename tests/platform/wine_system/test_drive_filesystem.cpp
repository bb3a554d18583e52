// DriveFileSystem over a fixture tree: drives C: and D: mapped to temporary
// folders holding mixed-case names, a file beside a folder of nearly the
// same name, host names no Windows path can reach.
#include "filesystem_conformance.h"

#include "platform/strings.h"
#include "platform/wine/drive_filesystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <sstream>
#include <thread>
#include <unistd.h>

using platform::DirEntry;
using platform::DriveFileSystem;

namespace {

// Converters between QString and the std::u16string paths that DriveFileSystem takes and returns.
std::u16string u16(const QString &text) { return text.toStdU16String(); }
QString q(const std::u16string &text) { return QString::fromStdU16String(text); }

// Parent folders are created first, and mkpath's result is ignored, so a failure there shows only
// as the open failing. Opening with WriteOnly creates the file.
bool touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// Creates a file through POSIX open with the exact bytes given. This allows host names QString
// conversion could alter, and it serves as the conformance callback for files made behind the file
// system's back.
bool touchHost(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

// Every slot starts from a freshly built fixture and a new DriveFileSystem, because init runs
// before each one.
class TestDriveFileSystem : public QObject {
    Q_OBJECT

private:
    // The temporary folder stays the same for the whole run; init empties it between tests. m_c
    // and m_d are the host folders mapped to C: and D:.
    QTemporaryDir m_dir;
    QString m_c, m_d;
    // Recreated in makeFixture, so no cached listing survives from one test to the next.
    std::unique_ptr<DriveFileSystem> m_fs;

    // Builds a host path below the C: folder from a slash-separated relative path.
    QString c(const QString &relative) const { return m_c + QLatin1Char('/') + relative; }
    void makeFixture();

private slots:
    void init();
    void resolve_data();
    void resolve();
    void findPrefix_data();
    void findPrefix();
    void listSortsAndHidesUnreachableNames();
    void caseDuplicatesOnHostPreferExactName();
    void renameAndReplace();
    void makePath();
    void cacheListsEachFolderOnce();
    void cacheFollowsOwnChanges();
    void othersChangesNeedInvalidate();
    void concurrentQuestionsAndRenames();
    void pathsBothWays_data();
    void pathsBothWays();
    void currentDirectory();
    void prefixDrivesFromDosdevices();
    void overlayShowsHostFolderReadOnly();
    void conformance();
};

void TestDriveFileSystem::makeFixture()
{
    m_c = m_dir.path() + QStringLiteral("/c");
    m_d = m_dir.path() + QStringLiteral("/d");
    // The names are chosen as traps: Item beside Items, two folders whose aliases share a PROGRA
    // prefix, a name plus a longer name with the same stem, and mixed case throughout.
    const char *const files[] = {
        "c/Windows/System32/Kernel32.DLL",
        "c/Windows/System32/shell32.dll",
        "c/Windows/win.ini",
        "c/Program Files/App/App.exe",
        "c/Program Files/App/App.exe.config",
        "c/Program Files (x86)/Old/old.exe",
        "c/Data/Report.TXT",
        "c/Data/report.txt.bak",
        "c/Item",
        "c/Items/inner.txt",
        "d/Shared/x.dll",
    };
    for (const char *file : files)
        QVERIFY(touch(m_dir.path() + QLatin1Char('/') + QLatin1String(file)));
    // Made separately, because touch only creates files.
    QVERIFY(QDir().mkpath(c(QStringLiteral("Empty"))));

    DriveFileSystem::DriveMap drives;
    // Drive indexes count from A: as 0, so 2 is C: and 3 is D:, the same numbering prefixDrives
    // and logicalDrives use below.
    drives[2] = m_c.toStdString();
    drives[3] = m_d.toStdString();
    m_fs = std::make_unique<DriveFileSystem>(drives);
}

void TestDriveFileSystem::init()
{
    QVERIFY(m_dir.isValid());
    // Wiping and recreating the folder discards whatever the previous test created, renamed or
    // left behind.
    QDir(m_dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(m_dir.path()));
    makeFixture();
}

void TestDriveFileSystem::resolve_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("isDirectory");
    QTest::addColumn<QString>("host"); // relative to the fixture root; empty = not found

    // Each row is a Windows path, whether it exists, whether it is a folder, and the host path it
    // must map to.
    auto row = [](const char *name, const char16_t *path, bool exists, bool dir, const char *host) {
        QTest::newRow(name) << QString::fromUtf16(path) << exists << dir << QString::fromLatin1(host);
    };
    row("exact", u"C:\\Windows\\System32\\Kernel32.DLL", true, false, "c/Windows/System32/Kernel32.DLL");
    row("upper", u"C:\\WINDOWS\\SYSTEM32\\KERNEL32.DLL", true, false, "c/Windows/System32/Kernel32.DLL");
    row("lower drive", u"c:\\windows\\system32\\kernel32.dll", true, false, "c/Windows/System32/Kernel32.DLL");
    row("folder", u"C:\\windows\\system32", true, true, "c/Windows/System32");
    row("drive root", u"C:\\", true, true, "c");
    row("drive alone", u"d:", true, true, "d");
    row("second drive", u"D:\\SHARED\\X.DLL", true, false, "d/Shared/x.dll");
    row("spaces", u"C:\\PROGRAM FILES\\app\\app.exe", true, false, "c/Program Files/App/App.exe");
    // Command-line arguments are not split off: the whole string must name an entry.
    row("arguments are no name", u"C:\\Program Files\\App\\App.exe /S", false, false, "");
    row("prefix of a name", u"C:\\Program Files\\App\\App", false, false, "");
    row("file beside folder", u"C:\\Item", true, false, "c/Item");
    row("folder beside file", u"C:\\Items", true, true, "c/Items");
    // A trailing backslash demands a folder, so it fails on the file Item but succeeds on the
    // folder Items.
    row("file with backslash", u"C:\\Item\\", false, false, "");
    row("folder with backslash", u"C:\\Items\\", true, true, "c/Items");
    row("below a file", u"C:\\Item\\inner.txt", false, false, "");
    row("forward slashes", u"C:/Windows/win.ini", true, false, "c/Windows/win.ini");
    row("mixed separators", u"C:\\Windows//System32\\\\shell32.dll", true, false, "c/Windows/System32/shell32.dll");
    row("dot segments", u"C:\\Windows\\.\\System32\\..\\win.ini", true, false, "c/Windows/win.ini");
    // ".." at a drive root stays at the root instead of failing.
    row("dot-dot above root", u"C:\\..\\..\\Windows", true, true, "c/Windows");
    // ".." is applied to the text before any lookup, so it succeeds even after a file name.
    row("dot-dot after file", u"C:\\Windows\\win.ini\\..", true, true, "c/Windows");
    // Trailing dots and spaces are dropped from the last component, but an inner component loses
    // at most one trailing dot, as rows 384 to 387 show.
    row("trailing dots and spaces", u"C:\\Windows\\win.ini. .", true, false, "c/Windows/win.ini");
    row("inner single dot", u"C:\\Windows.\\win.ini", true, false, "c/Windows/win.ini");
    row("inner two dots", u"C:\\Windows..\\win.ini", false, false, "");
    row("inner trailing space", u"C:\\Windows \\win.ini", false, false, "");
    row("inner dots only", u"C:\\Windows\\...\\win.ini", false, false, "");
    row("literal prefix", u"\\\\?\\C:\\windows\\WIN.INI", true, false, "c/Windows/win.ini");
    row("literal no dots", u"\\\\?\\C:\\Windows\\.\\win.ini", false, false, "");
    row("nt prefix", u"\\??\\C:\\Windows", true, true, "c/Windows");
    // Wildcards, stream colons and characters illegal in Windows names never match an entry.
    row("wildcard", u"C:\\Windows\\*", false, false, "");
    row("question mark", u"C:\\Windows\\win.in?", false, false, "");
    row("stream", u"C:\\Windows\\win.ini:stream", false, false, "");
    row("quote", u"C:\\Windows\\win.ini\"", false, false, "");
    row("pipe", u"C:\\Windows\\win.ini|", false, false, "");
    row("unmapped drive", u"Q:\\Windows", false, false, "");
    row("unc", u"\\\\server\\share\\x.dll", false, false, "");
    // Rooted and relative paths need a current directory, and none is set here; currentDirectory
    // covers them.
    row("rooted without cwd", u"\\Windows\\win.ini", false, false, "");
    row("relative without cwd", u"Windows\\win.ini", false, false, "");
    row("empty", u"", false, false, "");
    // An 8.3 alias; ~1 and ~2 pick the first and second long names sharing the alias stem.
    row("alias", u"C:\\PROGRA~1\\App\\App.exe", true, false, "c/Program Files/App/App.exe");
    row("wine alias", u"C:\\PROG~FBU\\App\\App.exe", true, false, "c/Program Files/App/App.exe");
    row("alias tries each long name", u"C:\\PROGRA~2\\Old\\old.exe", true, false, "c/Program Files (x86)/Old/old.exe");
    // App.exe.config gives base APPEXE (dots removed, first six characters), extension CON (first
    // three of the last extension) and number 1.
    row("alias of extension", u"C:\\Program Files\\App\\APPEXE~1.CON", true, false, "c/Program Files/App/App.exe.config");
    // Data already fits 8.3 form, so no alias DATA~1 exists for it.
    row("no alias for a short name", u"C:\\DATA~1\\Report.TXT", false, false, "");
    row("alias without match", u"C:\\ZORK~1", false, false, "");
}

void TestDriveFileSystem::resolve()
{
    QFETCH(QString, path);
    QFETCH(bool, exists);
    QFETCH(bool, isDirectory);
    QFETCH(QString, host);
    QCOMPARE(m_fs->exists(u16(path)), exists);
    QCOMPARE(m_fs->isDirectory(u16(path)), isDirectory);
    // An empty host column marks a row where nothing resolves, so only the first two checks apply.
    if (!host.isEmpty())
        QCOMPARE(QString::fromStdString(m_fs->hostPath(u16(path))), m_dir.path() + QLatin1Char('/') + host);
}

void TestDriveFileSystem::findPrefix_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("found"); // empty = nothing

    auto row = [](const char *name, const char16_t *folder, const char16_t *prefix, const char16_t *found) {
        QTest::newRow(name) << QString::fromUtf16(folder) << QString::fromUtf16(prefix) << QString::fromUtf16(found);
    };
    row("case-insensitive", u"C:\\WINDOWS\\SYSTEM32", u"KERNEL", u"Kernel32.DLL");
    row("whole name", u"C:\\Windows\\System32", u"shell32.dll", u"shell32.dll");
    // The comma suffix stays part of the prefix, so nothing matches.
    row("resource suffix", u"C:\\Windows\\System32", u"shell32.dll,-3", u"");
    // With several matches, the first in sorted order wins: App.exe comes before App.exe.config.
    row("first in sorted order", u"C:\\Program Files\\App", u"APP.EXE", u"App.exe");
    // Unlike path resolution, a trailing dot in the prefix is kept, so only the longer name
    // matches.
    row("longer name", u"C:\\Program Files\\App", u"APP.EXE.", u"App.exe.config");
    row("folders too", u"C:\\", u"prog", u"Program Files");
    row("folder with backslash", u"C:\\Data\\", u"rep", u"Report.TXT");
    // ? matches one character, and the kept trailing dot rules out Report.TXT, leaving
    // report.txt.bak.
    row("wildcard", u"C:\\Data", u"r?port.txt.", u"report.txt.bak");
    row("none", u"C:\\Data", u"zz", u"");
    row("missing folder", u"C:\\Nowhere", u"a", u"");
    row("file as folder", u"C:\\Item", u"a", u"");
    // A separator does not descend into a subfolder; the whole search simply fails.
    row("separator in prefix", u"C:\\", u"Data\\Rep", u"");
}

void TestDriveFileSystem::findPrefix()
{
    QFETCH(QString, folder);
    QFETCH(QString, prefix);
    QFETCH(QString, found);
    std::u16string name;
    // The returned bool must match whether a name is expected; name is read only after success.
    QCOMPARE(m_fs->findPrefix(u16(folder), u16(prefix), &name), !found.isEmpty());
    if (!found.isEmpty())
        QCOMPARE(q(name), found);
}

void TestDriveFileSystem::listSortsAndHidesUnreachableNames()
{
    const std::string odd = c(QStringLiteral("Odd")).toStdString();
    QVERIFY(QDir().mkpath(QString::fromStdString(odd)));
    // Each name except the two .txt files with plain or multibyte names is one no Windows path can
    // reach, so it is expected to be hidden.
    for (const char *name : {"zeta.txt", "Alpha.txt", "bad\xff.txt", "a:b.txt", "trail.", "space ",
                             "back\\slash", "ok\xc3\xa9.txt", "star*"})
        QVERIFY(touchHost(odd + "/" + name));
    QVERIFY(QDir().mkpath(QString::fromStdString(odd + "/Sub")));
    // A dangling link is expected to be hidden, while a link to a folder is listed as a folder.
    QVERIFY(::symlink("nowhere", (odd + "/dangling").c_str()) == 0);
    QVERIFY(::symlink("../Data", (odd + "/LinkDir").c_str()) == 0);

    std::vector<DirEntry> entries;
    QVERIFY(m_fs->list(u"C:\\Odd", entries));
    QStringList names;
    for (const auto &e : entries)
        names << q(e.name) + (e.isDirectory ? QStringLiteral("\\") : QString());
    // The expected order is case-insensitive: ALPHA, LINKDIR, OK, SUB, ZETA.
    QCOMPARE(names, (QStringList{QStringLiteral("Alpha.txt"), QStringLiteral("LinkDir\\"),
                                 QString::fromUtf8("ok\xc3\xa9.txt"), QStringLiteral("Sub\\"),
                                 QStringLiteral("zeta.txt")}));
    // Resolution follows the symbolic link into C:\Data.
    QVERIFY(m_fs->exists(u"C:\\Odd\\linkdir\\REPORT.TXT"));
    // Case folding reaches beyond ASCII: the uppercase spelling finds the lowercase host name.
    QVERIFY(m_fs->exists(u"C:\\Odd\\OK\u00c9.TXT"));
    QVERIFY(!m_fs->exists(u"C:\\Odd\\trail."));
    QVERIFY(!m_fs->exists(u"C:\\Odd\\dangling"));
    // Spelling the unreadable byte as the replacement character must not reach that file.
    QVERIFY(!m_fs->exists(u"C:\\Odd\\bad\ufffd.txt"));
    QVERIFY(!m_fs->findPrefix(u"C:\\Odd", u"bad"));
    // Listing a file instead of a folder fails.
    QVERIFY(!m_fs->list(u"C:\\Odd\\zeta.txt", entries));
    // Qt cannot name this one to delete it with the fixture.
    QCOMPARE(::unlink((odd + "/bad\xff.txt").c_str()), 0);
}

void TestDriveFileSystem::caseDuplicatesOnHostPreferExactName()
{
    QVERIFY(touch(c(QStringLiteral("Mixed/foo.txt"))));
    QVERIFY(touch(c(QStringLiteral("Mixed/FOO.txt"))));
    // When the host holds names differing only in case, the exact spelling wins.
    QCOMPARE(QString::fromStdString(m_fs->hostPath(u"C:\\Mixed\\FOO.txt")), c(QStringLiteral("Mixed/FOO.txt")));
    QCOMPARE(QString::fromStdString(m_fs->hostPath(u"C:\\Mixed\\foo.txt")), c(QStringLiteral("Mixed/foo.txt")));
    // Neither spelling: one of them, the same one every time.
    const std::string any = m_fs->hostPath(u"C:\\MIXED\\Foo.TXT");
    QVERIFY(any == c(QStringLiteral("Mixed/foo.txt")).toStdString() || any == c(QStringLiteral("Mixed/FOO.txt")).toStdString());
    // A different non-exact spelling must land on the same host name as before.
    QCOMPARE(m_fs->hostPath(u"C:\\mixed\\fOO.txt"), any);
}

void TestDriveFileSystem::renameAndReplace()
{
    // New name.
    QVERIFY(m_fs->rename(u"C:\\Data\\Report.TXT", u"C:\\DATA\\Summary.txt", false));
    // The folder DATA resolves to the host's Data, while the new last component keeps the caller's
    // spelling.
    QVERIFY(QFile::exists(c(QStringLiteral("Data/Summary.txt"))));
    QVERIFY(!m_fs->exists(u"C:\\Data\\Report.TXT"));
    QVERIFY(m_fs->exists(u"C:\\data\\summary.TXT"));

    // Existing target of another case: refused without replace, replaced
    // with it under the target's host name.
    QVERIFY(touch(c(QStringLiteral("Data/Target.txt"))));
    // Target.txt was created outside the file system, so the cache is dropped before rename can
    // see the clash.
    m_fs->invalidate();
    QVERIFY(!m_fs->rename(u"C:\\Data\\Summary.txt", u"C:\\Data\\TARGET.TXT", false));
    QVERIFY(m_fs->exists(u"C:\\Data\\Summary.txt"));
    QVERIFY(m_fs->rename(u"C:\\Data\\Summary.txt", u"C:\\Data\\TARGET.TXT", true));
    QVERIFY(!m_fs->exists(u"C:\\Data\\Summary.txt"));
    // After replacement the host keeps the target's name Target.txt, not the caller's TARGET.TXT.
    QCOMPARE(QDir(c(QStringLiteral("Data"))).entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("Target.txt"), QStringLiteral("report.txt.bak")}));

    // Case-only change of the same entry.
    QVERIFY(m_fs->rename(u"C:\\Data\\target.txt", u"C:\\Data\\TARGET.txt", false));
    // A rename that changes only case is treated as renaming the same entry, not as a clash
    // needing replace.
    QVERIFY(QFile::exists(c(QStringLiteral("Data/TARGET.txt"))));
    std::u16string name;
    QVERIFY(m_fs->findPrefix(u"C:\\Data", u"t", &name));
    QCOMPARE(q(name), QStringLiteral("TARGET.txt"));

    // Folders are never replaced, nor replace anything.
    QVERIFY(!m_fs->rename(u"C:\\Data\\TARGET.txt", u"C:\\Items", true));
    // Neither a file onto a folder nor a folder onto a file is allowed, even with replace.
    QVERIFY(!m_fs->rename(u"C:\\Items", u"C:\\Item", true));
    QVERIFY(m_fs->isDirectory(u"C:\\Items"));
    QVERIFY(m_fs->exists(u"C:\\Item"));

    // A folder moves with its content; the old place is gone from the
    // cache, the new one is found.
    QVERIFY(m_fs->exists(u"C:\\Items\\inner.txt"));
    // After the move, the cached listing of C:\Items must no longer answer.
    QVERIFY(m_fs->rename(u"C:\\Items", u"C:\\Data\\Moved", false));
    QVERIFY(!m_fs->exists(u"C:\\Items\\inner.txt"));
    QVERIFY(m_fs->exists(u"C:\\data\\moved\\INNER.TXT"));

    // Failures change nothing.
    QVERIFY(!m_fs->rename(u"C:\\Data\\Missing", u"C:\\Data\\Other", true));
    // The failing renames are: a missing source, a missing target folder, an illegal name, an
    // unmapped drive and a drive root as source.
    QVERIFY(!m_fs->rename(u"C:\\Data\\TARGET.txt", u"C:\\Nowhere\\x.txt", true));
    QVERIFY(!m_fs->rename(u"C:\\Data\\TARGET.txt", u"C:\\Data\\bad|name", true));
    QVERIFY(!m_fs->rename(u"C:\\Data\\TARGET.txt", u"Q:\\x.txt", true));
    QVERIFY(!m_fs->rename(u"C:\\", u"C:\\Root", true));
    QVERIFY(m_fs->exists(u"C:\\Data\\TARGET.txt"));
}

void TestDriveFileSystem::makePath()
{
    // Every missing component along the path is created.
    QVERIFY(m_fs->makePath(u"C:\\ProgramData\\PeakPacePC\\Backups"));
    QVERIFY(QFileInfo(c(QStringLiteral("ProgramData/PeakPacePC/Backups"))).isDir());
    QVERIFY(m_fs->isDirectory(u"C:\\PROGRAMDATA\\peakpacepc\\BACKUPS\\"));
    // Existing components keep their host spelling.
    QVERIFY(m_fs->makePath(u"C:\\WINDOWS\\system32\\Tasks"));
    QVERIFY(QFileInfo(c(QStringLiteral("Windows/System32/Tasks"))).isDir());
    // Only one entry ending in "indows" may exist, so WINDOWS was matched to Windows rather than
    // created again.
    QCOMPARE(QDir(m_c).entryList(QDir::Dirs | QDir::NoDotAndDotDot).filter(QStringLiteral("indows"), Qt::CaseInsensitive).size(), 1);
    QVERIFY(m_fs->makePath(u"C:\\Windows"));
    // makePath fails when a component is a file, when the target is a file, on an illegal name,
    // and on an unmapped drive.
    QVERIFY(!m_fs->makePath(u"C:\\Item\\Sub"));
    QVERIFY(!m_fs->makePath(u"C:\\Windows\\win.ini"));
    QVERIFY(!m_fs->makePath(u"C:\\New\\Bad<Name"));
    QVERIFY(!m_fs->makePath(u"Q:\\New"));
    QVERIFY(m_fs->remove(u"C:\\Windows\\System32\\Tasks"));
    QVERIFY(!m_fs->exists(u"C:\\Windows\\System32\\Tasks"));
    // Removing fails for the non-empty System32 and for a drive root.
    QVERIFY(!m_fs->remove(u"C:\\Windows\\System32"));
    QVERIFY(!m_fs->remove(u"C:\\"));
}

void TestDriveFileSystem::cacheListsEachFolderOnce()
{
    // Starting from an empty cache means the counter reflects only this loop.
    m_fs->invalidate();
    const std::uint64_t before = m_fs->folderReads();
    // Without caching, 20000 rounds of these checks would read the folders tens of thousands of
    // times.
    for (int i = 0; i < 20000; ++i) {
        QVERIFY(m_fs->exists(u"C:\\WINDOWS\\System32\\kernel32.dll"));
        QVERIFY(!m_fs->exists(u"C:\\Windows\\System32\\missing.dll"));
        QVERIFY(!m_fs->exists(u"C:\\Windows\\Missing\\x.dll"));
        // C:\Nowhere is known to be missing from the cached listing of C:\, so no read is needed.
        QVERIFY(!m_fs->exists(u"C:\\Nowhere\\x.dll"));
        QVERIFY(m_fs->findPrefix(u"C:\\windows\\system32", u"SHELL"));
    }
    // C:\, C:\Windows and C:\Windows\System32; missing names and missing
    // folders are answered from those listings.
    QCOMPARE(m_fs->folderReads() - before, std::uint64_t(3));
}

void TestDriveFileSystem::cacheFollowsOwnChanges()
{
    // These calls first cache negative answers that the file system's own later changes must
    // correct.
    QVERIFY(!m_fs->exists(u"C:\\Windows\\System32\\new.dll"));
    QVERIFY(!m_fs->exists(u"C:\\Windows\\System32\\Drivers\\x.sys"));
    QVERIFY(m_fs->makePath(u"C:\\Windows\\System32\\Drivers"));
    QVERIFY(m_fs->isDirectory(u"C:\\Windows\\System32\\drivers"));
    QVERIFY(m_fs->rename(u"C:\\Windows\\win.ini", u"C:\\Windows\\System32\\new.dll", false));
    QVERIFY(m_fs->exists(u"C:\\Windows\\System32\\NEW.DLL"));
    QVERIFY(!m_fs->exists(u"C:\\Windows\\win.ini"));
    QVERIFY(m_fs->remove(u"C:\\Windows\\System32\\new.dll"));
    QVERIFY(!m_fs->exists(u"C:\\Windows\\System32\\new.dll"));
    QVERIFY(!m_fs->findPrefix(u"C:\\Windows\\System32", u"new"));
    QVERIFY(m_fs->remove(u"C:\\Windows\\System32\\Drivers"));
    QVERIFY(!m_fs->isDirectory(u"C:\\Windows\\System32\\drivers"));
    // A renamed folder's old listing does not answer for its new place.
    QVERIFY(m_fs->exists(u"C:\\Items\\inner.txt"));
    // C:\Items is then recreated empty and must not inherit the moved folder's listing.
    QVERIFY(m_fs->rename(u"C:\\Items", u"C:\\Stuff", false));
    QVERIFY(m_fs->makePath(u"C:\\Items"));
    QVERIFY(!m_fs->exists(u"C:\\Items\\inner.txt"));
    QVERIFY(m_fs->exists(u"C:\\Stuff\\inner.txt"));
}

void TestDriveFileSystem::othersChangesNeedInvalidate()
{
    QVERIFY(!m_fs->exists(u"C:\\Data\\later.txt"));
    QVERIFY(touch(c(QStringLiteral("Data/later.txt"))));
    QVERIFY(!m_fs->exists(u"C:\\Data\\later.txt")); // the cached listing answers
    m_fs->invalidate();
    QVERIFY(m_fs->exists(u"C:\\Data\\later.txt"));
}

void TestDriveFileSystem::concurrentQuestionsAndRenames()
{
    // Shared with the asker threads: stop ends their loops, and wrong counts failed checks.
    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> askers;
    // Two threads keep querying while the main thread renames back and forth and drops the cache.
    for (int t = 0; t < 2; ++t) {
        askers.emplace_back([&] {
            while (!stop) {
                // One of the two names exists at any time; the other folder
                // never changes.
                if (!m_fs->exists(u"C:\\Windows\\System32\\Kernel32.DLL"))
                    ++wrong;
                // These results are ignored; the calls only race the renames on C:\Data.
                m_fs->exists(u"C:\\Data\\Report.TXT");
                m_fs->exists(u"C:\\Data\\Renamed.TXT");
                std::vector<DirEntry> entries;
                m_fs->list(u"C:\\Data", entries);
                m_fs->findPrefix(u"C:\\Data", u"Re");
            }
        });
    }
    // Renames run in pairs, so the file ends as Report.TXT. Invalidation at i = 0, 50, up to 250
    // adds six cache drops to the race.
    for (int i = 0; i < 300; ++i) {
        QVERIFY(m_fs->rename(u"C:\\Data\\Report.TXT", u"C:\\Data\\Renamed.TXT", false));
        QVERIFY(m_fs->rename(u"C:\\Data\\Renamed.TXT", u"C:\\Data\\Report.TXT", false));
        if (i % 50 == 0)
            m_fs->invalidate();
    }
    stop = true;
    for (auto &thread : askers)
        thread.join();
    // The System32 name never changes, so any failure to find it means a race corrupted the cache.
    QCOMPARE(wrong.load(), 0);
    QVERIFY(m_fs->exists(u"C:\\Data\\Report.TXT"));
    QVERIFY(!m_fs->exists(u"C:\\Data\\Renamed.TXT"));
}

void TestDriveFileSystem::pathsBothWays_data()
{
    QTest::addColumn<QString>("host"); // relative to the fixture root, or absolute
    QTest::addColumn<QString>("windows");

    QTest::newRow("file") << QStringLiteral("c/Windows/System32/Kernel32.DLL") << QStringLiteral("C:\\Windows\\System32\\Kernel32.DLL");
    QTest::newRow("drive root") << QStringLiteral("d") << QStringLiteral("D:\\");
    // A path that does not exist yet still maps both ways, by text alone.
    QTest::newRow("not yet there") << QStringLiteral("c/Data/New Folder/x.txt") << QStringLiteral("C:\\Data\\New Folder\\x.txt");
    QTest::newRow("non-ascii") << QString::fromUtf8("c/Data/\xc3\xa9t\xc3\xa9.txt") << QString::fromUtf8("C:\\Data\\\xc3\xa9t\xc3\xa9.txt");
}

void TestDriveFileSystem::pathsBothWays()
{
    QFETCH(QString, host);
    QFETCH(QString, windows);
    // Both directions are checked against each other for every row.
    const QString full = m_dir.path() + QLatin1Char('/') + host;
    QCOMPARE(q(m_fs->windowsPath(full.toStdString())), windows);
    QCOMPARE(QString::fromStdString(m_fs->hostPath(u16(windows))), full);
}

void TestDriveFileSystem::currentDirectory()
{
    // With no current directory set, a relative name cannot resolve.
    QVERIFY(!m_fs->exists(u"win.ini"));
    m_fs->setCurrentDirectory(u"C:\\Windows");
    QVERIFY(m_fs->exists(u"win.ini"));
    // Relative paths, rooted paths and C:win.ini all use the current directory on C:. D:Shared is
    // taken from D:'s root, since D: has no current folder of its own.
    QVERIFY(m_fs->exists(u"System32\\..\\WIN.INI"));
    QVERIFY(m_fs->exists(u"\\Data\\Report.TXT"));
    QVERIFY(m_fs->exists(u"C:win.ini"));
    QVERIFY(m_fs->isDirectory(u"D:Shared"));
    QVERIFY(!m_fs->exists(u"D:win.ini"));

    // Host paths outside every drive; symbolic links of the host path.
    QVERIFY(m_fs->windowsPath("/definitely/not/mapped").empty());
    // windowsPath resolves links and ".." on the host side before matching drives, so this path
    // lands in C:\Data.
    QVERIFY(::symlink(m_c.toLocal8Bit().constData(), (m_dir.path() + QStringLiteral("/link-to-c")).toLocal8Bit().constData()) == 0);
    QCOMPARE(q(m_fs->windowsPath(QString(m_dir.path() + QStringLiteral("/link-to-c/Windows/../Data")).toStdString())),
             QStringLiteral("C:\\Data"));
}

void TestDriveFileSystem::prefixDrivesFromDosdevices()
{
    const QString prefix = m_dir.path() + QStringLiteral("/prefix");
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/dosdevices")));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/drive_c/windows")));
    QVERIFY(QDir().mkpath(prefix + QStringLiteral("/cdrom")));
    // Builds entries in dosdevices the way a Wine prefix holds them: links named after drive
    // letters.
    auto link = [&](const char *target, const char *name) {
        return ::symlink(target, (prefix + QStringLiteral("/dosdevices/") + QLatin1String(name)).toLocal8Bit().constData()) == 0;
    };
    QVERIFY(link("../drive_c", "c:"));
    QVERIFY(link("/", "z:"));
    QVERIFY(link("../cdrom", "E:"));
    // "d::" and "com1" are not drive links and must be skipped. f: points nowhere and must leave
    // its drive unmapped.
    QVERIFY(link("/dev/null", "d::"));
    QVERIFY(link("/dev/ttyS0", "com1"));
    QVERIFY(link("../missing", "f:"));
    QVERIFY(link(m_d.toLocal8Bit().constData(), "g:"));

    const auto drives = DriveFileSystem::prefixDrives(prefix.toStdString());
    // A link named "E:" counts like lowercase, and relative targets resolve against dosdevices.
    QCOMPARE(QString::fromStdString(drives[2]), prefix + QStringLiteral("/drive_c"));
    QCOMPARE(QString::fromStdString(drives[25]), QStringLiteral("/"));
    QCOMPARE(QString::fromStdString(drives[4]), prefix + QStringLiteral("/cdrom"));
    QCOMPARE(QString::fromStdString(drives[6]), m_d);
    QVERIFY(drives[3].empty());
    QVERIFY(drives[5].empty());
    DriveFileSystem fs(drives);
    // Bit n is set for each mapped drive index n: C, E, G and Z.
    QCOMPARE(fs.logicalDrives(), (1u << 2) | (1u << 4) | (1u << 6) | (1u << 25));
    QVERIFY(fs.isDirectory(u"C:\\WINDOWS"));
    QVERIFY(fs.exists(u"G:\\Shared\\x.dll"));
    // A path reached through the dosdevices link maps back to C:, keeping the host spelling
    // "windows".
    QCOMPARE(q(fs.windowsPath(QString(prefix + QStringLiteral("/dosdevices/c:/windows")).toStdString())), QStringLiteral("C:\\windows"));
    // Because Z: maps to /, every host path outside other drives still gets a Windows path.
    QCOMPARE(q(fs.windowsPath("/usr/bin")), QStringLiteral("Z:\\usr\\bin"));

    // Without dosdevices: the drives Wine creates.
    const QString bare = m_dir.path() + QStringLiteral("/bare");
    QVERIFY(QDir().mkpath(bare + QStringLiteral("/drive_c")));
    // With no dosdevices folder, C: and Z: are still expected.
    const auto defaults = DriveFileSystem::prefixDrives(bare.toStdString());
    QCOMPARE(QString::fromStdString(defaults[2]), bare + QStringLiteral("/drive_c"));
    QCOMPARE(QString::fromStdString(defaults[25]), QStringLiteral("/"));
}

// Wine's fonts: a host folder outside every drive shown inside the Fonts
// folder, below the folder's own entries and never changed through it.
void TestDriveFileSystem::overlayShowsHostFolderReadOnly()
{
    // A host folder outside every drive, standing in for the font folder the overlay adds.
    const QString extra = m_dir.path() + QStringLiteral("/winefonts");
    for (const char *name : {"coure.fon", "Sserife.fon", "shared.ttf", "Sub/inner.fon"})
        QVERIFY(touch(extra + QLatin1Char('/') + QLatin1String(name)));
    QVERIFY(touch(c(QStringLiteral("Windows/Fonts/Own.ttf"))));
    QVERIFY(touch(c(QStringLiteral("Windows/Fonts/SHARED.TTF"))));
    QVERIFY(touch(c(QStringLiteral("Windows/Fonts/spare.txt"))));
    QVERIFY(!m_fs->exists(u"C:\\Windows\\Fonts\\coure.fon"));
    // A folder that does not exist may be listed with real ones, but an overlay on an unmapped
    // drive is refused.
    QVERIFY(m_fs->addOverlay(u"c:\\WINDOWS\\fonts", {extra.toStdString(), "/no/such/folder"}));
    QVERIFY(!m_fs->addOverlay(u"Q:\\Fonts", {extra.toStdString()}));

    std::vector<DirEntry> entries;
    QVERIFY(m_fs->list(u"C:\\Windows\\Fonts\\", entries));
    QStringList names;
    for (const auto &e : entries)
        names << q(e.name) + (e.isDirectory ? QStringLiteral("\\") : QString());
    // Own and overlay entries are merged and sorted case-insensitively. shared.ttf appears only
    // once, under the folder's own spelling.
    QCOMPARE(names, (QStringList{QStringLiteral("coure.fon"), QStringLiteral("Own.ttf"),
                                 QStringLiteral("SHARED.TTF"), QStringLiteral("spare.txt"),
                                 QStringLiteral("Sserife.fon"), QStringLiteral("Sub\\")}));
    QVERIFY(m_fs->exists(u"C:\\windows\\FONTS\\COURE.FON"));
    QVERIFY(m_fs->exists(u"C:\\Windows\\Fonts\\sub\\INNER.fon"));
    QVERIFY(m_fs->isDirectory(u"C:\\Windows\\Fonts\\Sub"));
    QVERIFY(!m_fs->isDirectory(u"C:\\Windows\\Fonts\\sserife.fon"));
    std::u16string found;
    QVERIFY(m_fs->findPrefix(u"C:\\Windows\\Fonts", u"SSER", &found));
    QCOMPARE(q(found), QStringLiteral("Sserife.fon"));
    QVERIFY(m_fs->findPrefix(u"C:\\Windows\\Fonts", u"c?ure", &found));
    QCOMPARE(q(found), QStringLiteral("coure.fon"));
    // An overlay name resolves to its file in the overlay folder.
    QCOMPARE(QString::fromStdString(m_fs->hostPath(u"C:\\Windows\\Fonts\\COURE.fon")),
             extra + QStringLiteral("/coure.fon"));
    // The folder's own entry wins a name clash.
    QCOMPARE(QString::fromStdString(m_fs->hostPath(u"C:\\Windows\\Fonts\\shared.ttf")),
             c(QStringLiteral("Windows/Fonts/SHARED.TTF")));
    // Other folders see nothing of it.
    QVERIFY(!m_fs->exists(u"C:\\Windows\\coure.fon"));

    // Read-only: nothing under the overlay folder moves, goes or appears.
    QVERIFY(!m_fs->remove(u"C:\\Windows\\Fonts\\coure.fon"));
    // This covers renaming within the overlay, out of it even with replace, into its subfolder,
    // creating below it, and renaming onto an overlay name.
    QVERIFY(!m_fs->rename(u"C:\\Windows\\Fonts\\coure.fon", u"C:\\Windows\\Fonts\\moved.fon", false));
    QVERIFY(!m_fs->rename(u"C:\\Windows\\Fonts\\Sserife.fon", u"C:\\Data\\taken.fon", true));
    QVERIFY(!m_fs->rename(u"C:\\Data\\Report.TXT", u"C:\\Windows\\Fonts\\Sub\\r.txt", false));
    QVERIFY(!m_fs->makePath(u"C:\\Windows\\Fonts\\Sub\\New"));
    QVERIFY(!m_fs->rename(u"C:\\Windows\\Fonts\\spare.txt", u"C:\\Windows\\Fonts\\COURE.FON", false));
    // The overlay folder is left exactly as it was created.
    QCOMPARE(QDir(extra).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{QStringLiteral("Sserife.fon"), QStringLiteral("Sub"),
                          QStringLiteral("coure.fon"), QStringLiteral("shared.ttf")}));
    QCOMPARE(QDir(extra + QStringLiteral("/Sub")).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("inner.fon")});
    // The folder's own files change as before and are seen at once.
    QVERIFY(m_fs->remove(u"C:\\Windows\\Fonts\\shared.ttf"));
    // Removing the folder's own SHARED.TTF uncovers the overlay file of the same name.
    QCOMPARE(QString::fromStdString(m_fs->hostPath(u"C:\\Windows\\Fonts\\shared.ttf")),
             extra + QStringLiteral("/shared.ttf"));
    QVERIFY(m_fs->rename(u"C:\\Windows\\Fonts\\spare.txt", u"C:\\Windows\\Fonts\\Own2.ttf", false));
    QVERIFY(m_fs->exists(u"C:\\Windows\\Fonts\\own2.ttf"));
    QVERIFY(m_fs->exists(u"C:\\Windows\\Fonts\\coure.fon"));
    QVERIFY(QFile::exists(extra + QStringLiteral("/shared.ttf")));
}

void TestDriveFileSystem::conformance()
{
    // Conformance runs in a folder of its own. The callback creates files through the host path,
    // behind the file system's back, and the report is printed only when something failed.
    QVERIFY(m_fs->makePath(u"C:\\conformance"));
    std::ostringstream out;
    const int failed = platform::conformance::runFileSystemConformance(
        *m_fs, u"C:\\conformance",
        [](platform::FileSystem &fs, const std::u16string &path) { return touchHost(fs.hostPath(path)); },
        out);
    if (failed)
        qWarning("%s", out.str().c_str());
    QCOMPARE(failed, 0);
}

QTEST_GUILESS_MAIN(TestDriveFileSystem)
#include "test_drive_filesystem.moc"
