// The common base of the main window's pages and popups: a background drawn
// from the theme, tied to the scan controller and the main window.
#pragma once

#include "engine/rproblem.h"
#include "repair/scanconsumer.h"

#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QWidget>


class BaseInfoPage : public QWidget
{
    Q_OBJECT

public:
    // backgroundName: the theme image drawn over the whole page (empty for
    // none). consumer and mainWindow stay with the page; mainWindow
    // receives the page's SwitchPageEvents. parent defaults to mainWindow.
    BaseInfoPage(const QString &backgroundName, ScanConsumer *consumer, QWidget *mainWindow,
                 QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~BaseInfoPage() override;

    ScanConsumer *consumer() const { return m_consumer; }
    QWidget *mainWindow() const { return m_mainWindow; }
    QPixmap background() const { return m_background; }

signals:
    void startScan();
    void cancelScan();

public slots:
    // The controller's signals of the same names without "on_"; no-ops
    // unless a page overrides them.
    virtual void on_scanStarted();
    virtual void on_scanFinished();
    virtual void on_scanCanceled();
    virtual void on_scanProblemType(Tidy::ProblemType type);
    virtual void on_testObject(const QString &object);
    virtual void on_problemDetected(const Tidy::RProblem &problem);
    virtual void on_repairStarted();
    virtual void on_repairFinished();
    virtual void on_problemRepaired(const Tidy::RProblem &problem);
    virtual void on_failedCreateBackup(const QString &path);

protected:
    // Sets the translated texts; called by each page's constructor and on
    // every language change.
    virtual void setTexts();
    // Posts a SwitchPageEvent with that page index to the main window.
    void switchPage(int index) const;
    // Reloads the background image from the theme.
    void setBackground(const QString &imageName);

    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QPointer<ScanConsumer> m_consumer;
    QPointer<QWidget> m_mainWindow;
    QString m_backgroundName;
    QPixmap m_background;
};
