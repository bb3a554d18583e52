// Posted by the pages to the main window: show the page with that index.
#pragma once

#include <QEvent>

class SwitchPageEvent : public QEvent
{
public:
    explicit SwitchPageEvent(int page)
        : QEvent(eventType())
        , m_page(page)
    {
    }
    int page() const { return m_page; }
    static QEvent::Type eventType();

private:
    int m_page;
};
