/*
 * Builds the set of startup scanners as children. These are the current user's and the machine's
 * Run and RunOnce keys, the two start menu order keys, and the MSConfig startupfolder and
 * startupreg keys. Every child is created once here, parented to this object. scan announces the
 * shared problem type before the base class scan.
 */
#include "engine/scanners/rscannerstartupitems.h"

#include "engine/scanners/rscannermenuorder.h"
#include "engine/scanners/rscannerstartupitem.h"

namespace Tidy {

RScannerStartupItems::RScannerStartupItems(const QSet<QString> &ignored, QObject *parent)
    : IMultipleScanner(parent)
{
    // run starts with a backslash, so user + run gives
    // Software\Microsoft\Windows\CurrentVersion\Run, and adding "Once" gives ...\RunOnce.
    const QString run = QStringLiteral("\\Microsoft\\Windows\\CurrentVersion\\Run");
    const QString user = QStringLiteral("Software");
    const QString machine = QStringLiteral("SOFTWARE");
    // menuOrder and msconfig end with a backslash, so suffixes attach directly, as in
    // ...\MenuOrder\Start Menu\Programs.
    const QString menuOrder =
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\MenuOrder\\");
    const QString msconfig = QStringLiteral("SOFTWARE\\Microsoft\\Shared Tools\\MSConfig\\");

    // Each RScannerStartupItem also covers the Wow6432Node twin of its path, which wowPath builds
    // after the first component.
    addChild(new RScannerStartupItem(platform::HKeyCurrentUser, user + run, ignored, this));
    addChild(new RScannerStartupItem(platform::HKeyCurrentUser, user + run + QLatin1String("Once"),
                                     ignored, this));
    // The menu order scanners take the current user hive and have no 32-bit twin.
    addChild(new RScannerMenuOrder(menuOrder + QLatin1String("Start Menu\\Programs"), ignored,
                                   this));
    addChild(new RScannerMenuOrder(menuOrder + QLatin1String("Start Menu2\\Programs"), ignored,
                                   this));
    addChild(new RScannerStartupItem(platform::HKeyLocalMachine, machine + run, ignored, this));
    addChild(new RScannerStartupItem(platform::HKeyLocalMachine,
                                     machine + run + QLatin1String("Once"), ignored, this));
    // The MSConfig keys lie under SOFTWARE of the machine hive, so their twins are
    // SOFTWARE\Wow6432Node\Microsoft\Shared Tools\MSConfig\....
    addChild(new RScannerStartupItem(platform::HKeyLocalMachine,
                                     msconfig + QLatin1String("startupfolder"), ignored, this));
    addChild(new RScannerStartupItem(platform::HKeyLocalMachine,
                                     msconfig + QLatin1String("startupreg"), ignored, this));
}

RScannerStartupItems::~RScannerStartupItems() = default;

void RScannerStartupItems::scan()
{
    emit scanProblemType(BrokenStartupEntries);
    IMultipleScanner::scan();
}

} // namespace Tidy
