/*
 * Steps a tray icon through numbered theme pixmaps on a timer that starts in the constructor and
 * runs until the animator, a child of the tray icon, is destroyed. Each subclass fixes the base
 * name and the frame count and shows frame 1 at once, so the first timer tick shows frame 2.
 */
#include "gui/trayanimator.h"

#include "app/theme.h"

#include <QSystemTrayIcon>
#include <QTimer>

namespace CH {
namespace GUI {

TrayAnimator::TrayAnimator(QSystemTrayIcon *tray, const QString &baseName)
    : QObject(tray)
    , m_timer(new QTimer(this))
    , m_tray(tray)
    , m_baseName(baseName)
{
    connect(m_timer, &QTimer::timeout, this, &TrayAnimator::animate);
    m_timer->start(IntervalMs);
}

void TrayAnimator::animate()
{
    m_tray->setIcon(QIcon(nextFrame()));
}

QPixmap TrayAnimator::nextFrame()
{
    // This wraps after the last frame. With 3 frames starting from 1, the icons shown are 2, 3, 1,
    // 2, and so on.
    if (++m_frame > frameCount())
        m_frame = 1;
    return framePixmap(m_frame);
}

QPixmap TrayAnimator::framePixmap(int frame) const
{
    // Frame 3 with base name "scan" asks the theme for the pixmap "scan3".
    return Theme::instance()->pixmap(QStringLiteral("%1%2").arg(m_baseName).arg(frame));
}

ScanningAnimator::ScanningAnimator(QSystemTrayIcon *tray)
    : TrayAnimator(tray, QStringLiteral("scan"))
{
    tray->setIcon(QIcon(framePixmap(1)));
}

UpdatingAnimator::UpdatingAnimator(QSystemTrayIcon *tray)
    : TrayAnimator(tray, QStringLiteral("update"))
{
    tray->setIcon(QIcon(framePixmap(1)));
}

} // namespace GUI
} // namespace CH
