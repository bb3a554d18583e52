// Screenshots of the scan road for docs/: a copy of the template Wine
// prefix with planted broken entries, the pages in a 760 x 400 frame over
// the main window's background, driven as a user would.
// Usage (under Xvfb, see scripts/page-screenshots.sh): pageshots OUTDIR
#include "gui/homepage.h"
#include "gui/popups.h"
#include "gui/resulttreewidget.h"
#include "gui/scanadvancedpage.h"
#include "gui/scancompletedpage.h"
#include "gui/scanpage.h"
#include "gui/scanstandardpage.h"
#include "gui/switchpageevent.h"

#include "app/branding.h"
#include "app/theme.h"
#include "platform/wine/wine_prefix.h"
#include "repair/scanconsumer.h"
#include "support/wineprefix.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Registry text with CRLF line ends, imported into the prefix copy by regedit so the scan has the
// planted entries to report; the uninstall entry carries a long path.
const char kBreakage[] =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\ghosttool.exe]\r\n"
        "@=\"C:\\\\Program Files\\\\GhostTool\\\\ghosttool.exe\"\r\n"
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run]\r\n"
        "\"GhostTray\"=\"\\\"C:\\\\Program Files\\\\GhostTool\\\\tray.exe\\\" /background\"\r\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\GhostTool]\r\n"
        "\"DisplayName\"=\"Ghost Tool\"\r\n"
        "\"UninstallString\"=\"C:\\\\Program Files\\\\GhostTool\\\\a folder with a rather long name that goes on\\\\and on\\\\uninst.exe\"\r\n";

// A fixed 800 x 440 window whose 20-pixel margins leave a 760 x 400 stack for the pages, painted
// with the theme's main background.
class Host : public QWidget
{
public:
    Host()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 20, 20, 20);
        stack = new QStackedWidget(this);
        layout->addWidget(stack);
        setFixedSize(800, 440);
    }
    QStackedWidget *stack;

protected:
    // Pages ask for a page change through a SwitchPageEvent; an index outside the stack is
    // ignored.
    void customEvent(QEvent *event) override
    {
        if (event->type() == SwitchPageEvent::eventType()) {
            const int page = static_cast<SwitchPageEvent *>(event)->page();
            if (page >= 0 && page < stack->count())
                stack->setCurrentIndex(page);
        }
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.drawPixmap(rect(), CH::GUI::Theme::instance()->pixmap(QStringLiteral("main_background")));
    }
};

// Prints the reason and gives main's exit code 1.
int fail(const char *what)
{
    std::fprintf(stderr, "pageshots: %s\n", what);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 2)
        return fail("usage: pageshots OUTDIR");
    const QString out = QFile::decodeName(argv[1]);
    QDir().mkpath(out);
    Tidy::registerMetaTypes();
    QTemporaryDir config;
    // Settings written during the run go to a temporary directory that is removed when main
    // returns.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    // Keeps a data directory set in the caller's environment out of this run.
    qunsetenv("PEAKPACE_DATA_DIR");

    TestSupport::WinePrefixCopy prefix;
    if (!prefix.isValid())
        return fail(qPrintable(prefix.error()));
    const QString plant = prefix.scratchDir() + QLatin1String("/plant.reg");
    QFile file(plant);
    if (!file.open(QIODevice::WriteOnly))
        return fail("cannot write the planted entries");
    file.write(kBreakage);
    file.close();
    // Imports the planted entries silently, handing Wine the Windows form of the file's path.
    if (!prefix.runWine({QStringLiteral("regedit"), QStringLiteral("/S"),
                         TestSupport::WinePrefixCopy::windowsPath(plant)}))
        return fail(qPrintable(prefix.error()));
    std::string message;
    auto target = platform::WinePrefix::open(prefix.dir().toStdString(), message);
    if (!target)
        return fail(message.c_str());
    // The prefix becomes the current target before data locations and application identity are set
    // up.
    platform::setCurrentTarget(target);
    CH::applyDataLocations();
    CH::initApplicationIdentity();
    const QString resources = QStringLiteral(PP_RESOURCES_DIR);
    if (!CH::GUI::Theme::instance()->load(resources + QLatin1String("/default.theme"),
                                          resources + QLatin1Char('/'), 1))
        return fail("cannot load the theme");

    ScanConsumer consumer;
    Host host;
    auto *home = new HomePage(&consumer, &host);
    auto *scan = new ScanPage(&consumer, &host);
    auto *standard = new ScanStandardPage(&consumer, &host);
    auto *advanced = new ScanAdvancedPage(&consumer, &host);
    auto *completed = new ScanCompletedPage(&consumer, &host);
    // The order of addWidget gives each page its stack index, the index a SwitchPageEvent selects.
    for (QWidget *page : {static_cast<QWidget *>(home), static_cast<QWidget *>(scan),
                          static_cast<QWidget *>(standard), static_cast<QWidget *>(advanced),
                          static_cast<QWidget *>(completed)})
        host.stack->addWidget(page);
    host.show();
    if (!QTest::qWaitForWindowExposed(&host))
        return fail("the window does not show");
    // Waits briefly so pending paints finish before the window is grabbed.
    auto shoot = [&](const char *name) {
        QTest::qWait(150);
        host.grab().save(out + QLatin1Char('/') + QLatin1String(name));
    };
    shoot("home-before.png");

    // Progress: taken while the scan runs (the scan waits for the picture).
    QObject::connect(&consumer, &ScanConsumer::problemDetected, &host, [&] {
        // Grabs the window once, on the twelfth problem, while the scan is still running.
        if (consumer.problems().size() == 12)
            host.grab().save(out + QLatin1String("/scan-progress.png"));
    });
    QSignalSpy finished(&consumer, &ScanConsumer::scanFinished);
    QTest::mouseClick(home->findChild<QAbstractButton *>(QStringLiteral("scanButton")), Qt::LeftButton);
    if (!finished.wait(300000))
        return fail("the scan does not end");
    QTest::qWait(200);
    shoot("result-tree.png");

    QSignalSpy repaired(&consumer, &ScanConsumer::repairFinished);
    QTest::mouseClick(completed->findChild<QAbstractButton *>(QStringLiteral("repairNowButton")),
                      Qt::LeftButton);
    if (!repaired.wait(300000))
        return fail("the repair does not end");
    shoot("popup-repair-progress.png");
    // Waits until the done popup appears or the progress popup is gone.
    if (!QTest::qWaitFor([&] { return completed->donePopup() || !completed->progressPopup(); }, 10000))
        return fail("the repair popup stays");
    shoot("popup-repair-done.png");
    // Closes the done popup through its button, as a user would, before the home page is shot.
    if (completed->donePopup())
        QTest::mouseClick(completed->donePopup()->findChild<QAbstractButton *>(QStringLiteral("closeButton")),
                          Qt::LeftButton);
    QTest::qWait(300);
    shoot("home-after.png");

    auto *popup = new PopupStartup(&consumer, &host);
    popup->move(100, 60);
    popup->show();
    shoot("popup-startup.png");
    delete popup;
    return 0;
}
