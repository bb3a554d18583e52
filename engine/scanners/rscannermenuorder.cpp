/*
 * Checks each subkey of one start menu order key in the current user hive against the user's and
 * the common programs folders. A subkey whose name exists in neither folder is reported. Both
 * folders are looked up once, at construction. After its own check, scanKey passes the key on to
 * the base class scanKey.
 */
#include "engine/scanners/rscannermenuorder.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

#include "platform/environment.h"

namespace Tidy {

RScannerMenuOrder::RScannerMenuOrder(const QString &relativePath, const QSet<QString> &ignored,
                                     QObject *parent)
    : RScanner(platform::HKeyCurrentUser, relativePath, QStringList(), QString(), ignored, parent,
               1),
      userPrograms(specialFolder(platform::csidl::Programs)),
      commonPrograms(specialFolder(platform::csidl::CommonPrograms))
{
}

RScannerMenuOrder::~RScannerMenuOrder() = default;

void RScannerMenuOrder::scanKey(const RKey &key)
{
    const QString path = key.path();
    if (!isKeySkipped(path, key)) {
        bool lookedUp = false;
        bool found = false;
        // A key is reported only when at least one folder is known and the name is found in none
        // of them. With both folders unknown, nothing is reported.
        for (const QString *folder : {&userPrograms, &commonPrograms}) {
            // A folder that is unknown cannot tell anything.
            if (folder->isEmpty())
                continue;
            lookedUp = true;
            found = found || ScanUtil::pathExists(*folder + QLatin1Char('\\') + key.name());
        }
        if (lookedUp && !found) {
            emit problemDetected(RProblem(path, key.name(), BrokenStartupEntries,
                                          RProblem::KeyProblem, Reason::FolderNotFound));
        }
    }
    // This is reached for skipped keys as well, so skipping only suppresses this class's own
    // check.
    RScanner::scanKey(key);
}

} // namespace Tidy
