/*
 * Keeps the tray icon in step with the program's state: it shows the theme image main when idle,
 * and creates an animator parented to this icon while updating or scanning.
 */
#include "gui/systemtrayicon.h"

#include "app/theme.h"
#include "gui/trayanimator.h"

namespace CH {
namespace GUI {

SystemTrayIcon::SystemTrayIcon(QObject *parent)
    : QSystemTrayIcon(parent)
{
    setIcon(QIcon(Theme::instance()->pixmap(QStringLiteral("main"))));
}

void SystemTrayIcon::setState(int newState)
{
    if (newState == state)
        return;
    // Deleting a null pointer does nothing, so leaving Idle needs no check.
    delete animator;
    animator = nullptr;
    state = newState;
    switch (state) {
    case Updating:
        animator = new UpdatingAnimator(this);
        break;
    case Scanning:
        animator = new ScanningAnimator(this);
        break;
    default:
        // Idle, and any unknown state, shows the still image.
        setIcon(QIcon(Theme::instance()->pixmap(QStringLiteral("main"))));
        break;
    }
}

} // namespace GUI
} // namespace CH
