#pragma once

#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;

namespace CH {
namespace GUI {

// A busy indicator: shows the theme images base name + 1 ... 8 in turn on a
// label, one every 100 ms, while it exists. Known base names: "progress_"
// and "progress_big_".
class ProgressBar : public QObject
{
    Q_OBJECT

public:
    static constexpr int FrameCount = 8;
    static constexpr int IntervalMs = 100;

    ProgressBar(const QString &baseName, QLabel *label, QObject *parent = nullptr);
    // Clears the label's pixmap.
    ~ProgressBar() override;

    QTimer *timer() const { return m_timer; }
    int frame() const { return m_frame; }
    QLabel *label() const { return m_label; }

public slots:
    // Shows the next frame; does nothing without a label.
    void animate();

private:
    QPixmap nextFrame();

    QTimer *m_timer;
    // Guarded: the label may go before the bar.
    QPointer<QLabel> m_label;
    QString m_baseName;
    int m_frame = 0;
};

} // namespace GUI
} // namespace CH
