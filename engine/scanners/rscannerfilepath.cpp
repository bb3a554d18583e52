/*
 * Walks a whole hive and reports each string value whose text names a file that is not found. A
 * path that names a 64-bit folder gets a second try in the matching 32-bit folder, paired by
 * index. The skip filters keep ignored keys, skip-listed key names and skip-listed paths out of
 * the walk.
 */
#include "engine/scanners/rscannerfilepath.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"
#include "engine/skiplistmatcher.h"

#include "platform/environment.h"

namespace Tidy {

RScannerFilePath::RScannerFilePath(const QSet<QString> &ignored, QObject *parent,
                                   platform::RegHandle root)
    : RScanner(root, QString(), QStringList(), QString(), ignored, parent, MaxDepth)
{
    namespace id = platform::csidl;
    nativeFolders << specialFolder(id::ProgramFilesCommon) << specialFolder(id::ProgramFiles)
                  << specialFolder(id::System);
    x86Folders << specialFolder(id::ProgramFilesCommonX86) << specialFolder(id::ProgramFilesX86)
               << specialFolder(id::SystemX86);
}

RScannerFilePath::~RScannerFilePath() = default;

bool RScannerFilePath::isKeySkipped(const QString &keyPath, const RKey &key)
{
    return ScanUtil::isIgnored(ignored, keyPath) || keyNameSkipSet().contains(key.name().toUpper())
        || SkipListMatcher::pathSkipList().matches(keyPath);
}

bool RScannerFilePath::isValueSkipped(const QString &valueName)
{
    return SkipListMatcher::pathSkipList().matches(valueName);
}

void RScannerFilePath::testValue(const QString &keyPath, const RKeyValue &value)
{
    // Only plain and expandable strings are read; values of every other type are left alone.
    if (value.type != platform::regtype::Sz && value.type != platform::regtype::ExpandSz)
        return;
    const QString text = ScanUtil::cutAtNul(value.data.toString());
    if (text.isEmpty() || fileReferenceExists(text))
        return;

    // A 64-bit folder named where the file lies in the 32-bit one.
    const QString expanded = expandEnvironment(text);
    for (qsizetype i = 0; i < nativeFolders.size() && i < x86Folders.size(); ++i) {
        const QString &native = nativeFolders.at(i);
        // A folder that is unknown on either side gives no retry.
        if (native.isEmpty() || x86Folders.at(i).isEmpty())
            continue;
        QString changed = expanded;
        // The trailing backslashes keep a native folder from matching inside its 32-bit one. The
        // changed != expanded test skips folders the path does not contain. Example: C:\Program
        // Files\App\a.dll is not reported when C:\Program Files (x86)\App\a.dll exists.
        changed.replace(native, x86Folders.at(i), Qt::CaseInsensitive);
        if (changed != expanded && fileReferenceExists(changed))
            return;
    }

    // The report shows the text as stored, not the expanded or rewritten path.
    emit problemDetected(RProblem(ScanUtil::valuePath(keyPath, value.name), text,
                                  BrokenFileReferences, RProblem::ValueProblem, Reason::FileNotFound));
}

} // namespace Tidy
