#pragma once

#include <QLabel>

namespace CH {
namespace GUI {

// A label that reports the pointer entering and leaving it and mouse
// presses on it (captions that act like their buttons).
class PushLabel : public QLabel
{
    Q_OBJECT

public:
    explicit PushLabel(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    explicit PushLabel(const QString &text, QWidget *parent = nullptr, Qt::WindowFlags flags = {});

signals:
    void enter();
    void leave();
    void press();

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace GUI
} // namespace CH
