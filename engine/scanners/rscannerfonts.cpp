/*
 * Checks each value of the Fonts key, in the native and 32-bit views, and reports the value when
 * its font file is not found. Bare names are looked up in the fonts folder, which is read once in
 * the constructor.
 */
#include "engine/scanners/rscannerfonts.h"

#include "engine/filereference.h"
#include "engine/scanners/scannerutil.h"

#include "platform/environment.h"

namespace Tidy {

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts");

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

} // namespace

RScannerFonts::RScannerFonts(const QSet<QString> &ignored, QObject *parent)
    : RScanner6432(platform::HKeyLocalMachine, kKey, ScanUtil::wowPath(kKey), QStringList(),
                   QString(), ignored, parent, 0),
      fontsFolder(specialFolder(platform::csidl::Fonts))
{
}

RScannerFonts::~RScannerFonts() = default;

void RScannerFonts::scan()
{
    emit scanProblemType(BrokenFontEntries);
    RScanner6432::scan();
}

bool RScannerFonts::fontExists(const QString &file) const
{
    // An empty file name counts as missing, so it is reported.
    if (file.isEmpty())
        return false;
    // A network path cannot be looked up here: it counts as present.
    if (file.size() >= 2 && isSeparator(file.at(0)) && isSeparator(file.at(1)))
        return true;
    // Only a drive letter, a colon and a separator make a path absolute. Anything else, such as
    // arial.ttf or sub\x.ttf, is appended to the fonts folder.
    const bool absolute = file.size() >= 3 && file.at(0).isLetter()
            && file.at(1) == QLatin1Char(':') && isSeparator(file.at(2));
    if (absolute)
        return ScanUtil::pathExists(file);
    // Without a fonts folder a bare name cannot be looked up.
    if (fontsFolder.isEmpty())
        return true;
    return ScanUtil::pathExists(fontsFolder + file);
}

void RScannerFonts::testValue(const QString &keyPath, const RKeyValue &value)
{
    const QString file = ScanUtil::cutAtNul(ScanUtil::valueText(value));
    if (fontExists(file))
        return;
    emit problemDetected(RProblem(ScanUtil::valuePath(keyPath, value.name), file,
                                  BrokenFontEntries, RProblem::ValueProblem, Reason::FontFileNotFound));
}

} // namespace Tidy
