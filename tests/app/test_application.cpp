// The application object as the running first instance, in this process,
// with the real main window; later starts are the real PeakPacePC program.
// Runs on xcb under Xvfb with a tray host (run-gui-test.sh).
#include "app/application.h"
#include "app/branding.h"
#include "app/events.h"
#include "app/settings.h"
#include "gui/mainwindow.h"

#include "support/minimalprefix.h"
#include "support/testsupport.h"

#include <QDir>
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

CH::Application *application = nullptr;
TestSupport::TempDataFolders *folders = nullptr;

QString storedLanguage()
{
    return Settings().value(QLatin1String(SettingsKey::language)).toString();
}

} // namespace

class TestApplication : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void laterStartBringsWindowForward_data();
    void laterStartBringsWindowForward();
    void setLanguageRetranslatesWindow();
    void setLanguageEvent_data();
    void setLanguageEvent();
    void forwardedNoUiAloneLeavesWindowHidden();
    void exitLeavesEventLoop_data();
    void exitLeavesEventLoop();

private:
    // Starts PeakPacePC on the prefix with arguments; the event loop keeps
    // running so this process can answer it.
    void startLater(QProcess &process, const QStringList &arguments);
    QString header() const;

    QString m_prefix;
    std::unique_ptr<MainWindow> m_window;
};

void TestApplication::initTestCase()
{
    QVERIFY(folders->isValid());
    m_prefix = folders->root() + QLatin1String("/prefix");
    QVERIFY(TestSupport::makeMinimalWinePrefix(m_prefix));
    QVERIFY(QFile::exists(resourcesPath() + QLatin1String("ui_de_DE.qm")));

    // A stored language without a translation file falls back to en_GB.
    Settings().setValue(QLatin1String(SettingsKey::language), QStringLiteral("xx_XX"));
    application->setTargetDir(m_prefix);
    QVERIFY(application->initialize(true));
    QCOMPARE(application->language(), QStringLiteral("en_GB"));
    QCOMPARE(storedLanguage(), QStringLiteral("en_GB"));
    QVERIFY(application->theme());

    // No update check against a server from this test.
    Settings().setValue(QLatin1String(SettingsKey::autoUpdate), false);
    m_window = std::make_unique<MainWindow>(nullptr, Qt::FramelessWindowHint);
    m_window->setWindowTitle(productName());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QCOMPARE(header(), QStringLiteral("Start Scan"));
}

void TestApplication::cleanupTestCase()
{
    m_window.reset();
}

// A text of the window that follows the language: the tray menu's scan
// action.
QString TestApplication::header() const
{
    return m_window->scanAction()->text();
}

void TestApplication::startLater(QProcess &process, const QStringList &arguments)
{
    process.setProgram(qEnvironmentVariable("PP_PEAKPACEPC"));
    process.setArguments(QStringList{QStringLiteral("--wineprefix"), m_prefix} + arguments);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
}

void TestApplication::laterStartBringsWindowForward_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("plain") << QStringList();
    // The program path leads the forwarded list, so "/noUI" brings the
    // window forward too; "/EXIT" is no "/exit".
    QTest::newRow("/noUI") << QStringList{QStringLiteral("/noUI")};
    QTest::newRow("/EXIT") << QStringList{QStringLiteral("/EXIT")};
}

void TestApplication::laterStartBringsWindowForward()
{
    QFETCH(QStringList, arguments);
    m_window->hide();
    QProcess later;
    startLater(later, arguments);
    QVERIFY(later.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 30000);
    QCOMPARE(later.exitStatus(), QProcess::NormalExit);
    QCOMPARE(later.exitCode(), 1);
    QTRY_VERIFY(m_window->isVisible());
}

void TestApplication::setLanguageRetranslatesWindow()
{
    Settings().setValue(QLatin1String(SettingsKey::language), QStringLiteral("de_DE"));
    QProcess later;
    startLater(later, {QStringLiteral("/setLanguage")});
    QVERIFY(later.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 30000);
    QCOMPARE(later.exitCode(), 1);
    QTRY_COMPARE(header(), QStringLiteral("Scan starten"));
    QCOMPARE(application->language(), QStringLiteral("de_DE"));
    auto *caption = m_window->findChild<QLabel *>(QStringLiteral("pageCaption"));
    QVERIFY(caption);
    QCOMPARE(caption->text(), QStringLiteral("Start"));
}

void TestApplication::setLanguageEvent_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QByteArray>("fileContent"); // written as ui_<code>.qm when not empty
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("expectedHeader");

    // The window is German when these rows start (the test before).
    const QString german = QStringLiteral("Scan starten");
    QTest::newRow("no such file") << QStringLiteral("fr_FR") << QByteArray() << false << german;
    QTest::newRow("corrupt file") << QStringLiteral("zz_ZZ")
                                  << QByteArray("not a translation\0\x3c\xb8", 20) << false << german;
    QTest::newRow("empty code") << QString() << QByteArray() << false << german;
    QTest::newRow("en_GB") << QStringLiteral("en_GB") << QByteArray() << true
                           << QStringLiteral("Start Scan");
    // A code without a file of its own loads the file of its language.
    QTest::newRow("de_DE_AT") << QStringLiteral("de_DE_AT") << QByteArray() << true << german;
}

void TestApplication::setLanguageEvent()
{
    QFETCH(QString, code);
    QFETCH(QByteArray, fileContent);
    QFETCH(bool, loads);
    QFETCH(QString, expectedHeader);

    const QString language = application->language();
    const QString stored = storedLanguage();
    const QString file = resourcesPath() + QLatin1String("ui_") + code + QLatin1String(".qm");
    if (!fileContent.isEmpty()) {
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(fileContent);
    }
    QCoreApplication::postEvent(application, new CH::SetLanguageEvent(code));
    QCoreApplication::sendPostedEvents(application);
    if (!fileContent.isEmpty())
        QFile::remove(file);

    // A language that does not load changes nothing, not even the texts.
    QCOMPARE(application->language(), loads ? code : language);
    QCOMPARE(storedLanguage(), loads ? code : stored);
    QTRY_COMPARE(header(), expectedHeader);
}

void TestApplication::forwardedNoUiAloneLeavesWindowHidden()
{
    m_window->hide();
    QCOMPARE(application->handleCommandLine({QStringLiteral("/NOUI"), QStringLiteral("/noui")}), 1);
    QTest::qWait(50);
    QVERIFY(!m_window->isVisible());
    QCOMPARE(application->handleCommandLine({QString()}), 1);
    QTRY_VERIFY(m_window->isVisible());
}

void TestApplication::exitLeavesEventLoop_data()
{
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("loopResult");
    // The loop below ends with 42 unless the forwarded command ended it.
    QTest::newRow("/EXIT") << QStringLiteral("/EXIT") << 42;
    QTest::newRow("/exit") << QStringLiteral("/exit") << 0;
}

void TestApplication::exitLeavesEventLoop()
{
    QFETCH(QString, argument);
    QFETCH(int, loopResult);

    QProcess later;
    connect(&later, &QProcess::finished, application, [] {
        QTimer::singleShot(300, [] { QCoreApplication::exit(42); });
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(60000);
    startLater(later, {argument});
    QCOMPARE(QCoreApplication::exec(), loopResult);
    QTRY_COMPARE_WITH_TIMEOUT(later.state(), QProcess::NotRunning, 30000);
    QCOMPARE(later.exitCode(), 1);
}

int main(int argc, char **argv)
{
    TestSupport::TempDataFolders dataFolders;
    folders = &dataFolders;
    CH::Application app(argc, argv, productName(), QStringLiteral("ui_"));
    application = &app;
    TestApplication test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_application.moc"
