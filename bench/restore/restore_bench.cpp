// Restores a generated backup ".reg" of a chosen size into an empty
// in-memory registry and reports the time and the peak memory of the
// process next to the file's size.
//
// Usage: restore_bench [MEGABYTES] [--damaged]
// --damaged: the last line is malformed (the restore reads the whole file,
// then refuses it).
#include "repair/backupfiles.h"
#include "repair/restore.h"

#include "platform/memory_registry.h"
#include "platform/memory_target.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

long peakKiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 megabytes = 256;
    bool damaged = false;
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg == QLatin1String("--damaged"))
            damaged = true;
        else
            megabytes = arg.toLongLong();
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("2020-01-01_00-00-00.reg"));
    {
        // Written in chunks, so that making the file does not raise the peak.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write(QByteArray("\xff\xfe", 2));
        file.write(utf16(QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n")));
        const qint64 target = megabytes * 1024 * 1024;
        for (qint64 key = 0; file.size() < target; ++key) {
            QString block = QStringLiteral("[HKEY_LOCAL_MACHINE\\SOFTWARE\\PeakPaceBench\\Vendor%1\\Key%2]\r\n")
                                    .arg(key / 1000)
                                    .arg(key);
            block += QStringLiteral("@=\"C:\\\\Program Files\\\\Vendor %1\\\\program.exe\"\r\n").arg(key);
            block += QStringLiteral("\"Path\"=hex(2):25,00,50,00,72,00,6f,00,67,00,72,00,61,00,6d,00,46,00,"
                                    "69,00,6c,00,65,00,73,00,25,00,00,00\r\n");
            block += QStringLiteral("\"Count\"=dword:%1\r\n").arg(key & 0xffff, 8, 16, QLatin1Char('0'));
            block += QStringLiteral("\"Data\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f\r\n\r\n");
            file.write(utf16(block));
        }
        if (damaged)
            file.write(utf16(QStringLiteral("\"Broken\"=hex:zz\r\n")));
    }
    const qint64 size = QFileInfo(path).size();
    auto registry = std::make_shared<platform::MemoryRegistry>();
    platform::setCurrentTarget(std::make_shared<platform::MemoryTarget>(registry));
    const long before = peakKiB();
    QElapsedTimer timer;
    timer.start();
    QString error;
    const bool ok = Tidy::importBackup(path, &error);
    const qint64 ms = timer.elapsed();
    const long after = peakKiB();
    std::printf("file %.1f MiB, %s in %.1f s; peak memory %.1f MiB before, %.1f MiB after "
                "(%.2f x the file)\n",
                double(size) / 1048576.0, ok ? "restored" : "refused", double(ms) / 1000.0,
                double(before) / 1024.0, double(after) / 1024.0,
                double(after) * 1024.0 / double(size));
    if (!ok)
        std::printf("  %s\n", qPrintable(error.left(200)));
    platform::setCurrentTarget(nullptr);
    return ok == !damaged ? 0 : 1;
}
