/*
 * Implements the shared page base. The constructor connects the page's startScan and cancelScan
 * signals to a ScanConsumer, and the consumer's progress signals to virtual no-op slots that pages
 * override. switchPage reaches the main window through a posted event. The themed background is
 * painted under the child widgets, and language changes are routed to setTexts.
 */
#include "gui/baseinfopage.h"

#include "app/theme.h"
#include "gui/switchpageevent.h"
#include "repair/scanconsumer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>

QEvent::Type SwitchPageEvent::eventType()
{
    // The event type is registered once, on first use, and the same value is shared by the pages
    // that post the event and the window that checks it.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

BaseInfoPage::BaseInfoPage(const QString &backgroundName, ScanConsumer *consumer,
                           QWidget *mainWindow, QWidget *parent, Qt::WindowFlags flags)
    : QWidget(parent ? parent : mainWindow, flags)
    , m_consumer(consumer)
    , m_mainWindow(mainWindow)
{
    setBackground(backgroundName);
    // A page without a consumer still draws its background but gets no scan signals.
    if (!consumer)
        return;
    connect(this, &BaseInfoPage::startScan, consumer, &ScanConsumer::startScan);
    connect(this, &BaseInfoPage::cancelScan, consumer, &ScanConsumer::cancelScan);
    connect(consumer, &ScanConsumer::scanStarted, this, &BaseInfoPage::on_scanStarted);
    connect(consumer, &ScanConsumer::scanFinished, this, &BaseInfoPage::on_scanFinished);
    connect(consumer, &ScanConsumer::scanCanceled, this, &BaseInfoPage::on_scanCanceled);
    connect(consumer, &ScanConsumer::scanProblemType, this, &BaseInfoPage::on_scanProblemType);
    connect(consumer, &ScanConsumer::testObject, this, &BaseInfoPage::on_testObject);
    connect(consumer, &ScanConsumer::problemDetected, this, &BaseInfoPage::on_problemDetected);
    connect(consumer, &ScanConsumer::repairStarted, this, &BaseInfoPage::on_repairStarted);
    connect(consumer, &ScanConsumer::repairFinished, this, &BaseInfoPage::on_repairFinished);
    connect(consumer, &ScanConsumer::problemRepaired, this, &BaseInfoPage::on_problemRepaired);
    connect(consumer, &ScanConsumer::failedCreateBackup, this,
            &BaseInfoPage::on_failedCreateBackup);
}

BaseInfoPage::~BaseInfoPage() = default;

void BaseInfoPage::on_scanStarted() {}
void BaseInfoPage::on_scanFinished() {}
void BaseInfoPage::on_scanCanceled() {}
void BaseInfoPage::on_scanProblemType(Tidy::ProblemType) {}
void BaseInfoPage::on_testObject(const QString &) {}
void BaseInfoPage::on_problemDetected(const Tidy::RProblem &) {}
void BaseInfoPage::on_repairStarted() {}
void BaseInfoPage::on_repairFinished() {}
void BaseInfoPage::on_problemRepaired(const Tidy::RProblem &) {}
void BaseInfoPage::on_failedCreateBackup(const QString &) {}

void BaseInfoPage::setTexts() {}

void BaseInfoPage::switchPage(int index) const
{
    if (m_mainWindow)
        QCoreApplication::postEvent(m_mainWindow, new SwitchPageEvent(index));
}

void BaseInfoPage::setBackground(const QString &imageName)
{
    m_backgroundName = imageName;
    // An empty name clears the pixmap, so paintEvent then draws nothing of its own.
    m_background = imageName.isEmpty() ? QPixmap()
                                        : CH::GUI::Theme::instance()->pixmap(imageName);
    update();
}

void BaseInfoPage::paintEvent(QPaintEvent *event)
{
    if (!m_background.isNull()) {
        QPainter painter(this);
        // The image is stretched over the whole widget rectangle.
        painter.drawPixmap(rect(), m_background);
    }
    QWidget::paintEvent(event);
}

void BaseInfoPage::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        setTexts();
    QWidget::changeEvent(event);
}
