/*
 * Polls the application's top-level widgets on a timer, recording the title and text of each
 * visible QMessageBox and closing it with its escape button, else its default button, else
 * reject().
 */
#include "support/messageboxes.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

namespace TestSupport {

namespace {
constexpr int kPollMs = 20;
}

MessageBoxCloser::MessageBoxCloser(int timeoutMs, QObject *parent)
    : QObject(parent)
    , m_remainingPolls(qMax(1, timeoutMs / kPollMs))
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &MessageBoxCloser::poll);
    m_timer.start();
}

void MessageBoxCloser::poll()
{
    // The timer stops before the last scan, so that final scan still runs.
    if (--m_remainingPolls <= 0)
        m_timer.stop();
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(widget);
        if (!box || !box->isVisible())
            continue;
        m_titles << box->windowTitle();
        m_texts << box->text();
        if (QAbstractButton *button = box->escapeButton())
            button->click();
        else if (QPushButton *fallback = box->defaultButton())
            fallback->click();
        else
            box->reject();
    }
}

} // namespace TestSupport
