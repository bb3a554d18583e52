// The result tree with many problems: time to fill it from a problem list
// (and to show it), the memory the rows take, and the time per scroll step
// painted on the screen.
// Usage: result_tree_bench [PROBLEMS]   (default 20000; runs on any Qt
// platform, e.g. QT_QPA_PLATFORM=offscreen or under Xvfb)
#include "gui/resulttreewidget.h"

#include "app/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>

#include <cstdio>

namespace {

// Resident memory in KiB (Linux); 0 when unknown.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 20000;
    const QString resources = QStringLiteral(PP_RESOURCES_DIR);
    CH::GUI::Theme::instance()->load(resources + QLatin1String("/default.theme"),
                                     resources + QLatin1Char('/'), 1);

    // Problems spread over all types, with paths of realistic length (some
    // far wider than the column).
    QMultiMap<int, Tidy::RProblem> problems;
    for (int i = 0; i < count; ++i) {
        const int type = i % Tidy::ProblemTypeCount;
        const QString path = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\CLSID\\{%1-0000-4000-8000-%2}"
                                            "\\InprocServer32@->C:\\Program Files\\Vendor %3\\Product\\bin\\module%4.dll")
                                     .arg(i, 8, 16, QLatin1Char('0'))
                                     .arg(i, 12, 10, QLatin1Char('0'))
                                     .arg(i % 97)
                                     .arg(i);
        problems.insert(type, Tidy::RProblem(path, QString(), Tidy::ProblemType(type), 1));
    }

    ResultTreeWidget tree;
    tree.resize(740, 260);
    tree.show();
    QCoreApplication::processEvents();
    const long before = residentKiB();

    QElapsedTimer timer;
    timer.start();
    tree.fill(problems);
    const qint64 fillMs = timer.elapsed();
    timer.restart();
    tree.repaint();
    QCoreApplication::processEvents();
    const qint64 showMs = timer.elapsed();
    const long after = residentKiB();

    // A refill (a second scan) replaces the rows.
    timer.restart();
    tree.fill(problems);
    const qint64 refillMs = timer.elapsed();

    // Scrolling: 200 steps of one page each, each painted at once.
    QScrollBar *bar = tree.verticalScrollBar();
    const int steps = 200;
    timer.restart();
    for (int i = 1; i <= steps; ++i) {
        bar->setValue(bar->maximum() * i / steps);
        tree.viewport()->repaint();
    }
    const double stepMs = double(timer.elapsed()) / steps;

    std::printf("problems            %d (%d rows)\n", count, count + Tidy::ProblemTypeCount);
    std::printf("fill                %lld ms\n", static_cast<long long>(fillMs));
    std::printf("first paint         %lld ms\n", static_cast<long long>(showMs));
    std::printf("refill              %lld ms\n", static_cast<long long>(refillMs));
    std::printf("memory of the rows  %.1f MiB (resident %ld -> %ld KiB)\n", (after - before) / 1024.0,
                before, after);
    std::printf("scroll step         %.2f ms (painted)\n", stepMs);
    return 0;
}
