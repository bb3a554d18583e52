/*
 * Builds the main window's stack pages by index and supplies a title-only page for indexes without
 * a page class. createPage maps each listed index to its page class, passing the scan controller
 * and the window. Any other index gets a PlaceholderPage, whose label takes the window's title for
 * that index and is retitled whenever the language changes.
 */
#include "gui/pages.h"

#include "app/theme.h"
#include "gui/homepage.h"
#include "gui/mainwindow.h"
#include "gui/scanadvancedpage.h"
#include "gui/scancompletedpage.h"
#include "gui/scanpage.h"
#include "gui/scanstandardpage.h"
#include "gui/optionspage.h"
#include "gui/reverserepairpage.h"
#include "gui/settingsignorelistpage.h"
#include "gui/settingspage.h"
#include "gui/settingsscheduledscanpage.h"
#include "gui/settingsstandardpage.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

PlaceholderPage::PlaceholderPage(int index, ScanConsumer *, MainWindow *window)
    : QWidget(window)
    , m_index(index)
    , m_title(new QLabel(this))
{
    m_title->setObjectName(QStringLiteral("titleLabel"));
    m_title->setAlignment(Qt::AlignCenter);
    // The title uses the home context's bold header style, so placeholder titles look like the
    // home page heading.
    CH::GUI::Theme::instance()->context(QStringLiteral("home")).apply(QStringLiteral("header_bold_text"), m_title);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    setTexts();
}

void PlaceholderPage::changeEvent(QEvent *event)
{
    // Retitling on LanguageChange keeps the label in step with a translator switch, and the base
    // call still runs so QWidget handles the event too.
    if (event->type() == QEvent::LanguageChange)
        setTexts();
    QWidget::changeEvent(event);
}

void PlaceholderPage::setTexts()
{
    m_title->setText(MainWindow::pageTitle(m_index));
}

QWidget *createPage(int index, ScanConsumer *consumer, MainWindow *window)
{
    // One line per page as the pages arrive.
    switch (index) {
    case MainWindow::HomePageIndex: return new HomePage(consumer, window);
    case MainWindow::ScanPageIndex: return new ScanPage(consumer, window);
    case MainWindow::ScanStandardPageIndex: return new ScanStandardPage(consumer, window);
    case MainWindow::ScanAdvancedPageIndex: return new ScanAdvancedPage(consumer, window);
    case MainWindow::ScanCompletedPageIndex: return new ScanCompletedPage(consumer, window);
    case MainWindow::ReverseRepairPageIndex: return new ReverseRepairPage(consumer, window);
    case MainWindow::SettingsPageIndex: return new SettingsPage(consumer, window);
    case MainWindow::SettingsStandardPageIndex: return new SettingsStandardPage(consumer, window);
    case MainWindow::SettingsIgnoreListPageIndex: return new SettingsIgnoreListPage(consumer, window);
    case MainWindow::SettingsScheduledScanPageIndex: return new SettingsScheduledScanPage(consumer, window);
    case MainWindow::OptionsPageIndex: return new OptionsPage(consumer, window);
    default:
        // Every unlisted index, negative ones included, lands here rather than returning null, so
        // the caller always gets a widget.
        return new PlaceholderPage(index, consumer, window);
    }
}
