/*
 * Implements the environment queries on Win32: expanding %NAME% references, reading variables,
 * locating shell folders and reading the user's names. Each method widens its input for the API,
 * sizes buffers from what the API reports, and returns false instead of a partial result.
 */
#include "platform/win32/environment.h"

#include "winapi.h"

#define SECURITY_WIN32
#include <lmcons.h>
#include <security.h>
#include <shlobj.h>

#include <iterator>
#include <vector>

namespace platform {

using win32::wide;

bool Win32Environment::expand(std::u16string_view text, std::u16string &result)
{
    // Inputs of MaxExpandInput units or more are refused outright.
    if (text.size() >= MaxExpandInput)
        return false;
    const std::wstring source = wide(text);
    // Most texts fit the small buffer; otherwise the call reports the size
    // it needs, terminator included.
    wchar_t small[1024];
    DWORD needed = ExpandEnvironmentStringsW(source.c_str(), small, DWORD(std::size(small)));
    // needed counts the terminator, hence the + 1; an expansion of 2000 units reports 2001, misses
    // the small buffer and is redone in a 2001-unit vector.
    if (needed == 0 || needed > MaxExpandResult + 1)
        return false;
    if (needed <= std::size(small)) {
        result = win32::narrow16(small, needed - 1);
        return true;
    }
    std::vector<wchar_t> buffer(needed);
    const DWORD written = ExpandEnvironmentStringsW(source.c_str(), buffer.data(), DWORD(buffer.size()));
    if (written == 0 || written > buffer.size()) // the environment changed in between
        return false;
    result = win32::narrow16(buffer.data(), written - 1);
    return true;
}

bool Win32Environment::variable(std::u16string_view name, std::u16string &value)
{
    const std::wstring variableName = wide(name);
    std::vector<wchar_t> buffer(256);
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Cleared first because a zero length is ambiguous: only ERROR_ENVVAR_NOT_FOUND means
        // undefined, and a stale error must not be mistaken for it.
        SetLastError(ERROR_SUCCESS);
        const DWORD length = GetEnvironmentVariableW(variableName.c_str(), buffer.data(), DWORD(buffer.size()));
        if (length == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND)
                return false;
            value.clear(); // defined and empty
            return true;
        }
        // On success the length excludes the terminator, so it is less than the buffer size; a
        // length at or above it is the size needed.
        if (length < buffer.size()) {
            value = win32::narrow16(buffer.data(), length);
            return true;
        }
        buffer.resize(length); // the size needed, terminator included
    }
    // Gives up after eight rounds, which happens only if the value keeps growing between calls.
    return false;
}

bool Win32Environment::specialFolder(int csidl, std::u16string &path)
{
    wchar_t buffer[MAX_PATH + 1] = {};
    if (SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer) != S_OK)
        return false;
    std::u16string folder = win32::narrow16(buffer);
    if (folder.empty())
        return false;
    // "C:\" keeps its backslash; other folders come without one.
    if (folder.size() > 3 && folder.back() == u'\\')
        folder.pop_back();
    path = std::move(folder);
    return true;
}

bool Win32Environment::userDisplayName(std::u16string &name)
{
    ULONG size = 0;
    // This call only learns the size, which counts the terminator; the extra unit is a margin.
    GetUserNameExW(NameDisplay, nullptr, &size);
    if (size == 0)
        return false;
    std::vector<wchar_t> buffer(size + 1);
    size = ULONG(buffer.size());
    // On success size is the count without the terminator.
    if (!GetUserNameExW(NameDisplay, buffer.data(), &size) || size == 0)
        return false;
    name = win32::narrow16(buffer.data(), size);
    return true;
}

bool Win32Environment::userLogonName(std::u16string &name)
{
    std::vector<wchar_t> buffer(UNLEN + 1);
    DWORD size = DWORD(buffer.size());
    if (!GetUserNameW(buffer.data(), &size)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0)
            return false;
        buffer.resize(size);
        if (!GetUserNameW(buffer.data(), &size))
            return false;
    }
    // size counts the terminator.
    name = win32::narrow16(buffer.data());
    // An empty name is reported as failure.
    return !name.empty();
}

} // namespace platform
