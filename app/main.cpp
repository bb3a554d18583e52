// The desktop program PeakPacePC.
//
// PeakPacePC [--wineprefix DIR] [/noUI] works on the Wine prefix DIR, else
// WINEPREFIX, else ~/.wine, with the settings, log and data folder that the
// peakpace command uses. One instance runs per user and prefix; a later
// start hands its command line to it ("/exit" ends it, "/setLanguage"
// reloads the stored language, anything else brings its window forward)
// and ends with status 1.
#include "app/application.h"
#include "app/branding.h"
#include "app/log.h"
#include "gui/mainwindow.h"
#include "platform/target.h"
#include "platform/wine/wine_prefix.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QStyleFactory>

#include <cstring>
#include <exception>

namespace {

// The value of --wineprefix DIR or --wineprefix=DIR; empty when not given.
QString wineprefixOption(int argc, char **argv)
{
    QString value;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--wineprefix") == 0 && i + 1 < argc)
            value = QFile::decodeName(argv[++i]);
        else if (std::strncmp(argv[i], "--wineprefix=", 13) == 0)
            value = QFile::decodeName(argv[i] + 13);
    }
    return value;
}

// Opens the prefix and makes it the platform target. On failure returns
// the text to show; dir gets the chosen folder either way.
QString openTarget(const QString &option, QString &dir)
{
    const std::string chosen = platform::choosePrefixDir(QFile::encodeName(option).toStdString());
    if (chosen.empty())
        return QCoreApplication::translate(
            "Common", "Cannot tell which Wine prefix to use because HOME is not set. Start the "
                      "program with --wineprefix and the prefix folder.");
    dir = QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(chosen.c_str())));
    if (!QFileInfo::exists(dir))
        return QCoreApplication::translate(
                   "Common", "There is no Wine prefix at %1. Create one with \"wineboot\" or "
                             "start the program with --wineprefix and another folder.")
            .arg(QDir::toNativeSeparators(dir));
    std::string error;
    const auto prefix = platform::WinePrefix::open(QFile::encodeName(dir).toStdString(), error);
    if (!prefix)
        return QCoreApplication::translate("Common", "The Wine prefix %1 cannot be used: %2")
            .arg(QDir::toNativeSeparators(dir), QString::fromStdString(error));
    platform::setCurrentTarget(prefix);
    return QString();
}

} // namespace

int main(int argc, char **argv)
{
    QString targetDir;
    // The target decides where the branding values and settings lie, so it
    // is chosen before anything reads them.
    QString targetError = openTarget(wineprefixOption(argc, argv), targetDir);
    CH::applyDataLocations();
    // Nothing is read from or written to a data folder that leads out of
    // the prefix.
    QString unsafe;
    if (targetError.isEmpty() && !CH::checkDataFolder(&unsafe))
        targetError = QCoreApplication::translate("Common", "The Wine prefix %1 cannot be used: %2")
                          .arg(QDir::toNativeSeparators(targetDir), unsafe);
    CH::initApplicationIdentity();

    CH::Application app(argc, argv, productName(), QStringLiteral("ui_"));
    if (targetError.isEmpty())
        app.loadStartupTranslation();

    if (!CH::checkSystemTray())
        return 1;
    if (!targetError.isEmpty()) {
        QMessageBox::critical(nullptr, productName(), targetError, QMessageBox::Ok);
        return 1;
    }

    app.setTargetDir(targetDir);
    if (!app.initialize(true))
        return 1;

    try {
        // Registered for the life of the process, never removed.
        CH::Log::addWriter(new CH::Log::File(CH::Log::Info, true, QStringLiteral("activity"),
                                             5242880, 1));
    } catch (const std::exception &) {
        QMessageBox::critical(
            nullptr, productName(),
            QCoreApplication::translate("Common", "Cannot create the log file in %1.")
                .arg(QDir::toNativeSeparators(commonDataPath() + QLatin1String("/Logs"))),
            QMessageBox::Ok);
        return 1;
    }

    if (QStyle *style = QStyleFactory::create(QStringLiteral("CHStyle")))
        QApplication::setStyle(style);
    QApplication::setWindowIcon(QIcon(resourcesPath() + QLatin1String("main.png")));
    QApplication::setQuitOnLastWindowClosed(false);

    auto *window = new MainWindow(nullptr, Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint
                                               | Qt::WindowMaximizeButtonHint);
    window->setWindowTitle(productName());
    if (CH::showWindowAtStart(QCoreApplication::arguments()))
        window->show();

    const int result = app.exec();
    delete window;
    return result;
}
