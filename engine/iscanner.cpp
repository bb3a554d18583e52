/*
 * Holds the base scanner and the composite. Each scanner's constructor wires its three report
 * signals to the matching on_ slots of its Qt parent, and IMultipleScanner passes on what its
 * children report by emitting it again. A stop request is sticky: once stop has run, startRunning
 * leaves running false, and a composite passes stop down to every child.
 */
#include "engine/iscanner.h"

#include <QMetaObject>

namespace Tidy {

namespace {

// Connects signal of sender to the slot of the same signature on receiver
// when receiver has it.
void relay(IScanner *sender, QObject *receiver, const char *signal, const char *slot)
{
    // slot + 1 skips the type code that the SLOT macro puts before the signature, since
    // indexOfSlot expects the bare signature.
    if (receiver->metaObject()->indexOfSlot(slot + 1) < 0)
        return;
    QObject::connect(sender, signal, receiver, slot);
}

} // namespace

IScanner::IScanner(QObject *parent) : QObject(parent)
{
    if (!parent)
        return;
    relay(this, parent, SIGNAL(scanProblemType(Tidy::ProblemType)),
          SLOT(on_scanProblemType(Tidy::ProblemType)));
    relay(this, parent, SIGNAL(testObject(QString)), SLOT(on_testObject(QString)));
    relay(this, parent, SIGNAL(problemDetected(Tidy::RProblem)),
          SLOT(on_problemDetected(Tidy::RProblem)));
}

IScanner::~IScanner() = default;

void IScanner::stop()
{
    m_stopRequested = true;
    running = false;
}

void IScanner::startRunning()
{
    // Set first, then check: a stop() racing with this call always wins.
    running = true;
    if (m_stopRequested)
        running = false;
}

// ---------------------------------------------------------------------------

IMultipleScanner::IMultipleScanner(QObject *parent) : IScanner(parent) {}

IMultipleScanner::~IMultipleScanner() = default;

void IMultipleScanner::scan()
{
    startRunning();
    for (IScanner *child : std::as_const(children)) {
        // running is read before each child, so a stop during one child keeps the later ones from
        // starting.
        if (!running)
            break;
        child->scan();
    }
}

void IMultipleScanner::stop()
{
    IScanner::stop();
    for (IScanner *child : std::as_const(children))
        child->stop();
}

void IMultipleScanner::on_scanProblemType(Tidy::ProblemType type)
{
    emit scanProblemType(type);
}

void IMultipleScanner::on_testObject(const QString &object)
{
    emit testObject(object);
}

void IMultipleScanner::on_problemDetected(const Tidy::RProblem &problem)
{
    emit problemDetected(problem);
}

} // namespace Tidy
