// Events that cross subsystems of the desktop program.
#pragma once

#include <QEvent>
#include <QString>
#include <QStringList>

namespace CH {

// The command line of a later start of the program, as it forwarded it
// (program path first). Posted to every widget of the running instance.
class CommandLineEvent : public QEvent
{
public:
    explicit CommandLineEvent(const QStringList &arguments)
        : QEvent(eventType())
        , m_arguments(arguments)
    {
    }
    QStringList arguments() const { return m_arguments; }
    static QEvent::Type eventType();

private:
    QStringList m_arguments;
};

// A language code such as "de_DE", posted to the application object: load
// that translation and store the code.
class SetLanguageEvent : public QEvent
{
public:
    explicit SetLanguageEvent(const QString &language)
        : QEvent(eventType())
        , m_language(language)
    {
    }
    QString language() const { return m_language; }
    static QEvent::Type eventType();

private:
    QString m_language;
};

} // namespace CH
