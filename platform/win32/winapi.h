// Private to the Windows backend: <windows.h> and string conversions.
#pragma once

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <string>
#include <string_view>

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows wide characters are UTF-16 units");

namespace platform::win32 {

// A NUL-terminated wide copy. The API stops at an embedded NUL, as it
// does for every caller.
inline std::wstring wide(std::u16string_view text)
{
    return std::wstring(text.begin(), text.end());
}

inline std::u16string narrow16(const wchar_t *text, std::size_t length)
{
    return std::u16string(text, text + length);
}

inline std::u16string narrow16(const wchar_t *text)
{
    return narrow16(text, wcslen(text));
}

// "error N: <system message>" for a Win32 error code.
std::string errorText(DWORD code);

} // namespace platform::win32
