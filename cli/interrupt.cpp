/*
 * Carries signals into the event loop with a pipe: the constructor makes a non-blocking,
 * close-on-exec pipe, watches its read end with a QSocketNotifier and installs one handler for
 * SIGINT and SIGTERM, saving the previous actions. The pipe ends and the saved actions are
 * file-level globals shared by the handler and the object, which is why only one watcher may
 * exist. The destructor puts the saved actions back and closes the pipe.
 */
#include "cli/interrupt.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace Cli {

namespace {

int g_pipe[2] = {-1, -1};
struct sigaction g_oldInt;
struct sigaction g_oldTerm;

void onSignal(int signo)
{
    // errno is saved and restored because write may change it under the code the signal
    // interrupted.
    const int savedErrno = errno;
    const char byte = char(signo);
    // The pipe is non-blocking: a full pipe already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    // A second signal takes the default action.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signo, &dfl, nullptr);
    errno = savedErrno;
}

} // namespace

InterruptWatcher::InterruptWatcher(QObject *parent)
    : QObject(parent)
{
    // If pipe2 fails, both ends stay -1 and no notifier or handler is installed, so isValid() is
    // false and the destructor does nothing.
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        g_pipe[0] = g_pipe[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InterruptWatcher::on_activated);

    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls that the signal interrupts resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &g_oldInt);
    ::sigaction(SIGTERM, &action, &g_oldTerm);
}

InterruptWatcher::~InterruptWatcher()
{
    if (!m_notifier)
        return;
    ::sigaction(SIGINT, &g_oldInt, nullptr);
    ::sigaction(SIGTERM, &g_oldTerm, nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

void InterruptWatcher::checkPending()
{
    on_activated();
}

void InterruptWatcher::on_activated()
{
    if (!m_notifier)
        return;
    char buffer[16];
    bool received = false;
    // Reads until the non-blocking pipe is empty, so the notifier does not fire again for bytes
    // already seen. m_interrupted then makes only the first signal emit.
    while (::read(g_pipe[0], buffer, sizeof buffer) > 0)
        received = true;
    if (!received || m_interrupted)
        return;
    m_interrupted = true;
    emit interrupted();
}

} // namespace Cli
