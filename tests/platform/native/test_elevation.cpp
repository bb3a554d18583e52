// Administrator check and elevated restart under Wine, which runs every
// program as an elevated administrator.
#include "platform/win32/elevation.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace platform;

// Incremented by each failed CHECK; main returns 1 when it is nonzero.
static int failures = 0;
#define CHECK(cond)                                                                   \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                               \
        }                                                                             \
    } while (0)

// Copies unit by unit, which preserves the text only because wchar_t is 16 bits on Windows.
static std::wstring wide(const std::u16string &text)
{
    return std::wstring(text.begin(), text.end());
}

static std::u16string u16(const std::wstring &text)
{
    return std::u16string(text.begin(), text.end());
}

// Reads elevation and Administrators membership straight from the token, then requires
// isAdministrator to agree; under Wine every check here should hold.
static void administrator()
{
    HANDLE token = nullptr;
    CHECK(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    CHECK(GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size));
    CloseHandle(token);

    BYTE sid[SECURITY_MAX_SID_SIZE];
    DWORD sidSize = sizeof sid;
    BOOL member = FALSE;
    CHECK(CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, sid, &sidSize));
    // A null token makes CheckTokenMembership use the caller's own token.
    CHECK(CheckTokenMembership(nullptr, sid, &member));

    CHECK(elevation.TokenIsElevated != 0);
    CHECK(member);
    CHECK(isAdministrator() == (elevation.TokenIsElevated != 0));
    CHECK(isAdministrator());
}

static std::wstring folderOfThisProgram()
{
    wchar_t path[MAX_PATH];
    const DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path, n);
    // Keeps the trailing separator; with none found, npos + 1 wraps to 0 and the result is empty.
    return folder.substr(0, folder.find_last_of(L"\\/") + 1);
}

// Waits for the helper's file; a started helper writes it within moments,
// the limit only keeps a broken run from hanging.
static bool readWhenWritten(const std::wstring &path, std::u16string &content)
{
    // 600 tries of 100 ms each allow about a minute.
    for (int i = 0; i < 600; ++i) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            std::vector<char16_t> buffer(65536);
            DWORD read = 0;
            const bool ok = ReadFile(file, buffer.data(), DWORD(buffer.size() * 2), &read, nullptr);
            CloseHandle(file);
            // One read of at most 128 KiB; an odd trailing byte is dropped by read / 2.
            content.assign(buffer.data(), read / 2);
            return ok;
        }
        Sleep(100);
    }
    return false;
}

static void restart()
{
    const std::wstring folder = folderOfThisProgram();
    const std::wstring helper = folder + L"pp_elevation_helper.exe";
    const std::wstring out = folder + L"elevation-helper-out.bin";
    // Removes a stale output so a file left by an earlier run cannot satisfy the check.
    DeleteFileW(out.c_str());

    // Arguments the quoting must carry through unchanged.
    const std::vector<std::u16string> passed = {
        u"/noUI", u"with space", u"", u"say \"hi\"", u"C:\\dir with space\\", u"a\\\\b", u"\u00fcber",
    };
    // The helper takes its output path first and writes each later argument followed by a NUL,
    // which is how expected is built below.
    std::vector<std::u16string> arguments{u16(out)};
    arguments.insert(arguments.end(), passed.begin(), passed.end());
    // The content matches only if the joined command line splits back into the very same strings
    // in the helper.
    CHECK(restartElevated(u16(helper), arguments));

    std::u16string content;
    CHECK(readWhenWritten(out, content));
    std::u16string expected;
    for (const auto &argument : passed)
        expected += argument + u'\0';
    CHECK(content == expected);
    DeleteFileW(out.c_str());

    // A program that does not exist is not started.
    CHECK(!restartElevated(u16(folder + L"no-such-program.exe"), {u"x"}));
    // An empty program name with no arguments is refused as well.
    CHECK(!restartElevated(u"", {}));
}

static void commandLine()
{
    const struct {
        std::vector<std::u16string> arguments;
        std::u16string line;
    } cases[] = {
        {{}, u""},
        {{u"C:\\Program Files\\PeakPace PC\\PeakPacePC.exe", u"/noUI"},
         u"\"C:\\Program Files\\PeakPace PC\\PeakPacePC.exe\" /noUI"},
        {{u"a", u"", u"b"}, u"a \"\" b"},
        {{u"x\\\"y", u"end\\ "}, u"\"x\\\\\\\"y\" \"end\\ \""},
        {{u"trail\\", u"in\\side"}, u"trail\\ in\\side"},
    };
    for (const auto &c : cases) {
        const std::u16string line = joinCommandLine(c.arguments);
        // CHECK prints only the expression, so the produced line is shown for diagnosis.
        if (line != c.line)
            std::fprintf(stderr, "command line: got \"%ls\"\n", wide(line).c_str());
        CHECK(line == c.line);
    }
}

int main()
{
    administrator();
    commandLine();
    // Runs last because it starts another process and may wait for its file.
    restart();
    if (failures)
        std::fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
