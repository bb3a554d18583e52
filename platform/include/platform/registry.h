// Registry access with the semantics of the Win32 registry functions.
//
// Plain C++17, no Qt: the same interface is implemented by the in-memory
// store, the Wine prefix backend and the native Windows backend, and the
// same conformance tables run against each of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Opaque key handle. 0 is the null handle; the predefined roots carry the
// fixed values below; every other value is owned by the backend that
// returned it and must be closed with Registry::closeKey.
using RegHandle = std::uintptr_t;

inline constexpr RegHandle HKeyClassesRoot = 0x80000000u;
inline constexpr RegHandle HKeyCurrentUser = 0x80000001u;
inline constexpr RegHandle HKeyLocalMachine = 0x80000002u;
inline constexpr RegHandle HKeyUsers = 0x80000003u;
inline constexpr RegHandle HKeyPerformanceData = 0x80000004u;
inline constexpr RegHandle HKeyCurrentConfig = 0x80000005u;
inline constexpr RegHandle HKeyPerformanceText = 0x80000050u;
inline constexpr RegHandle HKeyPerformanceNlsText = 0x80000060u;

bool isPredefinedRoot(RegHandle handle);

// Win32 error codes returned by every operation.
using Status = std::int32_t;
namespace err {
inline constexpr Status Success = 0;
inline constexpr Status FileNotFound = 2;
inline constexpr Status AccessDenied = 5;
inline constexpr Status InvalidHandle = 6;
inline constexpr Status OutOfMemory = 14;
inline constexpr Status WriteFault = 29;
inline constexpr Status InvalidParameter = 87;
inline constexpr Status BadPathname = 161;
inline constexpr Status MoreData = 234;
inline constexpr Status NoMoreItems = 259;
inline constexpr Status BadPathName = BadPathname;
inline constexpr Status RegistryCorrupt = 1015;
inline constexpr Status KeyDeleted = 1018;
inline constexpr Status ChildMustBeVolatile = 1021;
} // namespace err

// Registry value types.
namespace regtype {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Sz = 1;
inline constexpr std::uint32_t ExpandSz = 2;
inline constexpr std::uint32_t Binary = 3;
inline constexpr std::uint32_t Dword = 4;
inline constexpr std::uint32_t DwordBigEndian = 5;
inline constexpr std::uint32_t Link = 6;
inline constexpr std::uint32_t MultiSz = 7;
inline constexpr std::uint32_t ResourceList = 8;
inline constexpr std::uint32_t FullResourceDescriptor = 9;
inline constexpr std::uint32_t ResourceRequirementsList = 10;
inline constexpr std::uint32_t Qword = 11;
} // namespace regtype

inline constexpr std::uint32_t KeyAllAccess = 0xF003F;
inline constexpr std::uint32_t KeyRead = 0x20019;
inline constexpr std::uint32_t KeyWrite = 0x20006;
// Single access rights of a key handle.
namespace keyaccess {
inline constexpr std::uint32_t QueryValue = 0x0001;
inline constexpr std::uint32_t SetValue = 0x0002;
inline constexpr std::uint32_t CreateSubKey = 0x0004;
inline constexpr std::uint32_t EnumerateSubKeys = 0x0008;
inline constexpr std::uint32_t Notify = 0x0010;
inline constexpr std::uint32_t CreateLink = 0x0020;
inline constexpr std::uint32_t Wow64_64Key = 0x0100;
inline constexpr std::uint32_t Wow64_32Key = 0x0200;
inline constexpr std::uint32_t Delete = 0x00010000;
inline constexpr std::uint32_t ReadControl = 0x00020000;
inline constexpr std::uint32_t WriteDac = 0x00040000;
inline constexpr std::uint32_t WriteOwner = 0x00080000;
inline constexpr std::uint32_t MaximumAllowed = 0x02000000;
inline constexpr std::uint32_t GenericAll = 0x10000000;
inline constexpr std::uint32_t GenericExecute = 0x20000000;
inline constexpr std::uint32_t GenericWrite = 0x40000000;
inline constexpr std::uint32_t GenericRead = 0x80000000;
} // namespace keyaccess

// Longest key name Windows allows (in UTF-16 units, without terminator).
inline constexpr std::size_t MaxKeyNameLength = 255;
// Longest value name Windows allows.
inline constexpr std::size_t MaxValueNameLength = 16383;
// Deepest key: levels below the namespace root "\Registry" (the key
// HKEY_LOCAL_MACHINE\Software is at level 2, HKEY_CURRENT_USER\Software at
// level 3). One rule for every backend and every way a key comes to be:
// loading registry files, creating keys, importing a backup.
inline constexpr std::size_t MaxKeyDepth = 512;
// Longest path one open or create call takes (a counted UTF-16 string).
inline constexpr std::size_t MaxPathLength = 32767;

struct KeyInfo {
    std::uint32_t subKeys = 0;
    std::uint32_t maxSubKeyLength = 0;   // UTF-16 units
    std::uint32_t values = 0;
    std::uint32_t maxValueNameLength = 0; // UTF-16 units
    std::uint32_t maxValueDataLength = 0; // bytes
    std::uint64_t lastWriteTime = 0;      // FILETIME, 100 ns since 1601
};

// One registry. Names compare case-insensitively and keep their case.
// Subkeys enumerate sorted by upper-cased name; values in a stable order.
// Data are raw bytes with their type code. An empty value name is the
// key's default value. Paths use backslashes and are relative to the
// handle passed in.
class Registry {
public:
    virtual ~Registry();

    // RegOpenKeyExW. An empty subKey opens a new handle on the key itself.
    virtual Status openKey(RegHandle parent, std::u16string_view subKey,
                           std::uint32_t access, RegHandle &result) = 0;
    // RegCreateKeyExW: opens the key, creating it and missing parents.
    // created (optional) tells whether the key itself was new.
    virtual Status createKey(RegHandle parent, std::u16string_view subKey,
                             std::uint32_t access, RegHandle &result,
                             bool *created = nullptr) = 0;
    // RegCloseKey. Closing a predefined root succeeds and does nothing.
    virtual Status closeKey(RegHandle key) = 0;
    // RegEnumKeyExW.
    virtual Status enumKey(RegHandle key, std::uint32_t index, std::u16string &name) = 0;
    // RegEnumValueW. type and data are optional.
    virtual Status enumValue(RegHandle key, std::uint32_t index, std::u16string &name,
                             std::uint32_t *type = nullptr,
                             std::vector<std::uint8_t> *data = nullptr) = 0;
    // RegQueryValueExW on this key. type and data are optional.
    virtual Status queryValue(RegHandle key, std::u16string_view name, std::uint32_t *type,
                              std::vector<std::uint8_t> *data) = 0;
    // RegQueryInfoKeyW.
    virtual Status queryInfo(RegHandle key, KeyInfo &info) = 0;
    // RegSetValueExW.
    virtual Status setValue(RegHandle key, std::u16string_view name, std::uint32_t type,
                            const void *data, std::size_t size) = 0;
    // RegDeleteValueW.
    virtual Status deleteValue(RegHandle key, std::u16string_view name) = 0;
    // RegDeleteKeyW: fails with AccessDenied when the key has subkeys. A
    // link at the end of subKey is followed (its target is deleted); an
    // empty subKey deletes the key of the handle itself, so a link is
    // deleted through a handle from openLink.
    virtual Status deleteKey(RegHandle parent, std::u16string_view subKey) = 0;
    // Where the key behind a handle lives, after every link on the way:
    // its path in the kernel's namespace ("\Registry\Machine\Software\X",
    // "\Registry\User\<sid>\..."), the name of each key as stored. Two
    // handles reach the same key exactly when their paths are equal without
    // regard to case (the letter case of the "\Registry\..." prefix differs
    // between backends). Needs no access right.
    virtual Status canonicalPath(RegHandle key, std::u16string &path) = 0;

    // Link keys ----------------------------------------------------------
    // RegOpenKeyExW with REG_OPTION_OPEN_LINK: like openKey, but a link key
    // at the end of subKey is opened itself, not its target (links on the
    // way are followed).
    virtual Status openLink(RegHandle parent, std::u16string_view subKey, std::uint32_t access,
                            RegHandle &result) = 0;
    // Whether the key of a handle (from openLink) is a link key; target
    // (optional) gets its namespace path ("\Registry\Machine\..."). The
    // default reads the link's value "SymbolicLinkValue" of type REG_LINK.
    virtual Status isLink(RegHandle key, bool &link, std::u16string *target = nullptr);
    // RegCreateKeyExW with REG_OPTION_CREATE_LINK and the value
    // "SymbolicLinkValue": makes path (relative to root, missing parents
    // created) a link to a namespace path. A link already there gets the
    // new target; a key that is no link and holds values or subkeys fails
    // with AccessDenied.
    virtual Status createLink(RegHandle root, std::u16string_view path,
                              std::u16string_view target) = 0;
};

// The name of the value that holds a link key's target.
inline constexpr std::u16string_view LinkValueName = u"SymbolicLinkValue";

// Closes the handle when it goes out of scope.
class ScopedKey {
public:
    explicit ScopedKey(Registry &registry, RegHandle handle = 0) : m_registry(&registry), m_handle(handle) {}
    ~ScopedKey() { reset(); }
    ScopedKey(const ScopedKey &) = delete;
    ScopedKey &operator=(const ScopedKey &) = delete;
    RegHandle get() const { return m_handle; }
    RegHandle &out() { reset(); return m_handle; }
    void reset(RegHandle handle = 0)
    {
        if (m_handle && !isPredefinedRoot(m_handle))
            m_registry->closeKey(m_handle);
        m_handle = handle;
    }
    RegHandle release() { RegHandle h = m_handle; m_handle = 0; return h; }
private:
    Registry *m_registry;
    RegHandle m_handle;
};

} // namespace platform
