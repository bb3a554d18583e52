// A private copy of the template Wine prefix (made once per build tree by
// wineboot, found in PP_TEST_WINEPREFIX) and Wine's own tools run on it.
#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace TestSupport {

class WinePrefixCopy
{
public:
    // Copies the template (cp -a). Check isValid(); error() says why not.
    WinePrefixCopy();
    ~WinePrefixCopy();
    WinePrefixCopy(const WinePrefixCopy &) = delete;
    WinePrefixCopy &operator=(const WinePrefixCopy &) = delete;

    bool isValid() const { return m_valid; }
    QString error() const { return m_error; }
    // The prefix folder.
    QString dir() const;
    // A scratch folder beside the prefix, removed with it.
    QString scratchDir() const { return m_dir.path(); }

    // Runs "wine <arguments>" on the prefix and waits until its wineserver
    // has ended, so that the registry files are written. False (with the
    // output in error()) when Wine fails or takes longer than timeoutMs.
    bool runWine(const QStringList &arguments, QString *output = nullptr,
                 int timeoutMs = 120000);
    // Waits for the prefix's wineserver to end.
    void waitForServer();

    // The Windows path under which Wine sees a host path (drive Z:).
    static QString windowsPath(const QString &hostPath);

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
    QString m_error;
};

} // namespace TestSupport
