// Screenshots of the main window, one per navigation page, and of the tray
// menu, as the screen shows them (with the window's shape).
//
// pp_screenshots PREFIX RESOURCES OUTDIR [LANGUAGE]
//   PREFIX: a Wine prefix to work on; RESOURCES: the Resources folder
//   (theme, images, translations); writes OUTDIR/mainwindow-<page>.png and
//   OUTDIR/traymenu.png. Run it on a real display with a tray host
//   (scripts/screenshots.sh does).
#include "app/branding.h"
#include "app/settings.h"
#include "app/theme.h"
#include "gui/mainwindow.h"
#include "platform/target.h"
#include "platform/wine/wine_prefix.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTranslator>

#include <cstdio>

namespace {

bool shoot(const QRect &area, const QString &path)
{
    QTest::qWait(400);
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(),
                                                                      area.width(), area.height());
    if (shot.isNull() || !shot.save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: pp_screenshots PREFIX RESOURCES OUTDIR [LANGUAGE]\n");
        return 2;
    }
    std::string message;
    auto target = platform::WinePrefix::open(QFile::encodeName(args[1]).toStdString(), message);
    if (!target) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    platform::setCurrentTarget(target);
    CH::applyDataLocations();
    CH::initApplicationIdentity();
    Settings().setValue(SettingsKey::autoUpdate, false);
    Settings().setValue(SettingsKey::showStartupPopup, false);

    const QString resources = QDir(args[2]).absolutePath() + QLatin1Char('/');
    const QString language = args.size() > 4 ? args[4] : QStringLiteral("en_GB");
    QTranslator translator;
    if (translator.load(resources + QLatin1String("ui_") + language + QLatin1String(".qm")))
        QCoreApplication::installTranslator(&translator);
    if (!CH::GUI::Theme::instance()->load(resources + QLatin1String("default.theme"), resources, 1)) {
        std::fprintf(stderr, "cannot load the theme from %s\n", qPrintable(resources));
        return 1;
    }
    QApplication::setWindowIcon(QIcon(resources + QLatin1String("main.png")));

    MainWindow window(nullptr, Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint
                                   | Qt::WindowMaximizeButtonHint);
    window.move(40, 60);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    const QDir out(args[3]);
    const QList<QPair<int, QString>> pages{{MainWindow::HomePageIndex, QStringLiteral("home")},
                                           {MainWindow::ScanPageIndex, QStringLiteral("scan")},
                                           {MainWindow::ReverseRepairPageIndex,
                                            QStringLiteral("reverserepair")},
                                           {MainWindow::SettingsPageIndex,
                                            QStringLiteral("settings")},
                                           {MainWindow::OptionsPageIndex,
                                            QStringLiteral("options")}};
    bool ok = true;
    for (const auto &page : pages) {
        window.switchPage(page.first);
        ok = shoot(window.frameGeometry(), out.filePath(QStringLiteral("mainwindow-%1-%2.png")
                                                            .arg(page.second, language)))
            && ok;
    }

    QMenu *menu = window.trayMenu();
    menu->popup(QPoint(window.frameGeometry().right() - 220, 8));
    QTest::qWait(300);
    ok = shoot(menu->geometry().adjusted(-2, -2, 2, 2),
               out.filePath(QStringLiteral("traymenu-%1.png").arg(language)))
        && ok;
    menu->hide();
    platform::setCurrentTarget(nullptr);
    return ok ? 0 : 1;
}
