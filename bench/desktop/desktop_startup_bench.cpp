// Time from starting PeakPacePC to its window being shown (mapped, as
// xdotool sees it, polled without pause), on a minimal Wine prefix, with
// the Resources folder the build lays out (a theme that names every image;
// the window loads the few it draws) and with none (Qt's default look).
// Also the theme alone, in this process: parsing default.theme, then
// loading every image it names. Runs on xcb with a tray host
// (bench/desktop/run.sh).
#include "app/theme.h"

#include "support/minimalprefix.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

bool windowVisible()
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                              QStringLiteral("--name"), QStringLiteral("^PeakPace PC$")});
    xdotool.waitForFinished(5000);
    return xdotool.exitCode() == 0;
}

// Milliseconds from start to the visible window; -1 on failure.
double startOnce(const QString &program, const QString &prefix, const QString &data)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEAKPACE_DATA_DIR"), data);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer timer;
    timer.start();
    process.start(program, {QStringLiteral("--wineprefix"), prefix});
    double ms = -1;
    while (timer.elapsed() < 30000) {
        if (windowVisible()) {
            ms = timer.nsecsElapsed() / 1e6;
            break;
        }
        if (process.state() == QProcess::NotRunning)
            break;
    }
    QProcess exit;
    exit.setProcessEnvironment(env);
    exit.start(program, {QStringLiteral("--wineprefix"), prefix, QStringLiteral("/exit")});
    exit.waitForFinished(30000);
    if (!process.waitForFinished(30000))
        process.kill();
    return ms;
}

void report(const char *what, std::vector<double> times)
{
    times.erase(std::remove(times.begin(), times.end(), -1.0), times.end());
    if (times.empty()) {
        std::printf("%-44s failed\n", what);
        return;
    }
    std::sort(times.begin(), times.end());
    std::printf("%-44s median %7.1f ms  min %7.1f  max %7.1f  (%zu runs)\n", what,
                times[times.size() / 2], times.front(), times.back(), times.size());
}

// A copy of the program beside a Resources folder of its own.
QString copyProgram(const QString &dir)
{
    QDir().mkpath(dir);
    const QString program = dir + QLatin1String("/PeakPacePC");
    QFile::copy(QStringLiteral(PP_PEAKPACEPC), program);
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return program;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int runs = argc > 1 ? qMax(1, atoi(argv[1])) : 7;
    const QString resources = QStringLiteral(PP_RESOURCES_DIR) + QLatin1Char('/');

    // The theme alone.
    {
        QElapsedTimer timer;
        timer.start();
        CH::GUI::Theme theme;
        theme.load(resources + QLatin1String("default.theme"), resources, 1);
        const double parsed = timer.nsecsElapsed() / 1e6;
        int loaded = 0;
        for (const QString &name : theme.graphicNames())
            loaded += theme.pixmap(name).isNull() ? 0 : 1;
        std::printf("default.theme: parse %.1f ms; %d of %lld images loaded in %.1f ms more\n", parsed,
                    loaded, static_cast<long long>(theme.graphicNames().size()),
                    timer.nsecsElapsed() / 1e6 - parsed);
    }

    QTemporaryDir dir;
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    TestSupport::makeMinimalWinePrefix(prefix);

    const QString bare = copyProgram(dir.filePath(QStringLiteral("bare")));
    std::vector<double> shipped, none;
    for (int i = 0; i < runs; ++i) {
        shipped.push_back(startOnce(QStringLiteral(PP_PEAKPACEPC), prefix,
                                    dir.filePath(QStringLiteral("data-shipped"))));
        none.push_back(startOnce(bare, prefix, dir.filePath(QStringLiteral("data-none"))));
    }
    report("start to window, shipped Resources", shipped);
    report("start to window, no Resources", none);
    return 0;
}
