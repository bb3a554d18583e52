/*
 * Tracks the keys on the current depth-first path. enter pushes a key's upper-cased canonical path
 * and records it in a set, and leave pops it again, so each successful enter needs exactly one
 * leave.
 */
#include "engine/walkguard.h"

namespace Tidy {

bool WalkGuard::enter(const RKey &key)
{
    const QString canonical = key.canonicalPath().toUpper();
    if (!canonical.isEmpty() && m_inside.contains(canonical))
        return false;
    // An unlocated key still pushes an empty entry, so the matching leave pops the right one.
    m_stack.append(canonical);
    if (!canonical.isEmpty())
        m_inside.insert(canonical);
    return true;
}

void WalkGuard::leave()
{
    if (m_stack.isEmpty())
        return;
    const QString canonical = m_stack.takeLast();
    if (!canonical.isEmpty())
        m_inside.remove(canonical);
}

void WalkGuard::clear()
{
    m_stack.clear();
    m_inside.clear();
}

} // namespace Tidy
