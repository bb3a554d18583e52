/*
 * Walks the sound event keys of the current user's Apps scheme, limited to their .Current and
 * .Default subkeys, and tests each tested value as a sound file path. An empty value passes, since
 * it sets no sound. scan announces the problem type, and isKeySkipped uses only the user's ignore
 * list.
 */
#include "engine/scanners/rscannersoundschemes.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

namespace Tidy {

RScannerSoundSchemes::RScannerSoundSchemes(const QSet<QString> &ignored, QObject *parent)
    : RScanner(platform::HKeyCurrentUser, QStringLiteral("AppEvents\\Schemes\\Apps"),
               QStringLiteral(".Current;.Default").toUpper().split(QLatin1Char(';')),
               defaultValueName(), ignored, parent, 4)
{
}

RScannerSoundSchemes::~RScannerSoundSchemes() = default;

void RScannerSoundSchemes::scan()
{
    emit scanProblemType(BrokenSoundSchemes);
    RScanner::scan();
}

bool RScannerSoundSchemes::isKeySkipped(const QString &keyPath, const RKey &)
{
    return ScanUtil::isIgnored(ignored, keyPath);
}

void RScannerSoundSchemes::testValue(const QString &keyPath, const RKeyValue &value)
{
    const QString file = ScanUtil::cutAtNul(ScanUtil::valueText(value));
    // Text after a NUL is dropped first. An empty result means no sound is set for the event and
    // is not a problem.
    if (file.isEmpty() || fileReferenceExists(file))
        return;
    // This is reported as a key problem on the key holding the value, with the file as data.
    emit problemDetected(RProblem(keyPath, file, BrokenSoundSchemes, RProblem::KeyProblem, Reason::FileNotFound));
}

} // namespace Tidy
