// An update run against a local HTTP server (python3 -m http.server on
// 127.0.0.1): 200 changed resource files and 50 MB of changed program files,
// published with the publishing tool. Prints the time of the run, the peak
// memory of the process and the MD5 pass over the installation next to a
// plain read of the same files. Asserts nothing.
//
// Usage: update_bench [--level N] [--compression METHOD]
#include "update/components.h"
#include "update/manager.h"
#include "update/publish/publish.h"

#include "app/branding.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <cstdio>

using namespace Tidy::Update;

namespace {

// With the sizes below, the release has 200 × 8 KiB of resources and 5 × 10 MiB, i.e. 50 MiB, of
// program files.
constexpr int kResources = 200;
constexpr int kResourceSize = 8 * 1024;
constexpr int kPrograms = 5;
constexpr qint64 kProgramSize = 10 * 1024 * 1024;

long peakKiB()
{
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is the peak resident size of the whole process so far, in KiB on Linux, so it can
    // only grow between calls.
    return usage.ru_maxrss;
}

// Data that compresses about as well as program files: random blocks
// mixed with repeated ones.
void writeFile(const QString &path, qint64 size, quint32 seed)
{
    // Creates missing parent folders such as Resources and lib first, since QFile does not create
    // them.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QByteArray block(4096, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    // The seed is written as a first text line so files made with different seeds differ from the
    // start; its length counts toward size.
    file.write(QByteArray::number(seed) + '\n');
    size -= QByteArray::number(seed).size() + 1;
    for (qint64 written = 0; written < size; written += block.size()) {
        // The top four bits of the running state decide whether the next 4096-byte block repeats
        // the fixed text pattern or is filled from the generator.
        const bool repeat = (x >> 28) < 7;
        for (int i = 0; i < block.size(); ++i) {
            x = x * 1103515245u + 12345u;
            block[i] = repeat ? char("mov eax, [rbp-8]; call qword ptr "[i % 32]) : char(x >> 24);
        }
        // The final block is cut short so the file ends at exactly size bytes.
        file.write(block.constData(), qMin<qint64>(block.size(), size - written));
    }
}

// Seeds are variant*1000+i for resources and variant*1000+500+i for programs, so install (1) and
// release (2) differ in every file; e.g. release resource 7 gets seed 2007 and program 3 gets
// 2503.
void makeTree(const QString &root, quint32 variant)
{
    for (int i = 0; i < kResources; ++i)
        writeFile(root + QStringLiteral("/Resources/image%1.png").arg(i, 3, 10, QLatin1Char('0')),
                  kResourceSize, variant * 1000 + quint32(i));
    for (int i = 0; i < kPrograms; ++i)
        writeFile(root + QStringLiteral("/lib/libpart%1.so").arg(i), kProgramSize,
                  variant * 1000 + 500 + quint32(i));
}

struct Pass {
    double seconds = 0;
    qint64 bytes = 0;
};

// Reads every file below folder, hidden ones included, in 64 KiB blocks and adds up the bytes; a
// file that cannot be opened is skipped and adds nothing.
Pass readPass(const QString &folder)
{
    Pass pass;
    QElapsedTimer timer;
    timer.start();
    QByteArray block(65536, Qt::Uninitialized);
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        qint64 read = 0;
        while ((read = file.read(block.data(), block.size())) > 0)
            pass.bytes += read;
    }
    pass.seconds = double(timer.nsecsElapsed()) / 1e9;
    return pass;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Publish::Options options;
    // Level 1 unless --level is given; the method keeps its default from Publish::Options unless
    // --compression is given.
    options.compression.level = 1;
    const QStringList args = app.arguments();
    // Arguments are taken in name-value pairs; an unknown pair is ignored, and so is a trailing
    // argument without a value.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--level"))
            options.compression.level = args.at(i + 1).toInt();
        else if (args.at(i) == QLatin1String("--compression"))
            options.compression.method = args.at(i + 1);
    }

    QTemporaryDir dir;
    // Both variables must be set before applyDataLocations so the run's data and settings go to
    // the temporary folder.
    qputenv("PEAKPACE_DATA_DIR", dir.filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", dir.filePath(QStringLiteral("config")).toLocal8Bit());
    CH::applyDataLocations();
    const QString install = dir.filePath(QStringLiteral("install"));
    const QString release = dir.filePath(QStringLiteral("release"));
    const QString server = dir.filePath(QStringLiteral("server"));
    makeTree(install, 1);
    makeTree(release, 2);
    QDir().mkpath(server);

    QProcess http;
    // Port 0 lets the system pick a free port, and -u stops output buffering so the banner with
    // the port arrives promptly.
    http.start(QStringLiteral("python3"),
               {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                QStringLiteral("0"), QStringLiteral("--bind"), QStringLiteral("127.0.0.1"),
                QStringLiteral("--directory"), server});
    QString banner;
    const QRegularExpression portText(QStringLiteral("port (\\d+)"));
    // Reads the server's output until "port N" appears, or until 10 seconds pass with no new
    // output.
    while (!portText.match(banner).hasMatch() && http.waitForReadyRead(10000))
        banner += QString::fromUtf8(http.readAllStandardOutput());
    const QString port = portText.match(banner).captured(1);
    if (port.isEmpty()) {
        std::fprintf(stderr, "update_bench: python3 -m http.server did not start\n");
        return 1;
    }
    options.urls = QStringList{QStringLiteral("http://127.0.0.1:%1/updates").arg(port)};

    QElapsedTimer timer;
    timer.start();
    QString error;
    // Writes the release into the folder the server serves as /updates, matching the URL in
    // options.urls.
    if (!Publish::publish(release, server + QStringLiteral("/updates"), options, nullptr, &error)) {
        std::fprintf(stderr, "update_bench: %s\n", qPrintable(error));
        return 1;
    }
    const double publishSeconds = double(timer.nsecsElapsed()) / 1e9;
    // Gives the installation the update.cfg the publishing tool produced for this release.
    QFile::copy(server + QStringLiteral("/updates/ch/tidy/v1/update.cfg"),
                install + QStringLiteral("/update.cfg"));
    qint64 archiveBytes = 0;
    QDirIterator archives(server, {QStringLiteral("*.av")}, QDir::Files, QDirIterator::Subdirectories);
    while (archives.hasNext()) {
        archives.next();
        archiveBytes += archives.fileInfo().size();
    }

    // Taken after making the trees and publishing, so the later value shows how much the run
    // itself raised the peak.
    const long peakBefore = peakKiB();
    timer.restart();
    bool finished = false;
    QStringList resources;
    double inventorySeconds = 0;
    {
        QElapsedTimer inventory;
        inventory.start();
        // Construction is timed alone as the inventory of the installation, before any network
        // work starts.
        Manager manager(install);
        inventorySeconds = double(inventory.nsecsElapsed()) / 1e9;
        QEventLoop loop;
        // The loop ends either on error or on availableBinUpdate; only the latter sets finished.
        QObject::connect(&manager, &Manager::error, &loop, &QEventLoop::quit);
        QObject::connect(&manager, &Manager::availableBinUpdate, &loop, [&] {
            finished = true;
            loop.quit();
        });
        QObject::connect(&manager, &Manager::resourcesUpdated, &loop,
                         [&](const QStringList &files) { resources = files; });
        manager.start();
        loop.exec();
    }
    // Measured after the block, so the time includes destroying the manager.
    const double runSeconds = double(timer.nsecsElapsed()) / 1e9;
    const long peakAfter = peakKiB();
    http.terminate();
    http.waitForFinished();
    if (!finished) {
        std::fprintf(stderr, "update_bench: the update run failed\n");
        return 1;
    }

    const Pass read = readPass(install);
    timer.restart();
    // Constructing Components is the timed MD5 pass; read.bytes from the plain read serves as the
    // size for both rates.
    const Tidy::Components components(install);
    const double md5Seconds = double(timer.nsecsElapsed()) / 1e9;

    std::printf("release: %d resource files of %d KiB, %d program files of %lld MiB; "
                "archives %.1f MiB (%s level %d), published in %.1f s\n",
                kResources, kResourceSize / 1024, kPrograms, kProgramSize >> 20,
                double(archiveBytes) / 1048576.0, qPrintable(options.compression.method),
                options.compression.level, publishSeconds);
    std::printf("update run: %.2f s (inventory of the installation %.2f s); %lld resources "
                "installed, %lld program files staged\n",
                runSeconds, inventorySeconds, qint64(resources.size()),
                qint64(QDir(install + QStringLiteral("/updates/lib")).count() - 2));
    std::printf("peak memory: %.1f MiB before the run, %.1f MiB after it\n", peakBefore / 1024.0,
                peakAfter / 1024.0);
    std::printf("installation afterwards: %.1f MiB in %lld files\n", double(read.bytes) / 1048576.0,
                qint64(components.resources().size() + components.binaries().size()));
    std::printf("plain read (64 KiB blocks): %.2f s, %.0f MiB/s\n", read.seconds,
                double(read.bytes) / 1048576.0 / read.seconds);
    std::printf("MD5 pass (Components): %.2f s, %.0f MiB/s\n", md5Seconds,
                double(read.bytes) / 1048576.0 / md5Seconds);
    return 0;
}
