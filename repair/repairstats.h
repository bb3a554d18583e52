// Figures that repairs and restores keep in the settings store: the
// protected repaired total, the PC status of a number of remaining errors,
// and the Qt side of the per-user data protection.
#pragma once

#include "engine/rproblem.h"

#include <QByteArray>

namespace Tidy {

// protectData / unprotectData on a byte array, in place. False (the array
// unchanged) when the protection fails.
bool protectData(QByteArray &data);
bool unprotectData(QByteArray &data);

// The repaired total stored under "data": the protected decimal text. 0
// when the setting is missing, cannot be decrypted or is not a number.
int readRepairedTotal();
// Stores total protected under "data"; false (nothing stored) when the
// protection fails.
bool storeRepairedTotal(int total);

// Status of a full scan that left n errors: below 15 Excellent, 15 to 49
// NeedsAttention, 50 or more Critical.
PcStatus pcStatusForErrors(quint64 n);

} // namespace Tidy
