/*
 * Looks through the direct subkeys of HKEY_CLASSES_ROOT and its 32-bit view for class names whose
 * CLSID subkey names a class with no existing server file. scanKey does all the work for each key
 * and emits a problem naming the key, with its class ID text as data. testValue is empty because
 * no values are judged. hasServer looks the ID up under the CLSID key of either view and accepts
 * it when any server subkey's first value names a file that exists.
 */
#include "engine/scanners/rscannerinvalidclasskeys.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

namespace Tidy {

RScannerInvalidClassKeys::RScannerInvalidClassKeys(const QSet<QString> &ignored, QObject *parent)
    : RScanner6432(platform::HKeyClassesRoot, QString(), ScanUtil::classesWowPath(QString()),
                   QStringList(), QString(), ignored, parent, 1)
{
}

RScannerInvalidClassKeys::~RScannerInvalidClassKeys() = default;

void RScannerInvalidClassKeys::scan()
{
    emit scanProblemType(BrokenClassEntries);
    RScanner6432::scan();
}

void RScannerInvalidClassKeys::testValue(const QString &, const RKeyValue &) {}

void RScannerInvalidClassKeys::scanKey(const RKey &key)
{
    const QString name = key.name();
    const QString path = key.path();
    // File extensions (names starting with a dot), the CLSID and Wow6432Node containers, skipped
    // keys and empty names are not class names to judge.
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')) || isKeySkipped(path, key)
        || name == QLatin1String("CLSID") || name == QLatin1String("Wow6432Node"))
        return;

    // The first key starts the timer. After that, the path is reported as progress at most once
    // per ProgressInterval.
    if (!progressTimer.isValid()) {
        progressTimer.start();
    } else if (progressTimer.elapsed() > ProgressInterval) {
        emit testObject(path);
        progressTimer.restart();
    }

    // The class ID is read from the key's own "CLSID" subkey, in either
    // view: the 32-bit class name is judged by its own registration.
    const RKey clsid(key, QStringLiteral("CLSID"));
    if (!clsid.isOpen())
        return;
    RKeyValue first;
    // The first value of the CLSID subkey is taken as the class ID. A key with no value is not
    // reported.
    if (!clsid.valueAt(0, first, true))
        return;
    const QString classId = ScanUtil::valueText(first);

    // The raw text may keep a stored NUL. It is cut before building the lookup path, while the
    // uncut text is what the report carries.
    const QString id = ScanUtil::cutAtNul(classId);
    // An empty class ID skips both lookups, so it is always reported.
    if (!id.isEmpty()
        && (hasServer(QLatin1String("CLSID\\") + id)
            || hasServer(QLatin1String("Wow6432Node\\CLSID\\") + id)))
        return;
    emit problemDetected(RProblem(path, classId, BrokenClassEntries, RProblem::KeyProblem, Reason::ClassHasNoServer));
}

bool RScannerInvalidClassKeys::hasServer(const QString &relativePath)
{
    if (relativePath.isEmpty())
        return false;
    const RKey classKey(platform::HKeyClassesRoot, relativePath);
    if (!classKey.isOpen())
        return false;
    static const QLatin1String kServers[] = {
        QLatin1String("InprocServer32"), QLatin1String("LocalServer32"),
        QLatin1String("LocalServer"), QLatin1String("InprocServer")};
    // An empty name ends the walk. Every matching server subkey is tried until one names an
    // existing file.
    for (quint32 i = 0;; ++i) {
        const QString name = classKey.subKeyAt(i);
        if (name.isEmpty())
            return false;
        bool isServer = false;
        // Server names are compared case-insensitively, so "inprocserver32" counts too.
        for (const QLatin1String server : kServers)
            isServer = isServer || name.compare(server, Qt::CaseInsensitive) == 0;
        if (!isServer)
            continue;
        const RKey server(classKey, name);
        RKeyValue first;
        // A server key that does not open or has no value is passed over rather than ending the
        // search.
        if (!server.isOpen() || !server.valueAt(0, first, true))
            continue;
        const QString file = ScanUtil::cutAtNul(ScanUtil::valueText(first));
        if (!file.isEmpty() && fileReferenceExists(file))
            return true;
    }
}

} // namespace Tidy
