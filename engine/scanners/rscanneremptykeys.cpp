#include "engine/scanners/rscanneremptykeys.h"

#include "engine/rscanner.h"
#include "engine/walkguard.h"
#include "engine/scanners/scannerutil.h"

#include <QStringList>

#include <algorithm>
#include <vector>

namespace Tidy {

namespace {

// A key whose name is an entry of the path skip list (as stored, upper
// case) is never judged empty.
bool isProtectedName(const QString &name)
{
    return RScanner::pathSkipList().contains(name);
}

} // namespace

RScannerEmptyKeys::RScannerEmptyKeys(const QSet<QString> &ignored, QObject *parent)
    : IScanner(parent),
      startKey(platform::HKeyUsers, QString()),
      ignored(ignored)
{
}

RScannerEmptyKeys::~RScannerEmptyKeys() = default;

void RScannerEmptyKeys::scan()
{
    startRunning();
    emit scanProblemType(UnusedRegistryEntries);

    for (quint32 i = 0; running; ++i) {
        const QString name = startKey.subKeyAt(i);
        if (name.isEmpty())
            break;
        if (name.compare(QLatin1String(".DEFAULT"), Qt::CaseInsensitive) == 0)
            continue;
        const RKey hive(startKey, name);
        if (!hive.isOpen())
            continue;
        // A loaded hive itself is never deleted; its empty subtrees are.
        checkEmpty(hive, true);
    }

    QStringList paths(emptyKeys.begin(), emptyKeys.end());
    std::sort(paths.begin(), paths.end());
    for (const QString &path : std::as_const(paths)) {
        if (ScanUtil::isIgnored(ignored, path) || RScanner::matchesPathSkipList(path))
            continue;
        emit problemDetected(RProblem(path, QString(), UnusedRegistryEntries, RProblem::KeyProblem, Reason::EmptyKey));
    }
}

bool RScannerEmptyKeys::checkEmpty(const RKey &key, bool isHiveRoot)
{
    if (isProtectedName(key.name()) || ScanUtil::isIgnored(ignored, key.path()))
        return false;

    // Post-order walk without recursion: a frame per key whose subkeys are
    // being checked.
    struct Frame {
        RKey key;
        quint32 next = 0;
        bool empty = true;
        QStringList emptyChildren;
    };
    std::vector<Frame> stack;
    // A link back to a key the walk is inside holds that key: never empty.
    WalkGuard guard;
    guard.enter(key);
    stack.push_back({key, 0, key.hasNoValues(), {}});
    bool result = false;

    while (!stack.empty()) {
        Frame &top = stack.back();
        const QString name = running ? top.key.subKeyAt(top.next++) : QString();
        if (!name.isEmpty()) {
            const RKey child(top.key, name);
            // An unreadable, protected or ignored subkey holds something:
            // deleting its parent would take it along.
            if (!child.isOpen() || isProtectedName(name)
                || ScanUtil::isIgnored(ignored, child.path())) {
                top.empty = false;
                continue;
            }
            if (!guard.enter(child)) {
                top.empty = false;
                continue;
            }
            stack.push_back({child, 0, child.hasNoValues(), {}});
            continue;
        }

        // All subkeys checked (or the scan was stopped).
        const bool empty = top.empty && running;
        const QString path = top.key.path();
        if (empty && !(isHiveRoot && stack.size() == 1)) {
            emptyKeys.insert(path);
            for (const QString &child : std::as_const(top.emptyChildren))
                emptyKeys.remove(child);
        }
        stack.pop_back();
        guard.leave();
        if (stack.empty()) {
            result = empty;
        } else if (empty) {
            stack.back().emptyChildren.append(path);
        } else {
            stack.back().empty = false;
        }
    }
    return result;
}

} // namespace Tidy
