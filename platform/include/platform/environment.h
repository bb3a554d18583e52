// What a program running on the target sees of its environment: variables,
// special folders and the user's names.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Shell folder identifiers (CSIDL) used by the program.
namespace csidl {
inline constexpr int Programs = 2;
inline constexpr int Startup = 7;
inline constexpr int Fonts = 20;
inline constexpr int CommonPrograms = 23;
inline constexpr int CommonStartup = 24;
inline constexpr int AppData = 26;
inline constexpr int CommonAppData = 35;
inline constexpr int Windows = 36;
inline constexpr int System = 37;
inline constexpr int ProgramFiles = 38;
inline constexpr int SystemX86 = 41;
inline constexpr int ProgramFilesX86 = 42;
inline constexpr int ProgramFilesCommon = 43;
inline constexpr int ProgramFilesCommonX86 = 44;
// Added to an identifier: the path even when the folder does not exist
// (CSIDL_FLAG_DONT_VERIFY).
inline constexpr int FlagDontVerify = 0x4000;
} // namespace csidl

class Environment {
public:
    virtual ~Environment();

    // ExpandEnvironmentStringsW: %NAME% replaced by its value (names compare
    // case-insensitively); unknown names stay in place. False on failure.
    virtual bool expand(std::u16string_view text, std::u16string &result) = 0;
    // Value of one variable; false when it is not defined.
    virtual bool variable(std::u16string_view name, std::u16string &value) = 0;
    // SHGetFolderPathW: the folder's Windows path without trailing
    // backslash; false when the folder is unknown.
    virtual bool specialFolder(int csidl, std::u16string &path) = 0;
    // GetUserNameExW(NameDisplay); false when there is none.
    virtual bool userDisplayName(std::u16string &name) = 0;
    // GetUserNameW.
    virtual bool userLogonName(std::u16string &name) = 0;
};

} // namespace platform
