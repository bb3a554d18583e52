// The Updater's operating-system services on Windows: the Toolhelp process
// snapshot, MoveFileExW, CreateDirectoryW and CreateProcessW.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include "updater.h"

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>

namespace updater {

bool processRunning(const std::wstring &executableName)
{
    if (executableName.empty())
        return false;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return false;
    const DWORD self = GetCurrentProcessId();
    bool found = false;
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof entry;
    // szExeFile holds only the file name; the comparison is exact and case-sensitive, and the
    // updater's own process is skipped.
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found;
         more = Process32NextW(snapshot, &entry))
        found = entry.th32ProcessID != self && executableName == entry.szExeFile;
    CloseHandle(snapshot);
    return found;
}

bool currentDirectory(std::wstring &directory)
{
    std::wstring buffer(32768, L'\0');
    const DWORD length = GetCurrentDirectoryW(DWORD(buffer.size()), buffer.data());
    // The buffer covers the longest extended path Windows allows; a return value at or above the
    // buffer size reports a needed size, which is treated as failure.
    if (length == 0 || length >= buffer.size())
        return false;
    buffer.resize(length);
    directory = std::move(buffer);
    return true;
}

bool listFolder(const std::wstring &folder, std::vector<Entry> &entries)
{
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileW(join(folder, L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    entries.clear();
    // FindFirstFileW has already filled data with the first entry, so the loop handles it before
    // asking for more; a continue jumps to the FindNextFileW condition, so skipped names still
    // advance the search.
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        // A junction or folder link is moved as an entry, never followed.
        const bool folderEntry = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                                 && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        entries.push_back({name, folderEntry});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    // Sorts by UTF-16 code unit value, so uppercase names come before lowercase ones.
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    return true;
}

bool createFolder(const std::wstring &folder, const std::wstring & /*parent*/)
{
    // No security descriptor of its own: the folder inherits the access
    // list of the folder it goes into.
    SECURITY_ATTRIBUTES attributes;
    attributes.nLength = sizeof attributes;
    attributes.lpSecurityDescriptor = nullptr;
    attributes.bInheritHandle = FALSE;
    return CreateDirectoryW(folder.c_str(), &attributes) != 0;
}

bool moveFile(const std::wstring &from, const std::wstring &to)
{
    // An existing file at to is replaced.
    return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

bool startProgram(const std::wstring &name)
{
    if (name.empty())
        return false;
    STARTUPINFOW startup;
    // The child starts with the updater's own startup settings.
    GetStartupInfoW(&startup);
    PROCESS_INFORMATION process;
    // CreateProcessW may write into the command line.
    std::wstring commandLine = name;
    // With no application name, Windows takes the program from the command line and finds it by
    // its own search rules; the child gets a console of its own.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_CONSOLE, nullptr,
                        nullptr, &startup, &process))
        return false;
    // Both handles are closed at once: the child is never waited for and keeps running.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void sleepFor(std::chrono::milliseconds duration)
{
    Sleep(DWORD(duration.count()));
}

} // namespace updater
