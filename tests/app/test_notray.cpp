// Without a tray host the program says so and ends with 1 (xcb under Xvfb,
// no trayer: run-gui-test.sh --no-tray).
#include "app/application.h"
#include "app/branding.h"

#include "support/messageboxes.h"
#include "support/minimalprefix.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// The closer must exist before checkSystemTray runs, because the check opens its message box
// synchronously and the test then reads back what the closer saw.
class TestNoTray : public QObject
{
    Q_OBJECT

private slots:
    void checkShowsMessage();
    void programEndsWithOne();
};

void TestNoTray::checkShowsMessage()
{
    TestSupport::MessageBoxCloser closer;
    // Under Xvfb with no tray host the check fails, shows exactly one box titled with the product
    // name, and returns false.
    QVERIFY(!CH::checkSystemTray());
    QCOMPARE(closer.titles(), QStringList{productName()});
    QCOMPARE(closer.texts(), QStringList{QStringLiteral("Could not detect any system tray on the system")});
}

void TestNoTray::programEndsWithOne()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString prefix = dir.filePath(QStringLiteral("prefix"));
    QVERIFY(TestSupport::makeMinimalWinePrefix(prefix));
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PEAKPACE_DATA_DIR"), dir.filePath(QStringLiteral("data")));
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // PP_PEAKPACEPC names the program binary. PEAKPACE_DATA_DIR points into the temporary folder,
    // so the Logs check at the end sees only this run.
    program.start(qEnvironmentVariable("PP_PEAKPACEPC"), {QStringLiteral("--wineprefix"), prefix});

    // The message box comes up; Return presses its OK button.
    QVERIFY(program.waitForStarted());
    // The loop gives the program 30 seconds to end. Each 200 ms pass retries the key press,
    // because the box may not be mapped yet when a pass runs.
    QDeadlineTimer deadline(30000);
    while (program.state() != QProcess::NotRunning) {
        QVERIFY2(!deadline.hasExpired(), "the program did not end");
        // Errors from the key-press tool are discarded. Before the window exists the search finds
        // nothing and the pass is simply repeated.
        QProcess::execute(QStringLiteral("sh"),
                          {QStringLiteral("-c"), QStringLiteral("xdotool search --onlyvisible --name "
                                                                "'^PeakPace PC$' windowfocus key Return "
                                                                "2>/dev/null")});
        program.waitForFinished(200);
    }
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    // A crash would fail the exit-status check above, so a code of 1 here means the program ended
    // on purpose.
    QCOMPARE(program.exitCode(), 1);
    // Nothing of the data folder was touched.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("data/Logs"))));
}

QTEST_MAIN(TestNoTray)
#include "test_notray.moc"
