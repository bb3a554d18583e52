// Tables of file-system and environment questions and the answers Windows
// gives, run against any platform::FileSystem and platform::Environment
// backend (the Wine prefix view, the native Windows one).
//
// The file-system cases each build a small tree of mixed-case names in a
// folder of their own below a given root, then resolve, list, search,
// create, rename and delete in it. Only behaviour that Windows and Wine
// agree on is checked; which entry a prefix search returns is checked only
// when one entry matches.
#pragma once

#include "platform/environment.h"
#include "platform/filesystem.h"

#include <functional>
#include <ostream>
#include <string>

namespace platform::conformance {

// Creates an empty file at a Windows path whose folder exists (the suite
// makes folders with FileSystem::makePath). The suite calls
// FileSystem::invalidate() after making files this way.
using FileMaker = std::function<bool(FileSystem &fs, const std::u16string &windowsPath)>;

// root: Windows path of an existing folder (no trailing backslash) on a
// drive of fs, empty or holding nothing named "c<number>". Runs every case
// whose name contains filter. Prints one line per failing check, then
// "N passed, N failed". Returns the number of failed checks.
int runFileSystemConformance(FileSystem &fs, const std::u16string &root, const FileMaker &makeFile,
                             std::ostream &out, const std::string &filter = std::string());

// Expansion rules, the variables every Windows session has, the special
// folders the program uses and their agreement with those variables, and
// the logon name.
int runEnvironmentConformance(Environment &env, std::ostream &out,
                              const std::string &filter = std::string());

} // namespace platform::conformance
