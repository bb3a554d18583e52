// Administrator rights and the elevated restart through the Windows API.
#include "platform/win32/elevation.h"

#include "winapi.h"

#include <shellapi.h>

namespace platform {

namespace {

// TokenElevation exists from Windows Vista on; false when it cannot be asked.
bool queryElevation(bool &elevated)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    // Also requires the whole structure to have been written, so a short answer counts as a failed
    // query.
    const bool ok = GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size)
                    && size == sizeof elevation;
    CloseHandle(token);
    if (ok)
        elevated = elevation.TokenIsElevated != 0;
    return ok;
}

bool isAdministratorsMember()
{
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID administrators = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS,
                                  0, 0, 0, 0, 0, 0, &administrators))
        return false;
    BOOL member = FALSE;
    // With a null token the check uses the calling thread's token; a failed check counts as not a
    // member.
    if (!CheckTokenMembership(nullptr, administrators, &member))
        member = FALSE;
    FreeSid(administrators);
    return member != FALSE;
}

bool computeAdministrator()
{
    bool elevated = false;
    // Elevation decides when it can be read; group membership is the fallback only when the token
    // cannot report it.
    if (queryElevation(elevated))
        return elevated;
    return isAdministratorsMember();
}

// One argument as the C runtime's command-line parser reads it back:
// backslashes are literal unless they precede a quote.
void appendQuoted(std::u16string &line, const std::u16string &argument)
{
    // An argument with no whitespace or quote is copied bare; an empty one falls through so it is
    // still written as "".
    if (!argument.empty() && argument.find_first_of(u" \t\n\v\"") == std::u16string::npos) {
        line += argument;
        return;
    }
    line += u'"';
    std::size_t backslashes = 0;
    for (char16_t c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote: x\"y becomes
        // "x\\\"y".
        if (c == u'"')
            line.append(backslashes * 2 + 1, u'\\');
        else
            line.append(backslashes, u'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, u'\\');
    line += u'"';
}

} // namespace

bool isAdministrator()
{
    // Computed once on the first call; later changes to the token are not seen.
    static const bool administrator = computeAdministrator();
    return administrator;
}

std::u16string joinCommandLine(const std::vector<std::u16string> &arguments)
{
    std::u16string line;
    for (const auto &argument : arguments) {
        // Compares addresses, not text, so only the first element goes without a leading space
        // even when arguments repeat.
        if (&argument != &arguments.front())
            line += u' ';
        appendQuoted(line, argument);
    }
    return line;
}

bool restartElevated(std::u16string_view program, const std::vector<std::u16string> &arguments)
{
    const std::wstring file = win32::wide(program);
    const std::wstring parameters = win32::wide(joinCommandLine(arguments));
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // The runas verb asks for elevation, and the flag keeps the shell from showing error dialogs,
    // so a failure, including a declined prompt, shows only as false.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}

} // namespace platform
