/*
 * Forwards the pointer entering or leaving the label, and mouse presses on it, as the enter, leave
 * and press signals; each signal is emitted before the base QLabel handler runs.
 */
#include "gui/pushlabel.h"

namespace CH {
namespace GUI {

PushLabel::PushLabel(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags)
{
}

PushLabel::PushLabel(const QString &text, QWidget *parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags)
{
}

void PushLabel::enterEvent(QEnterEvent *event)
{
    emit enter();
    QLabel::enterEvent(event);
}

void PushLabel::leaveEvent(QEvent *event)
{
    emit leave();
    QLabel::leaveEvent(event);
}

void PushLabel::mousePressEvent(QMouseEvent *event)
{
    emit press();
    QLabel::mousePressEvent(event);
}

} // namespace GUI
} // namespace CH
