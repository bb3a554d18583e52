/*
 * Lays out a Wine prefix by hand: the drive_c/windows and dosdevices folders, three hive files
 * holding only a header, their root comment and an arch line, and a dosdevices/c: link to
 * ../drive_c. Any failing step returns false at once and leaves what was already made.
 */
#include "support/minimalprefix.h"

#include <QDir>
#include <QFile>

namespace TestSupport {

bool makeMinimalWinePrefix(const QString &dir)
{
    const QDir prefix(dir);
    if (!prefix.mkpath(QStringLiteral("drive_c/windows")) || !prefix.mkpath(QStringLiteral("dosdevices")))
        return false;
    const struct {
        const char *file;
        const char *root;
    } hives[] = {
        {"system.reg", "REGISTRY\\\\Machine"},
        {"user.reg", "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000"},
        {"userdef.reg", "REGISTRY\\\\User\\\\.Default"},
    };
    for (const auto &hive : hives) {
        QFile file(prefix.filePath(QLatin1String(hive.file)));
        const QByteArray text = QByteArray("WINE REGISTRY Version 2\n;; All keys relative to ")
                                + hive.root + "\n\n#arch=win64\n";
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
            return false;
    }
    const QString drive = prefix.filePath(QStringLiteral("dosdevices/c:"));
    // An existing c: entry is kept, so a second call on the same folder still succeeds.
    return QFile::exists(drive) || QFile::link(QStringLiteral("../drive_c"), drive);
}

} // namespace TestSupport
