// Started by test_elevation: writes the arguments after the first, each
// ending in a NUL, as UTF-16 to the file the first names. Writes a side file
// and renames it, so the file appears complete.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <shellapi.h>

#include <string>

int main()
{
    int argc = 0;
    LPWSTR *argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (!argv || argc < 2)
        return 2;
    std::wstring data;
    for (int i = 2; i < argc; ++i) {
        data += argv[i];
        data += L'\0';
    }
    const std::wstring target = argv[1];
    const std::wstring part = target + L".part";
    HANDLE file = CreateFileW(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 3;
    DWORD written = 0;
    const DWORD size = DWORD(data.size() * sizeof(wchar_t));
    const bool ok = WriteFile(file, data.data(), size, &written, nullptr) && written == size;
    CloseHandle(file);
    LocalFree(argv);
    return ok && MoveFileExW(part.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
