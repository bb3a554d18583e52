#pragma once

#include <QSystemTrayIcon>

namespace CH {
namespace GUI {

class TrayAnimator;

// The program's tray icon: the image "main" while idle, animated while an
// update (state 1) or a scan (state 2) runs.
class SystemTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    enum State { Idle = 0, Updating = 1, Scanning = 2 };

    explicit SystemTrayIcon(QObject *parent = nullptr);

    // Switches the look; setting the current state again changes nothing.
    // The previous animation always ends first, so at most one runs.
    void setState(int state);
    int currentState() const { return state; }
    TrayAnimator *currentAnimator() const { return animator; }

private:
    int state = Idle;
    TrayAnimator *animator = nullptr;
};

} // namespace GUI
} // namespace CH
