// What the conformance suites do not reach in the native backend: handle
// conversion of the predefined roots, the data-protection calls, the
// wildcard filtering of prefix searches and the length guard of expansion.
#include "platform/dataprotection.h"
#include "platform/win32/environment.h"
#include "platform/win32/filesystem.h"
#include "platform/win32/registry.h"

#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace platform;

static int failures = 0;
#define CHECK(cond)                                                                   \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                               \
        }                                                                             \
    } while (0)

static void predefinedRoots()
{
    Win32Registry reg;
    // Each root reaches the real predefined key through its 32-bit value.
    for (RegHandle root : {HKeyClassesRoot, HKeyCurrentUser, HKeyLocalMachine, HKeyUsers,
                           HKeyCurrentConfig}) {
        KeyInfo info;
        CHECK(reg.queryInfo(root, info) == err::Success);
    }
    KeyInfo info;
    CHECK(reg.queryInfo(HKeyLocalMachine, info) == err::Success && info.subKeys >= 2);

    // An empty path on a root gives back the root itself; closing it is a no-op.
    RegHandle self = 0;
    CHECK(reg.openKey(HKeyLocalMachine, u"", KeyRead, self) == err::Success);
    CHECK(isPredefinedRoot(self));
    CHECK(reg.closeKey(self) == err::Success);
    CHECK(reg.queryInfo(HKeyLocalMachine, info) == err::Success);

    RegHandle software = 0;
    CHECK(reg.openKey(HKeyLocalMachine, u"Software", KeyRead, software) == err::Success);
    CHECK(software != 0 && !isPredefinedRoot(software));
    CHECK(reg.closeKey(software) == err::Success);
}

static std::vector<std::uint8_t> bytes(const char *text)
{
    return std::vector<std::uint8_t>(text, text + std::strlen(text));
}

static void dataProtection()
{
    const auto plain = bytes("<?xml version=\"1.0\"?><product name=\"x\"/>");
    std::vector<std::uint8_t> sealed, opened;
    std::string error;
    CHECK(protectData(plain, sealed, error));
    CHECK(!sealed.empty() && sealed != plain);
    CHECK(std::search(sealed.begin(), sealed.end(), plain.begin() + 5, plain.end()) == sealed.end());
    CHECK(unprotectData(sealed, opened, error));
    CHECK(opened == plain);

    // The blob carries the description and needs the entropy.
    DATA_BLOB in{DWORD(sealed.size()), sealed.data()}, out{};
    DATA_BLOB entropy{DWORD(DataProtectionEntropy.size()),
                      reinterpret_cast<BYTE *>(const_cast<char *>(DataProtectionEntropy.data()))};
    LPWSTR description = nullptr;
    CHECK(CryptUnprotectData(&in, &description, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    CHECK(description && std::wstring(description) == L"AVSSD");
    LocalFree(description);
    LocalFree(out.pbData);
    CHECK(!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));

    // Foreign, damaged and truncated data fail and leave the output alone.
    DATA_BLOB other{}, otherEntropy{3, reinterpret_cast<BYTE *>(const_cast<char *>("abc"))};
    DATA_BLOB plainBlob{DWORD(plain.size()), const_cast<BYTE *>(plain.data())};
    CHECK(CryptProtectData(&plainBlob, L"AVSSD", &otherEntropy, nullptr, nullptr, 0, &other));
    const std::vector<std::uint8_t> foreign(other.pbData, other.pbData + other.cbData);
    LocalFree(other.pbData);
    std::vector<std::uint8_t> damaged = sealed;
    if (damaged.size() > 8)
        damaged[damaged.size() - 8] ^= 0x55; // the signature (Wine skips some header fields)
    const std::vector<std::uint8_t> truncated(sealed.begin(), sealed.begin() + sealed.size() / 2);
    const std::vector<std::uint8_t> *cases[] = {&foreign, &damaged, &truncated, &plain};
    for (const std::vector<std::uint8_t> *bad : cases) {
        std::vector<std::uint8_t> kept = bytes("kept");
        error.clear();
        CHECK(!unprotectData(*bad, kept, error));
        CHECK(kept == bytes("kept"));
        CHECK(!error.empty());
    }
}

static void prefixSearch()
{
    Win32FileSystem fs;
    const std::u16string dir = u"C:\\pp-native-prefix";
    CHECK(fs.makePath(dir + u"\\sub\\deeper"));
    for (const char16_t *name : {u"\\APP", u"\\apple.txt"}) {
        HANDLE h = CreateFileW(reinterpret_cast<const wchar_t *>((dir + name).c_str()), GENERIC_WRITE, 0,
                               nullptr, CREATE_ALWAYS, 0, nullptr);
        CHECK(h != INVALID_HANDLE_VALUE);
        CloseHandle(h);
    }
    std::u16string found;
    // "APP.*" also matches "APP" as a wildcard; it does not begin with "APP.".
    CHECK(!fs.findPrefix(dir, u"APP."));
    CHECK(fs.findPrefix(dir, u"APPL", &found) && found == u"apple.txt");
    CHECK(fs.findPrefix(dir + u"\\", u"app", &found) && (found == u"APP" || found == u"apple.txt"));
    CHECK(fs.remove(dir + u"\\sub\\deeper") && fs.remove(dir + u"\\sub"));
    CHECK(fs.remove(dir + u"\\APP") && fs.remove(dir + u"\\apple.txt") && fs.remove(dir));
    CHECK(!fs.exists(dir));
}

// A registry link (as Wine keeps between the 64-bit and the 32-bit view)
// leads to one key: the canonical path is the same whichever way it was
// opened, and the link's own path does not appear in it.
static void canonicalPathThroughLink()
{
    Win32Registry reg;
    // The kernel's names; the letter case of the "\\REGISTRY" part differs
    // between Windows and Wine.
    auto startsWith = [](const std::u16string &text, const wchar_t *prefix) {
        const std::size_t n = wcslen(prefix);
        return text.size() >= n
            && _wcsnicmp(reinterpret_cast<const wchar_t *>(text.c_str()), prefix, n) == 0;
    };
    std::u16string user;
    CHECK(reg.canonicalPath(HKeyCurrentUser, user) == err::Success);
    CHECK(user.size() > 15 && startsWith(user, L"\\REGISTRY\\USER\\"));
    std::u16string machine, classes;
    CHECK(reg.canonicalPath(HKeyLocalMachine, machine) == err::Success && machine == u"\\REGISTRY\\MACHINE");
    CHECK(reg.canonicalPath(HKeyClassesRoot, classes) == err::Success);
    CHECK(classes.size() == 34 && startsWith(classes, L"\\REGISTRY\\MACHINE\\SOFTWARE\\CLASSES"));

    const wchar_t *base = L"PeakPaceNativeLink";
    HKEY target = nullptr;
    CHECK(RegCreateKeyExW(HKEY_CURRENT_USER, L"PeakPaceNativeLink\\Target\\Inner", 0, nullptr, 0,
                          KEY_ALL_ACCESS, nullptr, &target, nullptr) == ERROR_SUCCESS);
    RegCloseKey(target);
    HKEY link = nullptr;
    CHECK(RegCreateKeyExW(HKEY_CURRENT_USER, L"PeakPaceNativeLink\\Link", 0, nullptr,
                          REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS | KEY_CREATE_LINK, nullptr, &link,
                          nullptr) == ERROR_SUCCESS);
    const std::u16string to = user + u"\\PeakPaceNativeLink\\Target";
    CHECK(RegSetValueExW(link, L"SymbolicLinkValue", 0, REG_LINK,
                         reinterpret_cast<const BYTE *>(to.data()), DWORD(to.size() * 2)) == ERROR_SUCCESS);
    RegCloseKey(link);

    RegHandle direct = 0, linked = 0;
    CHECK(reg.openKey(HKeyCurrentUser, u"PeakPaceNativeLink\\Target\\Inner", KeyRead, direct) == err::Success);
    CHECK(reg.openKey(HKeyCurrentUser, u"peakpacenativelink\\LINK\\inner", KeyRead, linked) == err::Success);
    std::u16string a, b;
    CHECK(reg.canonicalPath(direct, a) == err::Success);
    CHECK(reg.canonicalPath(linked, b) == err::Success);
    CHECK(!a.empty() && a == b);
    CHECK(a.size() > user.size() && a.substr(user.size()) == u"\\PeakPaceNativeLink\\Target\\Inner");
    reg.closeKey(direct);
    reg.closeKey(linked);

    // Clean up: the link itself (opened without following it), then the tree.
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    using DeleteKeyFn = LONG(NTAPI *)(HANDLE);
    auto ntDeleteKey = reinterpret_cast<DeleteKeyFn>(reinterpret_cast<void *>(GetProcAddress(ntdll, "NtDeleteKey")));
    HKEY self = nullptr;
    CHECK(RegOpenKeyExW(HKEY_CURRENT_USER, L"PeakPaceNativeLink\\Link", REG_OPTION_OPEN_LINK, DELETE,
                        &self) == ERROR_SUCCESS);
    CHECK(ntDeleteKey && ntDeleteKey(self) == 0);
    RegCloseKey(self);
    CHECK(RegDeleteKeyW(HKEY_CURRENT_USER, L"PeakPaceNativeLink\\Target\\Inner") == ERROR_SUCCESS);
    CHECK(RegDeleteKeyW(HKEY_CURRENT_USER, L"PeakPaceNativeLink\\Target") == ERROR_SUCCESS);
    CHECK(RegDeleteKeyW(HKEY_CURRENT_USER, base) == ERROR_SUCCESS);
}

static void expansionLimits()
{
    Win32Environment env;
    std::u16string result;
    const std::u16string longest(Win32Environment::MaxExpandResult, u'a');
    CHECK(env.expand(longest, result) && result == longest);
    // The system cuts longer results without saying so: refused instead.
    CHECK(!env.expand(longest + u'a', result));
    CHECK(!env.expand(std::u16string(Win32Environment::MaxExpandInput, u'a'), result));
    const std::u16string grows = std::u16string(Win32Environment::MaxExpandResult - 4, u'a') + u"%windir%";
    CHECK(!env.expand(grows, result));
}

static void linkKeys()
{
    Win32Registry reg;
    const std::u16string target = u"Software\\PeakPaceNativeLinkTarget";
    const std::u16string link = u"Software\\PeakPaceNativeLink";
    RegHandle key = 0;
    CHECK(reg.createKey(HKeyLocalMachine, target + u"\\Sub", KeyAllAccess, key) == err::Success);
    reg.closeKey(key);
    CHECK(reg.createLink(HKeyLocalMachine, link, u"\\Registry\\Machine\\" + target) == err::Success);

    // A path through the link reaches the target; openLink the link itself.
    CHECK(reg.openKey(HKeyLocalMachine, link + u"\\Sub", KeyRead, key) == err::Success);
    reg.closeKey(key);
    bool isLink = false;
    std::u16string to;
    CHECK(reg.openKey(HKeyLocalMachine, link, KeyRead, key) == err::Success);
    CHECK(reg.isLink(key, isLink) == err::Success && !isLink);
    reg.closeKey(key);
    CHECK(reg.openLink(HKeyLocalMachine, link, KeyAllAccess, key) == err::Success);
    CHECK(reg.isLink(key, isLink, &to) == err::Success && isLink);
    CHECK(to == u"\\Registry\\Machine\\" + target);
    // Deleted through its own handle, the link goes and the target stays.
    CHECK(reg.deleteKey(key, u"") == err::Success);
    reg.closeKey(key);
    CHECK(reg.openLink(HKeyLocalMachine, link, KeyRead, key) == err::FileNotFound);
    CHECK(reg.openKey(HKeyLocalMachine, target + u"\\Sub", KeyRead, key) == err::Success);
    reg.closeKey(key);
    CHECK(reg.deleteKey(HKeyLocalMachine, target + u"\\Sub") == err::Success);
    CHECK(reg.deleteKey(HKeyLocalMachine, target) == err::Success);
}

int main()
{
    predefinedRoots();
    linkKeys();
    dataProtection();
    prefixSearch();
    expansionLimits();
    canonicalPathThroughLink();
    if (failures)
        std::fprintf(stderr, "%d check(s) failed\n", failures);
    return failures ? 1 : 0;
}
