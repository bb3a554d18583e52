// Builds the scanners of a scan from the category check boxes.
#pragma once

#include "engine/iscanner.h"

#include <QBitArray>
#include <QList>
#include <QSet>
#include <QString>

namespace Tidy {

// One scanner per set category bit (bit = Tidy::ProblemType value), in the
// fixed order of a scan: COM entries, interface libraries, class entries,
// shared libraries, file extensions, file references, DLL search order,
// startup entries, sound schemes, network shares, fonts, uninstall
// entries, help entries, unused entries. "Broken File Links" (9) has no
// scanner. Bits beyond the array count as unset.
//
// The scanners get parent as Qt parent (an RScanThread, whose slots
// receive their reports) and a copy of ignored. The cached directory
// listings of the current target are dropped first, so that the scan sees
// the files as they are now.
QList<IScanner *> createScanners(const QBitArray &categories, const QSet<QString> &ignored,
                                 QObject *parent);

// All 15 categories set.
QBitArray allCategories();

} // namespace Tidy
