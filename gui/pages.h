// The pages of the main window's stack, made by index. A page that is not
// built yet is a plain page showing its title.
#pragma once

#include <QWidget>

class MainWindow;
class ScanConsumer;
class QLabel;

// A page showing only its title (for pages still to come).
class PlaceholderPage : public QWidget
{
    Q_OBJECT

public:
    PlaceholderPage(int index, ScanConsumer *consumer, MainWindow *window);

protected:
    void changeEvent(QEvent *event) override;

private:
    void setTexts();

    int m_index;
    QLabel *m_title;
};

// The page with that index (0 to 10), constructed with the scan controller
// and the window, as the window's stack will own it.
QWidget *createPage(int index, ScanConsumer *consumer, MainWindow *window);
