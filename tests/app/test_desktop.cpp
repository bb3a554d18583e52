// The PeakPacePC program as processes on one Wine prefix, on xcb under
// Xvfb with a tray host (run-gui-test.sh): one instance per prefix, "/exit",
// "/noUI", stale locks and sockets, broken resources. Windows are found
// with xdotool.
#include "app/branding.h"
#include "app/instancechannel.h"

#include "platform/target.h"
#include "platform/wine/wine_prefix.h"
#include "support/minimalprefix.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <vector>

namespace {

// Upper bound for every wait in this file, whether on a process, a window count or an answer from
// the instance.
constexpr int kTimeoutMs = 30000;

// Visible top-level windows titled with the product name.
int visibleWindows()
{
    // xdotool prints one window id per line, each ending in a newline, so the split always yields
    // one empty part more than there are ids. For example "11\n22\n" gives three parts and the
    // count is 2, while empty output gives one part and the count is 0.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                   QStringLiteral("^PeakPace PC$")});
    // Returns -1 if xdotool hangs. No caller waits for -1, so waitForVisibleWindows just polls
    // again.
    if (!xdotool.waitForFinished(10000))
        return -1;
    return int(xdotool.readAllStandardOutput().split('\n').count() - 1);
}

// Polls every 100 ms until the count matches exactly, so too many windows fail just like too few.
// Returns false once kTimeoutMs has passed.
bool waitForVisibleWindows(int count)
{
    QDeadlineTimer deadline(kTimeoutMs);
    while (visibleWindows() != count) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(100);
    }
    return true;
}

} // namespace

// Each test gets a fresh temporary folder holding a minimal prefix and the data folders. Every
// process a test starts is owned by m_processes and killed in cleanup if it is still running.
class TestDesktop : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void simultaneousStartsLeaveOneInstance();
    void noUiStartsInTrayOnly_data();
    void noUiStartsInTrayOnly();
    void killedInstanceLeavesNoObstacle();
    void brokenResources_data();
    void brokenResources();
    void prefixProblems_data();
    void prefixProblems();

private:
    // Runs the program with "--wineprefix m_prefix" in front of the given arguments. An empty
    // program means the path in PP_PEAKPACEPC. The returned pointer stays owned by m_processes and
    // is valid until cleanup.
    QProcess *start(const QStringList &arguments, const QString &program = QString());
    // Waits until the instance answers a command line that changes nothing
    // visible; its start-up, including showing or not showing the window,
    // is then done.
    bool waitUntilAnswering();
    // Ends the running instance with "/exit" and checks it ended with 0.
    void exitInstance(QProcess *instance);
    // Depends on the prefix of the current test, so each test talks to its own instance and its
    // own socket and lock files.
    QString serverName() const { return CH::instanceServerName(productName(), m_prefix); }

    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_prefix;
    // Every process started in the current test, including the short-lived ones that hand their
    // command line over.
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

void TestDesktop::init()
{
    // Replacing the pointer removes the previous test's folder, and with it any socket or lock
    // left there.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_prefix = m_dir->filePath(QStringLiteral("prefix"));
    QVERIFY(TestSupport::makeMinimalWinePrefix(m_prefix));
    // Both variables are inherited by the started programs, so their settings and logs stay inside
    // the temporary folder. brokenResources writes its settings file under "data".
    qputenv("PEAKPACE_DATA_DIR", m_dir->filePath(QStringLiteral("data")).toLocal8Bit());
    qputenv("PEAKPACE_USER_DATA_DIR", m_dir->filePath(QStringLiteral("user")).toLocal8Bit());
    // Window counts are absolute, so a window left over from an earlier run would spoil every
    // later comparison.
    QCOMPARE(visibleWindows(), 0);
}

void TestDesktop::cleanup()
{
    // A test that failed early may leave its instance or helper processes running; killing them
    // stops them from taking over the next test's windows.
    for (const auto &process : m_processes) {
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished();
        }
    }
    m_processes.clear();
    // The next init requires zero windows, so this waits until the killed programs' windows are
    // really gone.
    QVERIFY(waitForVisibleWindows(0));
}

QProcess *TestDesktop::start(const QStringList &arguments, const QString &program)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(program.isEmpty() ? qEnvironmentVariable("PP_PEAKPACEPC") : program);
    process->setArguments(QStringList{QStringLiteral("--wineprefix"), m_prefix} + arguments);
    // The program's own output then shows up in the test log.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start();
    process->waitForStarted();
    m_processes.push_back(std::move(process));
    return m_processes.back().get();
}

bool TestDesktop::waitUntilAnswering()
{
    QDeadlineTimer deadline(kTimeoutMs);
    // The first element stands where the program path would be, and "/setLanguage" is the harmless
    // switch. NoInstance or NoAnswer leads to another try after 50 ms, each try allowing 2 s,
    // until kTimeoutMs runs out.
    while (CH::forwardCommandLine(serverName(), {QStringLiteral("probe"), QStringLiteral("/setLanguage")},
                                  false, 2000)
           != CH::ForwardResult::Delivered) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

void TestDesktop::exitInstance(QProcess *instance)
{
    // The "/exit" start hands its command line over and ends with 1, like every start that finds a
    // running instance. Only then is the instance expected to end by itself with 0.
    QProcess *exit = start({QStringLiteral("/exit")});
    QVERIFY(exit->waitForFinished(kTimeoutMs));
    QCOMPARE(exit->exitCode(), 1);
    QVERIFY(instance->waitForFinished(kTimeoutMs));
    QCOMPARE(instance->exitStatus(), QProcess::NormalExit);
    QCOMPARE(instance->exitCode(), 0);
}

void TestDesktop::simultaneousStartsLeaveOneInstance()
{
    std::vector<QProcess *> starts;
    // Four starts race for the same prefix, so exactly one must win.
    for (int i = 0; i < 4; ++i)
        starts.push_back(start({}));

    // All but one hand over and end with 1.
    QDeadlineTimer deadline(kTimeoutMs);
    QProcess *running = nullptr;
    // Each round counts the finished starts and requires exit code 1 from each of them. The last
    // start still running is kept as the survivor. The loop ends at exactly three finished and
    // fails if all four have ended or time runs out.
    for (;;) {
        int finished = 0;
        for (QProcess *process : starts) {
            if (process->state() == QProcess::NotRunning) {
                QCOMPARE(process->exitCode(), 1);
                ++finished;
            } else {
                running = process;
            }
        }
        if (finished == int(starts.size()) - 1)
            break;
        QVERIFY2(finished < int(starts.size()), "no instance kept running");
        QVERIFY2(!deadline.hasExpired(), "the starts did not settle");
        QTest::qWait(50);
    }
    // The survivor must answer, show exactly one window and still be running 300 ms later, rather
    // than ending after its start-up.
    QVERIFY(waitUntilAnswering());
    QVERIFY(waitForVisibleWindows(1));
    QVERIFY(!running->waitForFinished(300));

    // A later start brings it forward and ends.
    QProcess *later = start({});
    QVERIFY(later->waitForFinished(kTimeoutMs));
    QCOMPARE(later->exitCode(), 1);
    QCOMPARE(visibleWindows(), 1);
    exitInstance(running);
}

void TestDesktop::noUiStartsInTrayOnly_data()
{
    QTest::addColumn<QString>("argument");
    // The switch is matched without regard to case.
    QTest::newRow("/noUI") << QStringLiteral("/noUI");
    QTest::newRow("/NOUI") << QStringLiteral("/NOUI");
}

void TestDesktop::noUiStartsInTrayOnly()
{
    QFETCH(QString, argument);
    QProcess *instance = start({argument});
    QVERIFY(waitUntilAnswering());
    // Extra time so that a window appearing late would be counted.
    QTest::qWait(300);
    QCOMPARE(visibleWindows(), 0);

    // Any other forwarded command line shows the window.
    QCOMPARE(CH::forwardCommandLine(serverName(), {QStringLiteral("probe")}, false, kTimeoutMs),
             CH::ForwardResult::Delivered);
    QVERIFY(waitForVisibleWindows(1));
    exitInstance(instance);
}

void TestDesktop::killedInstanceLeavesNoObstacle()
{
    // SIGKILL gives the instance no chance to clean up, so its socket and ".lock" file stay
    // behind, as the two checks after it confirm. The next start must take over despite both.
    QProcess *killed = start({});
    QVERIFY(waitUntilAnswering());
    ::kill(pid_t(killed->processId()), SIGKILL);
    QVERIFY(killed->waitForFinished(kTimeoutMs));
    QVERIFY(QFile::exists(serverName()));
    QVERIFY(QFile::exists(serverName() + QLatin1String(".lock")));

    QProcess *next = start({});
    QVERIFY(waitUntilAnswering());
    QVERIFY(waitForVisibleWindows(1));
    QVERIFY(!next->waitForFinished(300));
    exitInstance(next);
}

void TestDesktop::brokenResources_data()
{
    // Each name is a path below the copy's Resources folder and is followed by the text written to
    // it.
    QTest::addColumn<QStringList>("files"); // name, content, name, content ...
    QTest::addColumn<QString>("language");  // stored before the start

    // Bytes that form no valid translation, list or image.
    const QString garbage = QStringLiteral("\x01\x02garbage\xff<<<");
    QTest::newRow("no Resources folder") << QStringList() << QString();
    QTest::newRow("corrupt theme and translation")
        << QStringList{QStringLiteral("default.theme"), QStringLiteral("<theme version=\"1.0\"><context"),
                       QStringLiteral("ui_de_DE.qm"), garbage, QStringLiteral("ui_en_GB.qm"), garbage,
                       QStringLiteral("languages.lst"), garbage}
        << QStringLiteral("de_DE");
    QTest::newRow("theme of broken images")
        << QStringList{QStringLiteral("default.theme"),
                       QStringLiteral("<theme version=\"1.0\"><context name=\"main\"><font name=\"caption_text\" "
                                      "type=\"text\"><size>-4</size><normal_color>#zz</normal_color></font>"
                                      "</context><graphics><main_background>images/bg.svg</main_background>"
                                      "<main>images/none.png</main><close_up_btn>images/bg.svg</close_up_btn>"
                                      "</graphics></theme>"),
                       QStringLiteral("images/bg.svg"), QStringLiteral("<svg xmlns=\"http://www.w3.org/2000/svg\""),
                       QStringLiteral("main.png"), garbage}
        << QStringLiteral("xx");
    QTest::newRow("skin file") << QStringList{QStringLiteral("default.theme"), QStringLiteral("<skin/>")}
                               << QString();
}

void TestDesktop::brokenResources()
{
    QFETCH(QStringList, files);
    QFETCH(QString, language);

    // A copy of the program with a Resources folder of its own.
    const QString bin = m_dir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString program = bin + QLatin1String("/PeakPacePC");
    QVERIFY(QFile::copy(qEnvironmentVariable("PP_PEAKPACEPC"), program));
    // Owner read, write and execute, so the copy can be run.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Works through name/content pairs; a trailing name without content is skipped.
    for (int i = 0; i + 1 < files.size(); i += 2) {
        const QString path = bin + QLatin1String("/Resources/") + files.at(i);
        // Creates subfolders such as "images" for names that contain them.
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Written as Latin-1, one byte per character.
        file.write(files.at(i + 1).toLatin1());
    }
    if (!language.isEmpty()) {
        // The settings file below the data folder set in init, holding the language the program
        // reads at start.
        const QString conf = m_dir->filePath(QStringLiteral("data/clear-harbor/PeakPace PC.conf"));
        QVERIFY(QDir().mkpath(QFileInfo(conf).path()));
        QFile file(conf);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\nLanguage=" + language.toLatin1() + "\n");
    }

    // Whatever is broken, the program must start, answer, show one window and exit with 0.
    QProcess *instance = start({}, program);
    QVERIFY(waitUntilAnswering());
    QVERIFY(waitForVisibleWindows(1));
    exitInstance(instance);
}

void TestDesktop::prefixProblems_data()
{
    QTest::addColumn<QString>("breakage");
    QTest::newRow("no prefix") << QStringLiteral("remove");
    QTest::newRow("corrupt registry") << QStringLiteral("corrupt");
    QTest::newRow("data folder is a file") << QStringLiteral("data file");
    QTest::newRow("log folder leads out of the prefix") << QStringLiteral("log link");
}

void TestDesktop::prefixProblems()
{
    QFETCH(QString, breakage);
    if (breakage == QLatin1String("remove")) {
        // The whole prefix is gone when the program starts.
        QVERIFY(QDir(m_prefix).removeRecursively());
    } else if (breakage == QLatin1String("corrupt")) {
        QFile file(m_prefix + QLatin1String("/system.reg"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // system.reg keeps only a header line followed by stray bytes.
        file.write("WINE REGISTRY Version 9\n\x01\x02");
    } else if (breakage == QLatin1String("log link")) {
        // The data folder inside the prefix, its log folder a link to a
        // folder outside.
        QVERIFY(QDir().mkpath(m_prefix + QLatin1String("/drive_c/ProgramData")));
        std::string error;
        // The prefix is opened here only to learn where the program will put its data folder. The
        // target is reset afterwards.
        const auto prefix = platform::WinePrefix::open(m_prefix.toStdString(), error);
        QVERIFY2(prefix, error.c_str());
        platform::setCurrentTarget(prefix);
        // Without the override, applyDataLocations picks the location inside the prefix. The
        // variable also stays unset for the program started below, so the program uses that same
        // folder.
        qunsetenv("PEAKPACE_DATA_DIR");
        CH::applyDataLocations();
        const QString data = commonDataPath();
        platform::setCurrentTarget(nullptr);
        QVERIFY2(data.contains(QLatin1String("/drive_c/")), qPrintable(data));
        QVERIFY(QDir().mkpath(data));
        QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("outside"))));
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("outside")),
                            data + QLatin1String("/Logs")));
    } else {
        // The data folder cannot be created: not even root can write there.
        QFile file(m_dir->filePath(QStringLiteral("data")));
        // An empty file stands where the data folder should be created.
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

    // A message box titled with the product name says why; closing it ends
    // the program with 1.
    QProcess *program = start({});
    QDeadlineTimer deadline(kTimeoutMs);
    while (visibleWindows() < 1) {
        QVERIFY2(program->state() == QProcess::Running,
                 qPrintable(QStringLiteral("the program ended without a message (status %1)")
                                .arg(program->exitCode())));
        QVERIFY2(!deadline.hasExpired(), "no message box came up");
        QTest::qWait(100);
    }
    // Return is sent again each round until the program has ended, so a key that reached no
    // focused box is repeated.
    while (program->state() != QProcess::NotRunning) {
        QVERIFY2(!deadline.hasExpired(), "the program did not end");
        QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"),
                           QStringLiteral("xdotool search --onlyvisible --name '^PeakPace PC$' "
                                          "windowfocus key Return 2>/dev/null")});
        program->waitForFinished(200);
    }
    QCOMPARE(program->exitStatus(), QProcess::NormalExit);
    QCOMPARE(program->exitCode(), 1);
    // A failed start must not leave a lock behind that would block the next start.
    QVERIFY(!QFile::exists(serverName() + QLatin1String(".lock")));
    // Nothing was written through the link.
    QCOMPARE(QDir(m_dir->filePath(QStringLiteral("outside")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// The test itself needs no GUI; the windows it counts belong to the programs it starts.
QTEST_GUILESS_MAIN(TestDesktop)
#include "test_desktop.moc"
