// Makes shell shortcuts with the Windows shell's own link object, for the
// tests of the start-up manager (run under Wine).
//
// Usage: mklnk LISTFILE
// LISTFILE is UTF-8 text, one shortcut a line: the shortcut's path, a tab,
// the target path, and optionally a tab and the arguments. Exit code 0
// when every shortcut was saved.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Reads the whole file and converts it from UTF-8 to UTF-16 in two calls: the first only sizes the
// result, the second fills it. An empty file gives empty text and true; only a failed open gives
// false. No error flag is passed, so invalid bytes are replaced rather than rejected.
bool readUtf8File(const wchar_t *path, std::wstring &text)
{
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got)
        bytes.append(buffer, got);
    CloseHandle(file);
    const int length = MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), nullptr, 0);
    text.assign(std::size_t(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), &text[0], length);
    return true;
}

// Splits at every separator and keeps empty fields, so it always returns at least one part. "a\tb"
// gives {"a","b"}, "a\t" gives {"a",""} and an empty line gives one empty part.
std::vector<std::wstring> split(const std::wstring &line, wchar_t separator)
{
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find(separator, start);
        // At the last field end is npos, and substr with npos as its length takes the rest of the
        // line.
        parts.push_back(line.substr(start, end == std::wstring::npos ? end : end - start));
        if (end == std::wstring::npos)
            return parts;
        start = end + 1;
    }
}

// Makes an in-process shell link object, sets its target and optional arguments, and saves it
// through IPersistFile. The HRESULT of the first failing call is returned and the later steps are
// skipped. Each interface obtained is released on every path.
HRESULT saveShortcut(const std::wstring &path, const std::wstring &target,
                     const std::wstring *arguments)
{
    IShellLinkW *link = nullptr;
    HRESULT result = CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_IShellLinkW, reinterpret_cast<void **>(&link));
    if (FAILED(result))
        return result;
    result = link->SetPath(target.c_str());
    if (SUCCEEDED(result) && arguments)
        result = link->SetArguments(arguments->c_str());
    IPersistFile *file = nullptr;
    if (SUCCEEDED(result))
        result = link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file));
    if (SUCCEEDED(result)) {
        // TRUE makes the saved file the object's current file.
        result = file->Save(path.c_str(), TRUE);
        file->Release();
    }
    link->Release();
    return result;
}

} // namespace

int main()
{
    int argc = 0;
    // Takes the wide command line through CommandLineToArgvW instead of main's narrow arguments,
    // so non-ASCII paths arrive intact; argv[0] is the program itself.
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    std::wstring text;
    if (!argv || argc != 2 || !readUtf8File(argv[1], text)) {
        std::fprintf(stderr, "usage: mklnk LISTFILE (UTF-8: path TAB target [TAB arguments])\n");
        return 2;
    }
    if (FAILED(CoInitialize(nullptr)))
        return 1;
    int failures = 0;
    // Lines end at '\n'. A trailing '\r' is cut so that lists with CRLF line ends work too, and
    // blank lines are skipped.
    for (std::wstring line : split(text, L'\n')) {
        if (!line.empty() && line.back() == L'\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::vector<std::wstring> fields = split(line, L'\t');
        // A line with fewer than two fields counts as a failure with E_INVALIDARG; fields after
        // the third are ignored.
        const HRESULT result = fields.size() < 2
                ? E_INVALIDARG
                : saveShortcut(fields[0], fields[1], fields.size() > 2 ? &fields[2] : nullptr);
        if (FAILED(result)) {
            std::fwprintf(stderr, L"%ls: error 0x%08lx\n", line.c_str(), static_cast<unsigned long>(result));
            ++failures;
        }
    }
    CoUninitialize();
    LocalFree(argv);
    // Returns 1 when any line failed; 2 is kept for bad usage above.
    return failures ? 1 : 0;
}
