// A small machine for scanner tests: an in-memory registry filled from
// ".reg" text, a temporary folder tree mapped as drive C: (and an empty
// drive D:) through the Wine drive view, and the environment a program
// would see (variables and special folders from the fixture registry).
// It becomes the current platform target.
#pragma once

#include "engine/iscanner.h"
#include "engine/rproblem.h"

#include "platform/memory_target.h"
#include "platform/wine/drive_filesystem.h"
#include "platform/wine/wine_environment.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace ScanTest {

// Registry text every fixture starts with: the user profile folder, one
// machine variable (APPROOT) and the 32-bit Program Files.
extern const char kBaseRegistry[];

class ScanFixture
{
public:
    ScanFixture();
    ~ScanFixture();
    ScanFixture(const ScanFixture &) = delete;
    ScanFixture &operator=(const ScanFixture &) = delete;

    // files: paths on drive C: without the drive ("windows\system32\a.dll");
    // a path ending with a backslash is a folder. regText: ".reg" text
    // applied after the base registry. False (with a message) on failure.
    // registry: the store to fill (a fresh one when null).
    bool setUp(const QStringList &files, const QString &regText, QString *error,
               std::shared_ptr<platform::MemoryRegistry> registry = nullptr);

    // Applies more ".reg" text; the environment is read again.
    bool applyRegText(const QString &regText, QString *error);
    // Creates or deletes a file given by its Windows path; the cached
    // listings are dropped.
    bool createFile(const QString &windowsPath);
    bool removeFile(const QString &windowsPath);

    const std::shared_ptr<platform::MemoryTarget> &target() const { return m_target; }
    const std::shared_ptr<platform::DriveFileSystem> &drives() const { return m_drives; }

private:
    QTemporaryDir m_dir;
    std::shared_ptr<platform::MemoryTarget> m_target;
    std::shared_ptr<platform::DriveFileSystem> m_drives;
    std::shared_ptr<platform::WineEnvironment> m_environment;
};

// Value data in ".reg" text: hex(7): of a multi-string, hex(2): of an
// expandable string (both with their terminating NULs).
QString regMultiString(const QStringList &strings);
QString regExpandString(const QString &text);

// ".reg" text: the version 5 header followed by body.
QString reg(const QString &body);

// One problem as a line: "type kind path | data", NUL characters shown as
// "\0".
QString describe(const Tidy::RProblem &problem);
// The key part of such a line: the path without "@->" and a value name.
QString keyOf(const QString &problemLine);

// Runs a scanner in the calling thread. problems gets what it reports,
// announced the categories it announces.
void runScanner(Tidy::IScanner *scanner, QStringList *problems, QList<int> *announced = nullptr);

} // namespace ScanTest

// Sets up a fixture or fails the test function.
#define PP_SCAN_FIXTURE(fixture, files, regText)                                          \
    do {                                                                                 \
        QString fixtureError_;                                                           \
        if (!(fixture).setUp((files), (regText), &fixtureError_))                        \
            QFAIL(qPrintable(QLatin1String("fixture: ") + fixtureError_));               \
    } while (false)

// Compares two lists of lines, showing both in full when they differ.
#define PP_COMPARE_LINES(actual, expected)                                                  \
    do {                                                                                     \
        const QStringList actual_ = (actual);                                                \
        const QStringList expected_ = (expected);                                            \
        if (actual_ != expected_)                                                            \
            qWarning("actual:\n%s\nexpected:\n%s",                                            \
                     qPrintable(actual_.join(QLatin1Char('\n'))),                              \
                     qPrintable(expected_.join(QLatin1Char('\n'))));                           \
        QCOMPARE(actual_, expected_);                                                        \
    } while (false)
