// Collects the lines logged through info() and error() while it exists.
#pragma once

#include "app/log.h"

#include <QMutex>
#include <QStringList>

class LogRecorder : public CH::Log::Writer
{
public:
    LogRecorder()
        : Writer(CH::Log::Info)
    {
    }

    void write(int level, const QString &message) override
    {
        QMutexLocker lock(&m_mutex);
        if (m_enabled)
            m_lines.append((level == CH::Log::Error ? QStringLiteral("E ") : QStringLiteral("I "))
                           + message);
    }

    // The lines since the last clear(), each "I " or "E " and the message.
    QStringList lines()
    {
        QMutexLocker lock(&m_mutex);
        return m_lines;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_lines.clear();
    }
    void setEnabled(bool enabled)
    {
        QMutexLocker lock(&m_mutex);
        m_enabled = enabled;
    }

    // Registers a recorder for the whole process (writers are never
    // removed) and returns it.
    static LogRecorder *install()
    {
        auto *recorder = new LogRecorder;
        CH::Log::addWriter(recorder);
        return recorder;
    }

private:
    QMutex m_mutex;
    QStringList m_lines;
    bool m_enabled = true;
};
