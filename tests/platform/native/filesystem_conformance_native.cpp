// The file-system and environment conformance tables against the Windows
// API (under Wine in CI). The file-system cases run in a fresh folder
// below the temporary folder, removed afterwards.
#include "filesystem_conformance.h"

#include "platform/strings.h"
#include "platform/win32/environment.h"
#include "platform/win32/filesystem.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <iostream>
#include <string>

namespace {

std::wstring wide(const std::u16string &text)
{
    return std::wstring(text.begin(), text.end());
}

bool makeFile(platform::FileSystem &, const std::u16string &path)
{
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

// Depth-first: every listed entry goes before the folder itself; when list fails only the remove
// is tried, and its result is ignored, so a missing path is fine.
void removeTree(platform::FileSystem &fs, const std::u16string &path)
{
    std::vector<platform::DirEntry> entries;
    if (fs.list(path, entries)) {
        for (const auto &entry : entries)
            removeTree(fs, path + u"\\" + entry.name);
    }
    fs.remove(path);
}

} // namespace

int main(int argc, char **argv)
{
    const std::string filter = argc > 1 ? argv[1] : "";
    platform::Win32FileSystem fs;
    platform::Win32Environment env;

    wchar_t temp[MAX_PATH + 1] = {};
    // GetTempPathW returns the length without the terminating NUL, or the size it needs when the
    // buffer is too small, so a value above MAX_PATH means the path did not fit.
    const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
    if (length == 0 || length > MAX_PATH) {
        std::cout << "no temporary folder\n";
        return 1;
    }
    std::u16string root(temp, temp + length);
    // The trailing backslash goes so that the join below leaves exactly one separator.
    if (!root.empty() && root.back() == u'\\')
        root.pop_back();
    // The process id keeps concurrent runs apart, e.g. process 1234 gets the folder
    // pp-fs-conformance-1234.
    root += u"\\pp-fs-conformance-" + platform::fromUtf8(std::to_string(GetCurrentProcessId()));
    // Clears anything left by an earlier run that had the same process id.
    removeTree(fs, root);
    if (!fs.makePath(root)) {
        std::cout << "cannot create " << platform::toUtf8(root) << "\n";
        return 1;
    }

    int failed = platform::conformance::runFileSystemConformance(fs, root, makeFile, std::cout, filter);
    removeTree(fs, root);
    // A folder that survives cleanup counts as one more failure.
    if (fs.exists(root)) {
        std::cout << "the test folder " << platform::toUtf8(root) << " was not removed\n";
        ++failed;
    }
    // The environment cases run after the folder is gone, since they do not use it.
    failed += platform::conformance::runEnvironmentConformance(env, std::cout, filter);
    return failed == 0 ? 0 : 1;
}
