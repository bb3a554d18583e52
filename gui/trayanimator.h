#pragma once

#include <QObject>
#include <QPixmap>
#include <QString>

class QSystemTrayIcon;
class QTimer;

namespace CH {
namespace GUI {

// Animates a tray icon with the theme images base name + 1 ... frameCount(),
// one every 500 ms, while it exists. The tray icon is its Qt parent.
class TrayAnimator : public QObject
{
    Q_OBJECT

public:
    static constexpr int IntervalMs = 500;

    TrayAnimator(QSystemTrayIcon *tray, const QString &baseName);

    QTimer *timer() const { return m_timer; }
    int frame() const { return m_frame; }
    QString baseName() const { return m_baseName; }

public slots:
    // Sets the tray icon to the next frame.
    void animate();

protected:
    virtual QPixmap nextFrame();
    virtual int frameCount() const = 0;

    QPixmap framePixmap(int frame) const;

    QTimer *m_timer;
    QSystemTrayIcon *m_tray;
    QString m_baseName;
    int m_frame = 1;
};

// Tray animation while a scan runs: "scan1" ... "scan3".
class ScanningAnimator : public TrayAnimator
{
    Q_OBJECT

public:
    explicit ScanningAnimator(QSystemTrayIcon *tray);

protected:
    int frameCount() const override { return 3; }
};

// Tray animation while an update runs: "update1" ... "update4".
class UpdatingAnimator : public TrayAnimator
{
    Q_OBJECT

public:
    explicit UpdatingAnimator(QSystemTrayIcon *tray);

protected:
    int frameCount() const override { return 4; }
};

} // namespace GUI
} // namespace CH
