// Keeping the current target in step with its files while the program runs.
#pragma once

#include <QString>

namespace CH {

// When the current target is a Wine prefix whose registry files changed on
// disk since they were loaded (Wine ran in it meanwhile) and no wineserver
// serves the prefix, opens the prefix again and makes it the current target;
// in-memory changes that were not saved are dropped. Otherwise leaves the
// target as it is. False, with the reason, only when the reload failed (the
// old target stays current). Call it only while no scan or repair runs.
bool refreshTarget(QString *error = nullptr);

} // namespace CH
