/*
 * Builds a message for a Win32 error code: "error N", followed in parentheses by the system's text
 * when FormatMessageA finds one, with trailing newlines, spaces and full stops cut off. The buffer
 * FormatMessageA allocates is released with LocalFree.
 */
#include "winapi.h"

namespace platform::win32 {

std::string errorText(DWORD code)
{
    std::string text = "error " + std::to_string(code);
    char *message = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                            | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<char *>(&message), 0,
                                        nullptr);
    if (length && message) {
        std::string detail(message, length);
        while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r' || detail.back() == ' '
                                   || detail.back() == '.'))
            detail.pop_back();
        if (!detail.empty())
            text += " (" + detail + ")";
    }
    if (message)
        LocalFree(message);
    return text;
}

} // namespace platform::win32
