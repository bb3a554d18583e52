// Screenshots of the main window, one per page the navigation and the
// settings hub lead to (with sample start-up entries, ignore list and
// backups), and of the tray menu, as the screen shows them (with the
// window's shape).
//
// pp_screenshots PREFIX RESOURCES OUTDIR [LANGUAGE]
//   PREFIX: a Wine prefix to work on; RESOURCES: the Resources folder
//   (theme, images, translations); writes OUTDIR/mainwindow-<page>.png and
//   OUTDIR/traymenu.png. Run it on a real display with a tray host
//   (scripts/screenshots.sh does).
#include "app/branding.h"
#include "app/settings.h"
#include "app/theme.h"
#include "engine/rkey.h"
#include "gui/mainwindow.h"
#include "platform/regfile.h"
#include "repair/backupfiles.h"
#include "repair/scanconsumer.h"
#include "repair/setfile.h"
#include "platform/target.h"
#include "platform/wine/wine_prefix.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QScreen>
#include <QTest>
#include <QTranslator>

#include <cstdio>

namespace {

// Waits 400 ms for pending painting, then grabs the area from the whole screen (window id 0), so
// the picture shows what is on screen. It logs and returns false when the grab is empty or cannot
// be saved, and prints the path on success.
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

// Sample content for the pages that list things: start-up entries (in
// memory only), an ignore list and two backups in the prefix's data folder.
void plantSamples(platform::Target &target)
{
    // Registry text with two Run keys, one under the current user and one under the local machine,
    // with two values each. Backslashes are escaped once for C++ and once more for the registry
    // file format.
    const QString reg = QStringLiteral(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n"
        "\"Weather Gadget\"=\"C:\\\\Program Files\\\\Weather\\\\gadget.exe /tray\"\n"
        "\"Cloud Sync\"=\"C:\\\\Users\\\\Public\\\\Cloud Sync\\\\bin\\\\cloudsync.exe --background "
        "--profile=\\\"Default Profile\\\" --log-level=warning\"\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\n"
        "\"Audio Manager\"=\"C:\\\\Program Files\\\\Audio\\\\audiomgr.exe\"\n"
        "\"Printer Monitor\"=\"C:\\\\windows\\\\system32\\\\prnmon.exe -s\"\n");
    platform::RegFile file;
    std::string error;
    // applyRegFile runs only after a successful parse. Either failure prints the error, and the
    // other samples are still written.
    if (!platform::parseRegText(Tidy::toU16View(reg), file, error)
        || !platform::applyRegFile(*target.registry(), file, error))
        std::fprintf(stderr, "sample start-up entries: %s\n", error.c_str());

    // The ignore file's folder is created first so the file can be written into a fresh prefix.
    QDir().mkpath(QFileInfo(ScanConsumer::ignoreFilePath()).path());
    Tidy::writeSetFile(ScanConsumer::ignoreFilePath(),
                       {QStringLiteral("HKEY_CLASSES_ROOT\\.oldext"),
                        QStringLiteral("HKEY_CURRENT_USER\\Software\\Old Vendor\\Tool\\Path"),
                        QStringLiteral("C:\\Program Files\\Legacy\\helper.dll")});

    const QString folder = Tidy::backupFolder();
    QDir().mkpath(folder);
    const QList<QPair<QString, qint32>> backups{{QStringLiteral("2026-12-01_10-15-00"), 12},
                                                {QStringLiteral("2026-12-10_18-42-31"), 3}};
    for (const auto &backup : backups) {
        QFile regFile(folder + QLatin1Char('/') + backup.first + QLatin1String(".reg"));
        // The .reg file holds only the header line; the .info file holds a qint32 followed by a
        // string in QDataStream format.
        if (regFile.open(QIODevice::WriteOnly))
            regFile.write("Windows Registry Editor Version 5.00\r\n\r\n");
        QFile info(folder + QLatin1Char('/') + backup.first + QLatin1String(".info"));
        if (info.open(QIODevice::WriteOnly)) {
            QDataStream out(&info);
            out << backup.second << QStringLiteral("Alex");
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // arguments() includes the program name, so three operands need a size of at least 4. A usage
    // error exits with 2, other failures with 1.
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: pp_screenshots PREFIX RESOURCES OUTDIR [LANGUAGE]\n");
        return 2;
    }
    std::string message;
    // encodeName turns the path into the local 8-bit encoding for the std::string API.
    auto target = platform::WinePrefix::open(QFile::encodeName(args[1]).toStdString(), message);
    if (!target) {
        std::fprintf(stderr, "%s\n", message.c_str());
        return 1;
    }
    // The current target is set before data locations, identity and any Settings write, and it is
    // cleared again before main returns.
    platform::setCurrentTarget(target);
    CH::applyDataLocations();
    CH::initApplicationIdentity();
    // Both keys are stored before the main window is created.
    Settings().setValue(SettingsKey::autoUpdate, false);
    Settings().setValue(SettingsKey::showStartupPopup, false);
    plantSamples(*target);

    const QString resources = QDir(args[2]).absolutePath() + QLatin1Char('/');
    // Without a fourth operand the pictures use en_GB. A missing translation file leaves the texts
    // untranslated without failing.
    const QString language = args.size() > 4 ? args[4] : QStringLiteral("en_GB");
    QTranslator translator;
    if (translator.load(resources + QLatin1String("ui_") + language + QLatin1String(".qm")))
        QCoreApplication::installTranslator(&translator);
    // A theme that fails to load stops the program with 1, while the translation above is
    // optional.
    if (!CH::GUI::Theme::instance()->load(resources + QLatin1String("default.theme"), resources, 1)) {
        std::fprintf(stderr, "cannot load the theme from %s\n", qPrintable(resources));
        return 1;
    }
    QApplication::setWindowIcon(QIcon(resources + QLatin1String("main.png")));

    MainWindow window(nullptr, Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint
                                   | Qt::WindowMaximizeButtonHint);
    // A fixed position keeps the window, and the menu placed relative to it, at the same spot on
    // screen.
    window.move(40, 60);
    QCursor::setPos(0, 0); // no hover effects in the pictures
    window.show();
    // A shot taken before the window is exposed would show whatever lies behind it.
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    const QDir out(args[3]);
    const QList<QPair<int, QString>> pages{{MainWindow::HomePageIndex, QStringLiteral("home")},
                                           {MainWindow::ScanPageIndex, QStringLiteral("scan")},
                                           {MainWindow::ReverseRepairPageIndex,
                                            QStringLiteral("reverserepair")},
                                           {MainWindow::SettingsPageIndex,
                                            QStringLiteral("settings")},
                                           {MainWindow::SettingsStandardPageIndex,
                                            QStringLiteral("settingsstandard")},
                                           {MainWindow::SettingsIgnoreListPageIndex,
                                            QStringLiteral("ignorelist")},
                                           {MainWindow::SettingsScheduledScanPageIndex,
                                            QStringLiteral("scheduledscan")},
                                           {MainWindow::OptionsPageIndex,
                                            QStringLiteral("options")}};
    bool ok = true;
    // shoot is called before && ok, so every page is captured even after an earlier failure, and
    // ok stays false once any shot fails.
    for (const auto &page : pages) {
        window.switchPage(page.first);
        // The file name carries page and language: the settings page in de_DE becomes
        // mainwindow-settings-de_DE.png.
        ok = shoot(window.frameGeometry(), out.filePath(QStringLiteral("mainwindow-%1-%2.png")
                                                            .arg(page.second, language)))
            && ok;
    }

    QMenu *menu = window.trayMenu();
    // The menu opens 220 pixels left of the window's right edge and 8 pixels from the top of the
    // screen, and gets 300 ms to appear.
    menu->popup(QPoint(window.frameGeometry().right() - 220, 8));
    QTest::qWait(300);
    // The grab is enlarged by 2 pixels on each side: a 200 by 300 menu gives a 204 by 304 picture.
    ok = shoot(menu->geometry().adjusted(-2, -2, 2, 2),
               out.filePath(QStringLiteral("traymenu-%1.png").arg(language)))
        && ok;
    menu->hide();
    platform::setCurrentTarget(nullptr);
    // The exit code is 0 only when all nine pictures were written.
    return ok ? 0 : 1;
}
