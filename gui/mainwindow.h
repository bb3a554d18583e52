// The program's top-level window: frameless, drawn from the theme, living
// in the system tray. For now it holds one placeholder page.
#pragma once

#include <QColor>
#include <QPoint>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>

class QLabel;
class QPushButton;

namespace CH {
namespace GUI {
class SystemTrayIcon;
}
} // namespace CH

class MainWindow : public QWidget
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~MainWindow() override;

    CH::GUI::SystemTrayIcon *trayIcon() const { return m_trayIcon; }

public slots:
    void setTheme();
    // Shows the window normally and brings it to the foreground.
    void on_showWindow();

private slots:
    void on_minButton_clicked();
    void on_closeButton_clicked();
    void on_trayIconActivated(QSystemTrayIcon::ActivationReason reason);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void customEvent(QEvent *event) override;

private:
    void retranslate();

    QPixmap m_background;
    QColor m_outlineColor;
    bool m_dragging = false;
    QPoint m_dragOffset;

    QLabel *m_pageCaption = nullptr;
    QPushButton *m_minButton = nullptr;
    QPushButton *m_closeButton = nullptr;
    QLabel *m_headerLabel = nullptr;
    QLabel *m_textLabel = nullptr;
    QLabel *m_versionLabel = nullptr;
    CH::GUI::SystemTrayIcon *m_trayIcon = nullptr;
};
