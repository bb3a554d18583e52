// Test helpers: in-memory registries filled from ".reg" text, and private
// data folders for the settings store.
#pragma once

#include "platform/memory_target.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace TestSupport {

// A fresh in-memory target whose registry holds what regText describes
// (".reg" text starting with "Windows Registry Editor Version 5.00" or
// "REGEDIT4"), made the current platform target. On malformed text the
// current target stays as it was, error gets the reader's message and the
// result is null.
std::shared_ptr<platform::MemoryTarget> makeRegistry(const QString &regText,
                                                     QString *error = nullptr);

// makeRegistry that records a test failure (at file and line) on malformed
// text. Use it through PP_LOAD_REGISTRY, which also ends the test function.
std::shared_ptr<platform::MemoryTarget> loadRegistry(const QString &regText, const char *file,
                                                     int line);

// The registry of the current target when it is an in-memory one.
platform::MemoryRegistry *memoryRegistry();

// Applies more ".reg" text to the current in-memory registry; false (with
// the reader's message in error) on malformed text.
bool applyRegText(const QString &regText, QString *error = nullptr);

// Writes text as UTF-16LE with a byte-order mark, as Windows' tools write
// ".reg" files.
bool writeUtf16File(const QString &path, const QString &text);

// Gives a test its own empty data folders: PEAKPACE_DATA_DIR and
// PEAKPACE_USER_DATA_DIR point into a temporary folder, the system scope of
// QSettings follows them and QCoreApplication carries the branding names.
// The variables are removed again on destruction.
class TempDataFolders
{
public:
    TempDataFolders();
    ~TempDataFolders();
    TempDataFolders(const TempDataFolders &) = delete;
    TempDataFolders &operator=(const TempDataFolders &) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString root() const { return m_dir.path(); }
    QString common() const { return m_dir.path() + QLatin1String("/common"); }
    QString user() const { return m_dir.path() + QLatin1String("/user"); }

private:
    QTemporaryDir m_dir;
};

} // namespace TestSupport

// Loads a registry fixture as the current target; fails and returns from
// the test function when the text is malformed.
#define PP_LOAD_REGISTRY(regText)                                                    \
    do {                                                                             \
        if (!TestSupport::loadRegistry((regText), __FILE__, __LINE__))               \
            return;                                                                  \
    } while (false)
