// The abstract scanner and the composite that runs several scanners as one.
#pragma once

#include "engine/rproblem.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>

namespace Tidy {

// A scanner reports through three signals. Its constructor connects them to
// the slots of the same names with the prefix "on_" of its Qt parent (an
// IMultipleScanner or the RScanThread), which relay them further. A parent
// without such slots is not connected.
//
// scan() runs in the scan thread while the object lives in the GUI thread,
// so the signals reach the parent queued. stop() may be called from any
// thread; a stopped scanner does not start again.
class IScanner : public QObject
{
    Q_OBJECT

public:
    explicit IScanner(QObject *parent);
    ~IScanner() override;

    virtual void scan() = 0;
    // Ends the walk at the next value or key.
    virtual void stop();

    bool isRunning() const { return running; }

signals:
    void scanProblemType(Tidy::ProblemType type);
    void testObject(const QString &object);
    void problemDetected(const Tidy::RProblem &problem);

protected:
    // Sets running, unless stop() was called before. Call it first in scan().
    void startRunning();

    // True while a scan runs; walks poll it and unwind when it turns false.
    std::atomic<bool> running{false};

private:
    std::atomic<bool> m_stopRequested{false};
};

// Runs its children one after another. Subclasses create the children with
// this as their Qt parent and append them to children in their
// constructor (addChild does both checks).
class IMultipleScanner : public IScanner
{
    Q_OBJECT

public:
    explicit IMultipleScanner(QObject *parent);
    ~IMultipleScanner() override;

    void scan() override;
    void stop() override;

protected:
    // Appends a non-null child; returns it.
    template <class T>
    T *addChild(T *child)
    {
        if (child)
            children.append(child);
        return child;
    }

    // In creation order; owned through the Qt parent.
    QList<IScanner *> children;

protected slots:
    void on_scanProblemType(Tidy::ProblemType type);
    void on_testObject(const QString &object);
    void on_problemDetected(const Tidy::RProblem &problem);
};

} // namespace Tidy
