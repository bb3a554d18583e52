// The Updater: waits until the main program has ended, moves the staged
// files of the folder "updates" over the installed ones and starts the main
// program again. Plain C++17 over the operating system, no Qt.
//
// The steps are functions taking paths and names so that they can be tested
// one by one; run() puts them together as the program does.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// Paths and names in the system's own form: UTF-16 on Windows, bytes on
// Linux.
#ifdef _WIN32
using Path = std::wstring;
inline constexpr wchar_t separator = L'\\';
#else
using Path = std::string;
inline constexpr char separator = '/';
#endif

// How often the process list is looked at while the main program runs.
inline constexpr std::chrono::milliseconds pollInterval{500};

// The staging folder's name inside the application folder.
Path stagingFolderName();

// folder + separator + name, without doubling a separator that ends folder.
Path join(const Path &folder, const Path &name);

// The target name from a Windows command line: everything after the
// program's own name (quoted or not) and the blanks that follow it.
std::string_view nameFromCommandLine(std::string_view commandLine);

// --- Operating-system services (updater_posix.cpp, updater_win32.cpp) ---

// True while a process other than this one runs from an executable file of
// exactly this name (letter case counts). An empty name matches nothing.
bool processRunning(const Path &executableName);

// The working directory; false when it cannot be read.
bool currentDirectory(Path &directory);

struct Entry {
    Path name;
    bool folder = false; // a real folder (not a link to one)
};

// The entries of a folder without "." and "..", sorted by name; false when
// the folder cannot be listed.
bool listFolder(const Path &folder, std::vector<Entry> &entries);

// Creates a folder that takes its permissions from the folder it goes into
// (never open to everyone). An existing folder is left as it is.
bool createFolder(const Path &folder, const Path &parent);

// Moves a file, replacing a file of that name at the target.
bool moveFile(const Path &from, const Path &to);

// Starts the main program by its name with the system's program search;
// the new process does not wait for this one and inherits no handles.
bool startProgram(const Path &name);

void sleepFor(std::chrono::milliseconds duration);

#ifndef _WIN32
// For the text of /proc/<pid>/stat: whether the process has not ended and
// its command name (the executable's name cut to 15 bytes) is that of name.
// Stands in for the executable's name where that cannot be read (processes
// of other users).
bool statNameMatches(const std::string &stat, const std::string &name);

// The file startProgram runs for a name: a name with a "/" as it is, else
// the first executable file of that name in ownFolder, then
// workingDirectory, then the folders of searchPath (PATH; the system's
// default when null). Empty when there is none.
std::string findProgram(const std::string &name, const std::string &ownFolder,
                        const std::string &workingDirectory, const char *searchPath);
#endif

// --- The steps ---

// Returns once no process of that name runs, looking every pollInterval.
void waitUntilGone(const Path &executableName, std::chrono::milliseconds poll = pollInterval);

// Moves the tree below source into target: folders are created (or used as
// they are), files moved with replacement. Stops at the first file that
// cannot be moved and returns false; nothing is rolled back and the source
// folders stay. A source that cannot be listed moves nothing.
bool moveTree(const Path &source, const Path &target);

// The whole program: wait, read the working directory, move its "updates"
// tree into it, start the main program. Returns the exit status: 0 when the
// main program was started, 1 when the working directory could not be read
// or the start failed.
int run(const Path &executableName);

} // namespace updater
