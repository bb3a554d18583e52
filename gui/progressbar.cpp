/*
 * Animates a label by swapping theme images every IntervalMs, from construction until destruction,
 * when it blanks the label.
 */
#include "gui/progressbar.h"

#include "app/theme.h"

#include <QTimer>

namespace CH {
namespace GUI {

ProgressBar::ProgressBar(const QString &baseName, QLabel *label, QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
    , m_label(label)
    , m_baseName(baseName)
{
    connect(m_timer, &QTimer::timeout, this, &ProgressBar::animate);
    m_timer->start(IntervalMs);
}

ProgressBar::~ProgressBar()
{
    if (m_label)
        m_label->setPixmap(QPixmap());
}

void ProgressBar::animate()
{
    if (!m_label)
        return;
    m_label->setPixmap(nextFrame());
}

QPixmap ProgressBar::nextFrame()
{
    // The pre-increment wraps 8 back to 1, so frames run 1 through 8 and the first shown is 1;
    // with base "progress_" the first image is "progress_1".
    if (++m_frame > FrameCount)
        m_frame = 1;
    return Theme::instance()->pixmap(QStringLiteral("%1%2").arg(m_baseName).arg(m_frame));
}

} // namespace GUI
} // namespace CH
