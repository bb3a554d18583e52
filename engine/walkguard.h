// The keys a depth-first walk is inside, by canonical path: a registry link
// that points at one of its own parents would otherwise lead the walk round
// and round until its depth limit.
#pragma once

#include "engine/rkey.h"

#include <QSet>
#include <QString>
#include <QStringList>

namespace Tidy {

class WalkGuard
{
public:
    // Enters key: false, and nothing changes, when the walk is already
    // inside the key it resolves to. A key that cannot be located is
    // entered (nothing can be compared).
    bool enter(const RKey &key);
    // Leaves the key entered last.
    void leave();
    bool isEmpty() const { return m_stack.isEmpty(); }
    void clear();

private:
    QStringList m_stack; // upper-cased canonical paths; empty when unknown
    QSet<QString> m_inside;
};

} // namespace Tidy
