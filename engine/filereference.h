// The file reference test: does a piece of registry data name a file that
// is missing? Registry data is rarely a clean path (quotes, arguments,
// environment variables, resource suffixes, URLs), so the test reads it the
// way programs and the shell would and only answers "missing" when no
// reading finds the file on a present local drive.
//
// Everything goes through the current platform target
// (platform::currentTarget()): its file system (drive mask, existence,
// cached directory listings, case-insensitive names) and its environment
// (variables, special folders).
#pragma once

#include <QString>

namespace Tidy {

// True when the text needs no report: the file exists, or the text is not a
// checkable local file reference (no path, a URL, an absent drive, a
// special syntax). False only when it names a missing file on a present
// drive. Safe to call from any thread.
bool fileReferenceExists(const QString &text);

// Environment variables expanded the way the system expands them (%NAME%
// replaced by its value; undefined names stay). Empty when the input has
// 32769 characters or more, the expansion fails or the result is longer
// than 32768 characters.
QString expandEnvironment(const QString &text);

// The path of a shell folder (CSIDL, see platform/environment.h) with a
// backslash appended; empty when the folder is unknown.
QString specialFolder(int csidl);

} // namespace Tidy
