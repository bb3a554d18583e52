// Ctrl-C (SIGINT) and SIGTERM delivered into the Qt event loop: the signal
// handler only writes a byte to a pipe, whose read end a QSocketNotifier
// watches. The first signal emits interrupted(); the handler then falls
// back to the default action, so a second Ctrl-C ends the program at once.
#pragma once

#include <QObject>

class QSocketNotifier;

namespace Cli {

class InterruptWatcher : public QObject
{
    Q_OBJECT

public:
    // Installs the handlers; only one watcher may exist at a time.
    explicit InterruptWatcher(QObject *parent = nullptr);
    // Restores the previous handlers and closes the pipe.
    ~InterruptWatcher() override;

    bool isValid() const { return m_notifier != nullptr; }
    // True once a signal arrived.
    bool wasInterrupted() const { return m_interrupted; }
    // Looks for a signal without waiting for the event loop (which may be
    // busy with a long queue of reports) and emits interrupted() for it.
    void checkPending();

signals:
    void interrupted();

private slots:
    void on_activated();

private:
    QSocketNotifier *m_notifier = nullptr;
    bool m_interrupted = false;
};

} // namespace Cli
