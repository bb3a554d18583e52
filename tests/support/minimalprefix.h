// A Wine prefix with empty registry hives and a C: drive: enough for the
// desktop program to start on, made in a blink instead of by wineboot.
#pragma once

#include <QString>

namespace TestSupport {

// Creates the prefix in dir (which may exist); false when a file cannot
// be written.
bool makeMinimalWinePrefix(const QString &dir);

} // namespace TestSupport
