// What the conformance tables cannot express for the in-memory registry:
// links, the predefined roots, denied keys, path rules where Windows and
// Wine differ, the backend helpers, the change marks, large keys, and
// readers running next to a writer.
#include "plain_check.h"

#include "platform/memory_registry.h"
#include "platform/memory_target.h"
#include "platform/target.h"

#include <atomic>
#include <map>
#include <thread>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// One checker collects the results of every group below; CHECK and EQUAL record through it, and
// main returns whatever its finish() gives as the exit code.
test::Checker t;
#define CHECK(c) PP_CHECK(t, c)
#define EQUAL(a, b) PP_EQUAL(t, a, b)

// Packs a 32-bit value as four little-endian bytes, the layout a REG_DWORD holds; for example
// 0x01020304 becomes {04, 03, 02, 01} and 2 becomes {2, 0, 0, 0}.
std::vector<std::uint8_t> dword(std::uint32_t v)
{
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// Stores v as a REG_DWORD named name and passes back the status of setValue unchanged, so callers
// can compare it with err codes.
Status setDword(Registry &r, RegHandle key, std::u16string_view name, std::uint32_t v)
{
    const auto d = dword(v);
    return r.setValue(key, name, regtype::Dword, d.data(), d.size());
}

// Lists subkey names by asking for index 0, 1, 2 and so on until enumKey returns anything but
// Success, so an error such as KeyDeleted simply ends the list early rather than being reported.
std::vector<std::u16string> subkeys(Registry &r, RegHandle key)
{
    std::vector<std::u16string> names;
    std::u16string name;
    for (std::uint32_t i = 0; r.enumKey(key, i, name) == err::Success; ++i)
        names.push_back(name);
    return names;
}

// Same walk as subkeys, over the value names of the key; a key with no values gives an empty
// vector.
std::vector<std::u16string> valueNames(Registry &r, RegHandle key)
{
    std::vector<std::u16string> names;
    std::u16string name;
    for (std::uint32_t i = 0; r.enumValue(key, i, name) == err::Success; ++i)
        names.push_back(name);
    return names;
}

// Creates (or opens) the key and closes the handle at once, so only the status is seen and no
// handle is left open for the openHandleCount checks.
Status create(Registry &r, RegHandle root, std::u16string_view path)
{
    RegHandle h = 0;
    const Status st = r.createKey(root, path, KeyAllAccess, h);
    if (st == err::Success)
        r.closeKey(h);
    return st;
}

// Opens and immediately closes, returning only the status; access defaults to KeyAllAccess, and
// the access-denied group passes narrower rights to see which requests a denied key still grants.
Status openStatus(Registry &r, RegHandle root, std::u16string_view path, std::uint32_t access = KeyAllAccess)
{
    RegHandle h = 0;
    const Status st = r.openKey(root, path, access, h);
    if (st == err::Success)
        r.closeKey(h);
    return st;
}

// The link targets here are full namespace paths beginning with \Registry; HKEY_LOCAL_MACHINE maps
// to \Registry\Machine and HKEY_CURRENT_USER to \Registry\User\<sid>.
void links()
{
    t.group("links");
    MemoryRegistry r;
    CHECK(create(r, HKeyLocalMachine, u"System\\ControlSet001\\Services\\Svc") == err::Success);
    // The link is made after its target exists; the value written through the link below must then
    // be readable through the direct path, which shows both reach the same node.
    CHECK(r.createLink(HKeyLocalMachine, u"System\\CurrentControlSet", u"\\Registry\\Machine\\System\\ControlSet001")
          == err::Success);
    {
        ScopedKey svc(r);
        CHECK(r.openKey(HKeyLocalMachine, u"System\\CurrentControlSet\\Services\\Svc", KeyAllAccess, svc.out())
              == err::Success);
        CHECK(setDword(r, svc.get(), u"Start", 2) == err::Success);
        ScopedKey direct(r);
        CHECK(r.openKey(HKeyLocalMachine, u"System\\ControlSet001\\Services\\Svc", KeyRead, direct.out())
              == err::Success);
        std::vector<std::uint8_t> data;
        CHECK(r.queryValue(direct.get(), u"Start", nullptr, &data) == err::Success && data == dword(2));
    }
    {
        // A path that ends at the link opens the target.
        ScopedKey ccs(r);
        // Path lookup ignores case, including the name of the link itself.
        CHECK(r.openKey(HKeyLocalMachine, u"system\\currentcontrolset", KeyRead, ccs.out()) == err::Success);
        EQUAL(subkeys(r, ccs.get()), std::vector<std::u16string>{u"Services"});
        CHECK(valueNames(r, ccs.get()).empty()); // the link's own value is not seen
        ScopedKey system(r);
        CHECK(r.openKey(HKeyLocalMachine, u"System", KeyRead, system.out()) == err::Success);
        // The parent lists the link as an ordinary subkey, in sorted order beside the real key.
        EQUAL(subkeys(r, system.get()), (std::vector<std::u16string>{u"ControlSet001", u"CurrentControlSet"}));
    }
    // Keys created through the link land in the target.
    bool created = false;
    {
        ScopedKey k(r);
        // created reports true because the key was new in the target, even though the path named
        // the link.
        CHECK(r.createKey(HKeyLocalMachine, u"System\\CurrentControlSet\\Services\\New", KeyAllAccess, k.out(),
                          &created) == err::Success && created);
    }
    CHECK(openStatus(r, HKeyLocalMachine, u"System\\ControlSet001\\Services\\New") == err::Success);
    // Deleting through the link removes the child from the target.
    CHECK(r.deleteKey(HKeyLocalMachine, u"System\\CurrentControlSet\\Services\\New") == err::Success);
    CHECK(openStatus(r, HKeyLocalMachine, u"System\\ControlSet001\\Services\\New") == err::FileNotFound);

    // HKEY_CURRENT_CONFIG exists once its path does (through the link).
    CHECK(openStatus(r, HKeyCurrentConfig, u"") == err::FileNotFound);
    // Creating below a missing predefined root fails with FileNotFound instead of making the
    // root's path.
    CHECK(create(r, HKeyCurrentConfig, u"Software") == err::FileNotFound);
    CHECK(create(r, HKeyLocalMachine, u"System\\ControlSet001\\Hardware Profiles\\0001\\Software") == err::Success);
    CHECK(r.createLink(HKeyLocalMachine, u"System\\ControlSet001\\Hardware Profiles\\Current",
                       u"\\Registry\\Machine\\System\\ControlSet001\\Hardware Profiles\\0001") == err::Success);
    CHECK(openStatus(r, HKeyCurrentConfig, u"") == err::Success);
    CHECK(openStatus(r, HKeyCurrentConfig, u"software") == err::Success);

    // Chains, loops and dangling links.
    CHECK(r.createLink(HKeyCurrentUser, u"Chain", u"\\Registry\\Machine\\System\\CurrentControlSet\\Services")
          == err::Success);
    // Chain goes through two links: its own, then CurrentControlSet inside its target.
    CHECK(openStatus(r, HKeyCurrentUser, u"Chain\\Svc") == err::Success);
    // Loop1 and Loop2 point at each other; opening either must give up with FileNotFound rather
    // than follow them forever, and the same holds for a link to itself and for one whose target
    // is missing.
    CHECK(r.createLink(HKeyCurrentUser, u"Loop1", u"\\Registry\\User\\" + r.userSid() + u"\\Loop2") == err::Success);
    CHECK(r.createLink(HKeyCurrentUser, u"Loop2", u"\\Registry\\User\\" + r.userSid() + u"\\Loop1") == err::Success);
    CHECK(openStatus(r, HKeyCurrentUser, u"Loop1") == err::FileNotFound);
    CHECK(create(r, HKeyCurrentUser, u"Loop2\\x") == err::FileNotFound);
    CHECK(r.createLink(HKeyCurrentUser, u"Self", u"\\Registry\\User\\" + r.userSid() + u"\\Self") == err::Success);
    CHECK(openStatus(r, HKeyCurrentUser, u"Self") == err::FileNotFound);
    CHECK(r.createLink(HKeyCurrentUser, u"Dangling", u"\\Registry\\Machine\\Nowhere") == err::Success);
    CHECK(openStatus(r, HKeyCurrentUser, u"Dangling") == err::FileNotFound);
    CHECK(create(r, HKeyCurrentUser, u"Dangling\\x") == err::FileNotFound);
    CHECK(openStatus(r, HKeyLocalMachine, u"Nowhere") == err::FileNotFound);
    // A target that is not an absolute \Registry path is refused with InvalidParameter.
    CHECK(r.createLink(HKeyCurrentUser, u"Bad", u"Machine\\System") == err::InvalidParameter);

    // The canonical path is the key a path resolves to after its links.
    {
        const std::u16string target = u"\\Registry\\Machine\\System\\ControlSet001\\Services\\Svc";
        // Three spellings, one through two links, all resolve to one key; the canonical path keeps
        // the stored case ("Svc"), not the case asked for ("SVC").
        for (const auto &[root, path] : std::vector<std::pair<RegHandle, std::u16string>>{
                 {HKeyLocalMachine, u"SYSTEM\\CurrentControlSet\\services\\SVC"},
                 {HKeyLocalMachine, u"System\\ControlSet001\\Services\\Svc"},
                 {HKeyCurrentUser, u"Chain\\Svc"}}) {
            ScopedKey key(r);
            CHECK(r.openKey(root, path, KeyRead, key.out()) == err::Success);
            std::u16string canonical;
            CHECK(r.canonicalPath(key.get(), canonical) == err::Success);
            EQUAL(canonical, target);
        }
        std::u16string canonical;
        // Predefined roots have canonical paths too; HKEY_CLASSES_ROOT resolves to
        // Machine\Software\Classes.
        CHECK(r.canonicalPath(HKeyClassesRoot, canonical) == err::Success);
        EQUAL(canonical, std::u16string(u"\\Registry\\Machine\\Software\\Classes"));
        CHECK(r.canonicalPath(HKeyCurrentUser, canonical) == err::Success);
        EQUAL(canonical, u"\\Registry\\User\\" + r.userSid());
        // A handle value the registry never issued gives InvalidHandle.
        CHECK(r.canonicalPath(RegHandle(0x7FFF0003), canonical) == err::InvalidHandle);
        ScopedKey gone(r);
        CHECK(create(r, HKeyCurrentUser, u"Gone") == err::Success);
        CHECK(r.openKey(HKeyCurrentUser, u"Gone", KeyRead, gone.out()) == err::Success);
        CHECK(r.deleteKey(HKeyCurrentUser, u"Gone") == err::Success);
        // The handle stays open after its key is deleted, but asking for its path now gives
        // KeyDeleted.
        CHECK(r.canonicalPath(gone.get(), canonical) == err::KeyDeleted);
    }
    // The link itself: opened, recognised and deleted without its target.
    {
        ScopedKey link(r);
        // openLink stops at the link instead of following it, so the handle refers to the link
        // node.
        CHECK(r.openLink(HKeyLocalMachine, u"System\\CurrentControlSet", KeyAllAccess, link.out())
              == err::Success);
        bool isLink = false;
        std::u16string target;
        CHECK(r.isLink(link.get(), isLink, &target) == err::Success && isLink);
        EQUAL(target, std::u16string(u"\\Registry\\Machine\\System\\ControlSet001"));
        CHECK(subkeys(r, link.get()).empty());
        // The link node itself holds no subkeys and exactly one value, SymbolicLinkValue, which
        // normal opens hide.
        EQUAL(valueNames(r, link.get()), std::vector<std::u16string>{u"SymbolicLinkValue"});
        // Links on the way are followed, only the last one is not.
        ScopedKey through(r);
        CHECK(r.openLink(HKeyLocalMachine, u"System\\CurrentControlSet\\Services", KeyRead, through.out())
              == err::Success);
        // Here the link is a middle component, so it is followed and the final key, Services, is
        // no link.
        CHECK(r.isLink(through.get(), isLink) == err::Success && !isLink);
        // An empty subkey deletes the key the handle refers to, so only the link goes; the target
        // stays, as the next two checks show.
        CHECK(r.deleteKey(link.get(), u"") == err::Success);
    }
    CHECK(openStatus(r, HKeyLocalMachine, u"System\\CurrentControlSet") == err::FileNotFound);
    CHECK(openStatus(r, HKeyLocalMachine, u"System\\ControlSet001\\Services\\Svc") == err::Success);
    {
        // A plain key with a REG_LINK value of that name is no link.
        ScopedKey plain(r);
        CHECK(r.createKey(HKeyCurrentUser, u"Plain", KeyAllAccess, plain.out()) == err::Success);
        // Eighteen bytes are the nine UTF-16 units of "\Registry" with no terminator.
        CHECK(r.setValue(plain.get(), u"SymbolicLinkValue", regtype::Link, u"\\Registry", 18) == err::Success);
        bool isLink = true;
        // isLink starts as true so the check shows that the call actually writes false.
        CHECK(r.isLink(plain.get(), isLink) == err::Success && !isLink);
        // and cannot be made one.
        CHECK(r.createLink(HKeyCurrentUser, u"Plain", u"\\Registry\\Machine") == err::AccessDenied);
    }
    // Every ScopedKey above has gone out of scope, so no handle may remain.
    EQUAL(r.openHandleCount(), std::size_t(0));
}

void rootsAndPaths()
{
    t.group("roots and paths");
    // The constructor takes the user SID; HKEY_USERS then lists exactly that one SID as its only
    // subkey.
    MemoryRegistry r(u"S-1-5-21-1-2-3-1001");
    {
        ScopedKey users(r);
        CHECK(r.openKey(HKeyUsers, u"", KeyRead, users.out()) == err::Success);
        EQUAL(subkeys(r, users.get()), std::vector<std::u16string>{u"S-1-5-21-1-2-3-1001"});
    }
    CHECK(create(r, HKeyCurrentUser, u"Software\\App") == err::Success);
    // A key made under HKEY_CURRENT_USER is reachable through HKEY_USERS\<sid>, matching the SID
    // case-insensitively.
    CHECK(openStatus(r, HKeyUsers, u"s-1-5-21-1-2-3-1001\\software\\app") == err::Success);
    CHECK(create(r, HKeyLocalMachine, u"Software\\Classes\\.txt") == err::Success);
    // HKEY_CLASSES_ROOT is a view of HKLM\Software\Classes.
    CHECK(openStatus(r, HKeyClassesRoot, u".TXT") == err::Success);
    // Windows takes one leading backslash relative to HKEY_CLASSES_ROOT.
    CHECK(openStatus(r, HKeyClassesRoot, u"\\.txt") == err::Success);
    // Under any other root a leading backslash is BadPathname, for open, create and delete alike.
    CHECK(openStatus(r, HKeyLocalMachine, u"\\Software") == err::BadPathname);
    CHECK(create(r, HKeyCurrentUser, u"\\Software") == err::BadPathname);
    CHECK(r.deleteKey(HKeyCurrentUser, u"\\Software\\App") == err::BadPathname);
    // The three performance roots neither open nor accept new keys.
    for (RegHandle perf : {HKeyPerformanceData, HKeyPerformanceText, HKeyPerformanceNlsText}) {
        CHECK(openStatus(r, perf, u"") == err::FileNotFound);
        CHECK(create(r, perf, u"x") == err::FileNotFound);
    }
    // Consecutive backslashes count as one (as Wine does them).
    CHECK(create(r, HKeyCurrentUser, u"Software\\\\Two\\\\\\Three\\\\") == err::Success);
    CHECK(openStatus(r, HKeyCurrentUser, u"Software\\Two\\Three") == err::Success);
    // Names longer than 255 units are refused before anything is created.
    const std::u16string tooLong(256, u'x');
    CHECK(create(r, HKeyCurrentUser, u"Fresh\\" + tooLong) == err::InvalidParameter);
    // The refused create left no partial path behind: even the first component, Fresh, is absent.
    CHECK(openStatus(r, HKeyCurrentUser, u"Fresh") == err::FileNotFound);
    CHECK(openStatus(r, HKeyCurrentUser, tooLong) == err::FileNotFound);
    // Keys nest at most 512 levels; paths hold at most 32767 units.
    std::u16string deep;
    // Each "d\\" adds one level, so 600 levels pass the 512 limit and nothing is created; the
    // first 800 units are 400 levels, which fits.
    for (int i = 0; i < 600; ++i)
        deep += u"d\\";
    CHECK(create(r, HKeyCurrentUser, deep) == err::InvalidParameter);
    CHECK(openStatus(r, HKeyCurrentUser, u"d") == err::FileNotFound);
    CHECK(create(r, HKeyCurrentUser, deep.substr(0, 2 * 400)) == err::Success);
    // 40000 units exceed the 32767-unit path limit, so the call fails with InvalidParameter before
    // any lookup.
    CHECK(openStatus(r, HKeyCurrentUser, std::u16string(40000, u'x')) == err::InvalidParameter);
    // Roots and hive keys cannot be deleted.
    CHECK(r.deleteKey(HKeyCurrentUser, u"") == err::AccessDenied);
    CHECK(r.deleteKey(HKeyLocalMachine, u"") == err::AccessDenied);
    // An ordinary key below HKEY_CLASSES_ROOT deletes, but the root itself and Software\Classes
    // behind it do not.
    CHECK(r.deleteKey(HKeyClassesRoot, u".txt") == err::Success);
    CHECK(r.deleteKey(HKeyClassesRoot, u"") == err::AccessDenied);
    CHECK(r.deleteKey(HKeyLocalMachine, u"Software\\Classes") == err::AccessDenied);
    CHECK(create(r, HKeyLocalMachine, u"Empty") == err::Success);
    // Any key directly below HKEY_LOCAL_MACHINE counts as a hive key, so even a freshly made empty
    // one cannot be deleted.
    CHECK(r.deleteKey(HKeyLocalMachine, u"Empty") == err::AccessDenied);
    // Predefined handles close without effect; others must be known.
    CHECK(r.closeKey(HKeyLocalMachine) == err::Success);
    CHECK(openStatus(r, HKeyLocalMachine, u"Software") == err::Success);
    // Handle 0 is no key, for close and for enumeration.
    CHECK(r.closeKey(0) == err::InvalidHandle);
    std::u16string name;
    CHECK(r.enumKey(0, 0, name) == err::InvalidHandle);
    // Leaving a key out of the arguments: an empty subkey on a root.
    ScopedKey h(r);
    // An empty subkey on a root gives a handle to the root itself; a value set through it is seen
    // through the predefined handle, with the name matched case-insensitively.
    CHECK(r.openKey(HKeyCurrentUser, u"", KeyAllAccess, h.out()) == err::Success);
    CHECK(setDword(r, h.get(), u"rootvalue", 1) == err::Success);
    CHECK(r.queryValue(HKeyCurrentUser, u"RootValue", nullptr, nullptr) == err::Success);
}

void ordering()
{
    t.group("ordering");
    MemoryRegistry r;
    ScopedKey k(r);
    CHECK(r.createKey(HKeyCurrentUser, u"Order", KeyAllAccess, k.out()) == err::Success);
    // Subkeys sort by upper-cased name, so "_x" follows "Z" (Wine sorts by
    // lower-cased name and puts it first).
    for (const char16_t *n : {u"_x", u"b", u"[", u"A", u"z", u"\u00E9", u"\u00D7"})
        CHECK(create(r, k.get(), n) == err::Success);
    EQUAL(subkeys(r, k.get()),
          (std::vector<std::u16string>{u"A", u"b", u"z", u"[", u"_x", u"\u00E9", u"\u00D7"}));
    // Values keep insertion order; setting one again keeps its place;
    // deleting and adding puts it last.
    for (const char16_t *n : {u"c", u"a", u"", u"b"})
        CHECK(setDword(r, k.get(), n, 1) == err::Success);
    // "A" matches the existing "a", which keeps both its position and its original spelling.
    CHECK(setDword(r, k.get(), u"A", 2) == err::Success);
    EQUAL(valueNames(r, k.get()), (std::vector<std::u16string>{u"c", u"a", u"", u"b"}));
    CHECK(r.deleteValue(k.get(), u"c") == err::Success);
    // After deletion, "C" is a new entry: it goes last and keeps the new spelling.
    CHECK(setDword(r, k.get(), u"C", 3) == err::Success);
    EQUAL(valueNames(r, k.get()), (std::vector<std::u16string>{u"a", u"", u"b", u"C"}));
}

// Thousands of values: the hash index must agree with a plain model through
// sets, re-sets and deletions.
void manyValues()
{
    t.group("many values");
    MemoryRegistry r;
    ScopedKey k(r);
    CHECK(r.createKey(HKeyCurrentUser, u"Big", KeyAllAccess, k.out()) == err::Success);
    // The model mirrors the expected registry: insertion order, case-insensitive matching, and
    // re-sets updating in place.
    std::vector<std::pair<std::u16string, std::uint32_t>> model;
    auto find = [&](std::u16string_view name) {
        for (std::size_t i = 0; i < model.size(); ++i)
            if (equalsNoCase(model[i].first, name))
                return int(i);
        return -1;
    };
    // put ignores the status from setDword and always updates the model, so any disagreement shows
    // up only in the final comparison.
    auto put = [&](const std::u16string &name, std::uint32_t v) {
        setDword(r, k.get(), name, v);
        const int i = find(name);
        if (i >= 0)
            model[std::size_t(i)].second = v;
        else
            model.emplace_back(name, v);
    };
    for (std::uint32_t i = 0; i < 3000; ++i)
        put(u"Value" + fromUtf8(std::to_string(i)), i);
    // Removes every third value (0, 3, …, 2997: 1000 of them), spelled in upper case to exercise
    // case-insensitive lookup in the index; every one exists, so find never returns -1 here.
    for (std::uint32_t i = 0; i < 3000; i += 3) {
        const std::u16string name = u"VALUE" + fromUtf8(std::to_string(i));
        r.deleteValue(k.get(), name);
        model.erase(model.begin() + find(name));
    }
    // Multiples of 7 are set again in lower case; those that are also multiples of 21 were deleted
    // above, so 143 of them are appended, while the other multiples of 7 update in place.
    for (std::uint32_t i = 0; i < 3000; i += 7)
        put(u"value" + fromUtf8(std::to_string(i)), 100000 + i);
    // Shrink far enough that the index is dropped, then grow again.
    for (std::uint32_t i = 0; i < 2990; ++i) {
        const std::u16string name = u"Value" + fromUtf8(std::to_string(i));
        if (find(name) >= 0 && r.deleteValue(k.get(), name) == err::Success)
            model.erase(model.begin() + find(name));
    }
    for (std::uint32_t i = 0; i < 40; ++i)
        put(u"Again" + fromUtf8(std::to_string(i)), i);

    // Compares count, then each position's name spelling and data by enumeration order, then
    // lookup by the upper-cased name.
    bool same = valueNames(r, k.get()).size() == model.size();
    for (std::size_t i = 0; same && i < model.size(); ++i) {
        std::u16string name;
        std::vector<std::uint8_t> data;
        same = r.enumValue(k.get(), std::uint32_t(i), name, nullptr, &data) == err::Success
            && name == model[i].first && data == dword(model[i].second);
        same = same && r.queryValue(k.get(), upcase(model[i].first), nullptr, &data) == err::Success
            && data == dword(model[i].second);
    }
    CHECK(same);
    // Value3 was deleted in the every-third pass.
    CHECK(r.queryValue(k.get(), u"Value3", nullptr, nullptr) == err::FileNotFound);
    KeyInfo info;
    CHECK(r.queryInfo(k.get(), info) == err::Success);
    EQUAL(std::size_t(info.values), model.size());
}

void accessDenied()
{
    t.group("access denied");
    MemoryRegistry r;
    CHECK(create(r, HKeyLocalMachine, u"Software\\Locked\\Child") == err::Success);
    {
        ScopedKey k(r);
        CHECK(r.openKey(HKeyLocalMachine, u"Software\\Locked", KeyAllAccess, k.out()) == err::Success);
        CHECK(setDword(r, k.get(), u"v", 1) == err::Success);
    }
    // Marks the key as denied; requests that include any write right are refused, while KeyRead
    // still opens it.
    CHECK(r.setAccessDenied(HKeyLocalMachine, u"Software\\Locked", true) == err::Success);
    CHECK(openStatus(r, HKeyLocalMachine, u"Software\\Locked") == err::AccessDenied);
    CHECK(openStatus(r, HKeyLocalMachine, u"Software\\Locked", keyaccess::SetValue) == err::AccessDenied);
    CHECK(openStatus(r, HKeyLocalMachine, u"Software\\Locked", keyaccess::GenericWrite) == err::AccessDenied);
    CHECK(openStatus(r, HKeyLocalMachine, u"Software\\Locked", KeyRead) == err::Success);
    // Keys below inherit the denial.
    CHECK(openStatus(r, HKeyLocalMachine, u"Software\\Locked\\Child") == err::AccessDenied);
    CHECK(create(r, HKeyLocalMachine, u"Software\\Locked\\New") == err::AccessDenied);
    CHECK(openStatus(r, HKeyLocalMachine, u"Software\\Locked\\New", KeyRead) == err::FileNotFound);
    CHECK(r.deleteKey(HKeyLocalMachine, u"Software\\Locked\\Child") == err::AccessDenied);
    {
        ScopedKey k(r);
        // createKey on an existing denied key only opens it, so asking for KeyRead succeeds.
        CHECK(r.createKey(HKeyLocalMachine, u"Software\\Locked", KeyRead, k.out()) == err::Success);
        ScopedKey most(r);
        // MaximumAllowed gets whatever is permitted, here read rights only: the query works, while
        // setting or deleting a value gives AccessDenied.
        CHECK(r.openKey(HKeyLocalMachine, u"Software\\Locked", keyaccess::MaximumAllowed, most.out())
              == err::Success);
        std::vector<std::uint8_t> data;
        CHECK(r.queryValue(most.get(), u"v", nullptr, &data) == err::Success && data == dword(1));
        CHECK(setDword(r, most.get(), u"v", 2) == err::AccessDenied);
        CHECK(r.deleteValue(most.get(), u"v") == err::AccessDenied);
        ScopedKey generic(r);
        // GenericRead is granted as read access, enough to enumerate subkeys.
        CHECK(r.openKey(HKeyLocalMachine, u"Software\\Locked", keyaccess::GenericRead, generic.out())
              == err::Success);
        CHECK(subkeys(r, generic.get()) == std::vector<std::u16string>{u"Child"});
    }
    // Lifting the denial lifts it from the child as well, which can then be deleted.
    CHECK(r.setAccessDenied(HKeyLocalMachine, u"Software\\Locked", false) == err::Success);
    CHECK(openStatus(r, HKeyLocalMachine, u"Software\\Locked\\Child") == err::Success);
    CHECK(r.deleteKey(HKeyLocalMachine, u"Software\\Locked\\Child") == err::Success);
    // Marking a key that does not exist fails with FileNotFound.
    CHECK(r.setAccessDenied(HKeyLocalMachine, u"Software\\Missing", true) == err::FileNotFound);
}

// A registry with a clock that counts, to see which nodes a change marks.
class CountingRegistry : public MemoryRegistry {
public:
    // Each call advances the clock by one, so every stamp a change takes is distinct and later
    // than the previous one; m_clock is mutable because now() is const.
    std::uint64_t now() const override { return ++m_clock; }
    mutable std::uint64_t m_clock = 1000;
};

void changeMarks()
{
    t.group("change marks");
    CountingRegistry r;
    // Looks a node up by namespace path under the shared lock; the pointer is used afterwards to
    // read flags and modified.
    auto node = [&](const char16_t *path) {
        std::shared_lock<std::shared_mutex> lock(r.lock());
        return r.findNode(path);
    };
    // Walks every node from the namespace root, with the lock held exclusively, and clears Dirty
    // so the next step shows only its own marks.
    auto clearDirty = [&] {
        std::unique_lock<std::shared_mutex> lock(r.lock());
        std::vector<RegNode *> todo{r.namespaceRoot()};
        while (!todo.empty()) {
            RegNode *n = todo.back();
            todo.pop_back();
            n->flags &= ~std::uint32_t(RegNode::Dirty);
            for (auto &c : n->children)
                todo.push_back(c.get());
        }
    };
    const std::u16string user = u"\\Registry\\User\\" + r.userSid();
    clearDirty();
    ScopedKey k(r);
    // Creating a key marks the new node and its parent, whose child list changed, but no node of
    // the machine tree.
    CHECK(r.createKey(HKeyCurrentUser, u"Marks", KeyAllAccess, k.out()) == err::Success);
    RegNode *marks = node((user + u"\\Marks").c_str());
    RegNode *parent = node(user.c_str());
    CHECK(marks && parent);
    if (!marks || !parent)
        return;
    CHECK((marks->flags & RegNode::Dirty) && (parent->flags & RegNode::Dirty));
    CHECK(!(node(u"\\Registry\\Machine")->flags & RegNode::Dirty));
    clearDirty();
    const std::uint64_t before = marks->modified;
    // A value change marks only the key and moves its modified stamp forward; queryInfo reports
    // that stamp as lastWriteTime.
    CHECK(setDword(r, k.get(), u"v", 1) == err::Success);
    CHECK((marks->flags & RegNode::Dirty) && marks->modified > before);
    CHECK(!(parent->flags & RegNode::Dirty));
    KeyInfo info;
    CHECK(r.queryInfo(k.get(), info) == err::Success);
    EQUAL(info.lastWriteTime, marks->modified);
    clearDirty();
    CHECK(r.deleteValue(k.get(), u"v") == err::Success);
    CHECK(marks->flags & RegNode::Dirty);
    clearDirty();
    // Adding a subkey marks the key that gains it, not that key's parent.
    CHECK(create(r, k.get(), u"Sub") == err::Success);
    CHECK((marks->flags & RegNode::Dirty) && !(parent->flags & RegNode::Dirty));
    clearDirty();
    CHECK(r.deleteKey(k.get(), u"Sub") == err::Success);
    CHECK(marks->flags & RegNode::Dirty);
    // Failed changes and reads mark nothing.
    clearDirty();
    CHECK(r.deleteValue(k.get(), u"missing") == err::FileNotFound);
    CHECK(r.deleteKey(k.get(), u"missing") == err::FileNotFound);
    // An empty subkey just opens k, and enumKey reports NoMoreItems because Sub was deleted;
    // neither these nor the two failures mark anything.
    CHECK(create(r, k.get(), u"") == err::Success);
    std::u16string name;
    CHECK(r.enumKey(k.get(), 0, name) == err::NoMoreItems);
    CHECK(!(marks->flags & RegNode::Dirty));
}

void backendHelpers()
{
    t.group("backend helpers");
    MemoryRegistry r;
    ScopedKey held(r);
    {
        // These helpers work on nodes directly, so the exclusive lock is held around them.
        std::unique_lock<std::shared_mutex> lock(r.lock());
        // ensureNode makes every missing level of an absolute path; a path without the leading
        // \Registry gives nullptr.
        RegNode *n = r.ensureNode(u"\\Registry\\Machine\\Software\\Vendor\\App");
        CHECK(n != nullptr);
        CHECK(r.ensureNode(u"Machine\\Software") == nullptr);
        // findNode matches names ignoring case, and "\Registry" alone is the namespace root.
        CHECK(r.findNode(u"\\REGISTRY\\machine\\SOFTWARE\\vendor\\app") == n);
        CHECK(r.findNode(u"\\Registry\\Machine\\Software\\Vendor\\Other") == nullptr);
        CHECK(r.findNode(u"\\Registry") == r.namespaceRoot());
        EQUAL(MemoryRegistry::namespacePath(*n), std::u16string(u"\\Registry\\Machine\\Software\\Vendor\\App"));
        RegValue v;
        v.name = u"Path";
        v.type = regtype::Sz;
        v.data = {'a', 0, 0, 0};
        // putValue replaces a case-insensitive match: one value remains, still spelled "Path", now
        // with the second data.
        MemoryRegistry::putValue(*n, v);
        v.name = u"PATH";
        v.data = {'b', 0, 0, 0};
        MemoryRegistry::putValue(*n, v);
        EQUAL(n->values.size(), std::size_t(1));
        EQUAL(n->values[0].name, std::u16string(u"Path"));
        EQUAL(n->valuePosition(u"path"), 0);
        // addChild keeps children sorted (A before b) and returns the existing node for a
        // case-insensitive duplicate such as "B".
        RegNode *c1 = MemoryRegistry::addChild(*n, u"b");
        RegNode *c2 = MemoryRegistry::addChild(*n, u"A");
        CHECK(MemoryRegistry::addChild(*n, u"B") == c1);
        CHECK(n->children.size() == 2 && n->children[0].get() == c2 && c1->parent == n);
        MemoryRegistry::addChild(*c1, u"Deep");
    }
    // A handle to b\Deep is opened before b is removed.
    CHECK(r.openKey(HKeyLocalMachine, u"Software\\Vendor\\App\\b\\Deep", KeyAllAccess, held.out()) == err::Success);
    {
        std::unique_lock<std::shared_mutex> lock(r.lock());
        RegNode *app = r.findNode(u"\\Registry\\Machine\\Software\\Vendor\\App");
        RegNode *b = r.findNode(u"\\Registry\\Machine\\Software\\Vendor\\App\\B");
        // removeChild detaches b together with its subtree, after which lookup fails.
        MemoryRegistry::removeChild(*app, *b);
        CHECK(r.findNode(u"\\Registry\\Machine\\Software\\Vendor\\App\\B") == nullptr);
    }
    // The handle below the removed subtree reports KeyDeleted.
    std::u16string name;
    // The handle still exists but its node is gone, so both reads and writes give KeyDeleted until
    // it is closed.
    CHECK(r.enumKey(held.get(), 0, name) == err::KeyDeleted);
    CHECK(setDword(r, held.get(), u"v", 1) == err::KeyDeleted);
    held.reset();
    EQUAL(r.openHandleCount(), std::size_t(0));

    // A volatile key takes no stored children.
    {
        std::unique_lock<std::shared_mutex> lock(r.lock());
        // Setting Volatile by hand makes Hardware volatile; a create through the public call then
        // fails with ChildMustBeVolatile.
        r.ensureNode(u"\\Registry\\Machine\\Hardware")->flags |= RegNode::Volatile;
    }
    CHECK(create(r, HKeyLocalMachine, u"Hardware\\Sub") == err::ChildMustBeVolatile);
}

void handlesOutliveRegistry()
{
    t.group("handles");
    auto r = std::make_unique<MemoryRegistry>();
    RegHandle a = 0, b = 0;
    CHECK(r->createKey(HKeyCurrentUser, u"X", KeyAllAccess, a) == err::Success);
    CHECK(r->openKey(HKeyCurrentUser, u"X", KeyAllAccess, b) == err::Success);
    // Two opens give two distinct handles, each a multiple of 4 and none equal to a predefined
    // root.
    CHECK(a != b && a % 4 == 0 && !isPredefinedRoot(a));
    EQUAL(r->openHandleCount(), std::size_t(2));
    CHECK(r->closeKey(a) == err::Success);
    EQUAL(r->openHandleCount(), std::size_t(1));
    // Destroying the registry with a handle open frees everything (ASan).
    r.reset();
    (void)b;
}

// One writer and several readers at once; statuses must stay within what
// the races allow, and sanitizers watch the memory.
void readersAndWriter()
{
    t.group("readers and writer");
    MemoryRegistry r;
    CHECK(create(r, HKeyCurrentUser, u"Race") == err::Success);
    std::atomic<bool> stop{false};
    std::atomic<int> unexpected{0};
    // Statuses a reader may meet because the writer changes keys between its calls: a key or value
    // gone before the read, or deleted while held.
    auto allowed = [](Status st) {
        return st == err::Success || st == err::FileNotFound || st == err::NoMoreItems || st == err::KeyDeleted;
    };
    std::thread writer([&] {
        // 400 rounds cycle over K0 to K6; each writes 30 values, deletes V3, and every third round
        // closes its handle and then deletes the key.
        for (int round = 0; round < 400; ++round) {
            const std::u16string key = u"Race\\K" + fromUtf8(std::to_string(round % 7));
            ScopedKey k(r);
            if (r.createKey(HKeyCurrentUser, key, KeyAllAccess, k.out()) != err::Success) {
                ++unexpected;
                continue;
            }
            for (int v = 0; v < 30; ++v)
                setDword(r, k.get(), u"V" + fromUtf8(std::to_string(v)), std::uint32_t(round));
            r.deleteValue(k.get(), u"V3");
            if (round % 3 == 0) {
                k.reset();
                // Only the writer changes keys, so this delete must always succeed.
                if (r.deleteKey(HKeyCurrentUser, key) != err::Success)
                    ++unexpected;
            }
        }
        // Readers keep going until the writer has finished all of its rounds.
        stop = true;
    });
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                ScopedKey race(r);
                // Race itself is never deleted, so failing to open it counts as unexpected and
                // ends this reader.
                if (r.openKey(HKeyCurrentUser, u"Race", KeyRead, race.out()) != err::Success) {
                    ++unexpected;
                    return;
                }
                std::u16string name;
                for (std::uint32_t n = 0;; ++n) {
                    // Enumerating by index while keys come and go: any status other than Success
                    // ends the walk, and only the allowed ones pass.
                    Status st = r.enumKey(race.get(), n, name);
                    if (st != err::Success) {
                        if (!allowed(st))
                            ++unexpected;
                        break;
                    }
                    ScopedKey child(r);
                    st = r.openKey(race.get(), name, KeyRead, child.out());
                    if (st != err::Success) {
                        if (!allowed(st))
                            ++unexpected;
                        continue;
                    }
                    std::vector<std::uint8_t> data;
                    // The value walk ends at the first failure, and that ending status is then
                    // checked against the allowed set.
                    for (std::uint32_t v = 0;; ++v) {
                        std::u16string value;
                        st = r.enumValue(child.get(), v, value, nullptr, &data);
                        if (st != err::Success)
                            break;
                        // The value found by enumeration may already be gone, which gives
                        // FileNotFound.
                        st = r.queryValue(child.get(), value, nullptr, &data);
                        if (!allowed(st))
                            ++unexpected;
                    }
                    if (!allowed(st))
                        ++unexpected;
                    KeyInfo info;
                    if (!allowed(r.queryInfo(child.get(), info)))
                        ++unexpected;
                }
            }
        });
    }
    writer.join();
    for (auto &th : readers)
        th.join();
    EQUAL(unexpected.load(), 0);
    // Every handle the threads opened has been closed by its ScopedKey.
    EQUAL(r.openHandleCount(), std::size_t(0));
}

void targets()
{
    t.group("targets");
    // Repeated calls return the same target; its registry accepts writes, and save clears the
    // preset error text on success.
    auto current = currentTarget();
    CHECK(current != nullptr);
    CHECK(currentTarget() == current);
    CHECK(current && create(*current->registry(), HKeyCurrentUser, u"Software\\X") == err::Success);
    std::string error = "x";
    CHECK(current && current->save(&error) && error.empty());
    auto registry = std::make_shared<MemoryRegistry>();
    // A MemoryTarget shares the registry it is given; its environment expands nothing and knows no
    // variables or special folders, and its file system has no drives.
    auto target = std::make_shared<MemoryTarget>(registry);
    CHECK(target->registry() == registry && target->memoryRegistry() == registry);
    std::u16string text;
    CHECK(target->environment()->expand(u"%WINDIR%\\x", text) && text == u"%WINDIR%\\x");
    CHECK(!target->environment()->variable(u"PATH", text));
    CHECK(!target->environment()->specialFolder(csidl::Windows, text));
    CHECK(target->fileSystem()->logicalDrives() == 0 && !target->fileSystem()->exists(u"C:\\"));
    setCurrentTarget(target);
    CHECK(currentTarget() == target);
    // Passing nullptr puts back a default target, which is not the one set before.
    setCurrentTarget(nullptr);
    CHECK(currentTarget() && currentTarget() != target);
}

} // namespace

// Runs each group in turn, each on its own registry.
int main()
{
    links();
    rootsAndPaths();
    ordering();
    manyValues();
    accessDenied();
    changeMarks();
    backendHelpers();
    handlesOutliveRegistry();
    readersAndWriter();
    targets();
    return t.finish();
}
