// The application object of the desktop program: one instance per user and
// Wine prefix, the forwarded command line of later starts, the translation.
#pragma once

#include "app/events.h"

#include <QApplication>
#include <QString>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLockFile;
class QTranslator;

namespace CH {

namespace GUI {
class Theme;
}

class Application : public QApplication
{
    Q_OBJECT

public:
    // name: the application name (productName()); translationPrefix: the
    // start of the translation files' names ("ui_").
    Application(int &argc, char **argv, const QString &name, const QString &translationPrefix);
    ~Application() override;

    // The Wine prefix this instance works on; set it before initialize().
    void setTargetDir(const QString &dir) { m_targetDir = dir; }
    QString targetDir() const { return m_targetDir; }

    // True when this process is the one instance that shall run: it may
    // write the prefix and its data folder, no other instance runs on the
    // prefix, and the translation and the theme are loaded. False when the
    // process must end: the prefix cannot be written (a message box said
    // which folder), or another instance runs (the command line was handed
    // to it, and with activateRunning its window was brought forward).
    bool initialize(bool activateRunning);

    // Installs the translation of the stored "Language", else of the
    // system locale, else of "en_GB", and stores the code that loaded.
    void loadLanguage();
    // Installs the translation that the stored "Language" (or the system
    // locale) names without storing anything: for messages shown before
    // initialize().
    void loadStartupTranslation();
    // The code of the installed translation; empty when none loaded.
    QString language() const { return m_language; }

    // The theme; null until initialize() succeeded.
    GUI::Theme *theme() const { return m_theme; }

    // Handles one forwarded command line as the first instance does.
    // Returns the result reported to the sender: 1.
    int handleCommandLine(const QStringList &arguments);

protected:
    void customEvent(QEvent *event) override;

private:
    // Loads resourcesPath() + prefix + code into a new translator and, when
    // it loaded, installs it in place of the current one.
    bool installTranslation(const QString &code);
    bool listen();
    void on_newConnection();
    void showRunningWindow();

    QString m_name;
    QString m_translationPrefix;
    std::unique_ptr<QTranslator> m_translator;
    QString m_language;
    GUI::Theme *m_theme = nullptr;

    QString m_targetDir;
    std::unique_ptr<QLockFile> m_instanceLock;
    QLocalServer *m_server = nullptr;
};

// The folder of the prefix or of the program's data that this user cannot
// write (native separators); empty when all of them can be written.
QString unwritableFolder(const QString &prefixDir);

// False for a command line that holds "/noUI" (any case): the window
// stays hidden and the program runs in the tray.
bool showWindowAtStart(const QStringList &arguments);

// Shows "Could not detect any system tray on the system" and returns
// false when there is no system tray.
bool checkSystemTray();

} // namespace CH
