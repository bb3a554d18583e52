// Administrator rights of the running process and the elevated restart.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// True when the process runs with administrator rights: an elevated token
// where the system knows elevation, otherwise membership of the built-in
// Administrators group. Worked out once and kept for the life of the process.
bool isAdministrator();

// Asks the shell to start `program` with the verb "runas" and `arguments`
// as its command line (each argument quoted where it needs it). Does not
// wait; true when the shell started the program.
bool restartElevated(std::u16string_view program, const std::vector<std::u16string> &arguments);

// The command line `arguments` give: joined with single spaces, each one
// quoted so that the started program's argv gives it back unchanged.
std::u16string joinCommandLine(const std::vector<std::u16string> &arguments);

} // namespace platform
