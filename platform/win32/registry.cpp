/*
 * Implements the registry operations on the live Windows registry. Each operation is a thin call
 * into the Win32 registry API, and its LONG result is returned as the Status. Handles cross the
 * interface as RegHandle integers, and toHkey and fromHkey convert between the two forms so the
 * predefined roots keep their 32-bit values on any pointer width. Reads of variable-sized names or
 * data grow their buffer and retry while the API reports ERROR_MORE_DATA, then give up with
 * MoreData after a fixed number of rounds. Canonical key paths come from NtQueryKey, which is
 * looked up in ntdll on first use.
 */
#include "platform/win32/registry.h"

#include "winapi.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace platform {

namespace {

// The predefined roots are 32-bit values with the top bit set; the real
// HKEY is that value sign-extended to pointer width.
HKEY toHkey(RegHandle handle)
{
    // Example on a 64-bit build: 0x80000001 becomes the int32 -2147483647, and widening that to
    // intptr_t gives 0xFFFFFFFF80000001. Any handle outside this range is taken as an ordinary
    // pointer value.
    if (handle >= 0x80000000u && handle <= 0xFFFFFFFFu) {
        const auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(handle));
        return reinterpret_cast<HKEY>(static_cast<std::intptr_t>(value));
    }
    return reinterpret_cast<HKEY>(handle);
}

// Inverse of toHkey. A pointer whose value is the sign extension of its low 32 bits, with the top
// bit of those set, is returned as the bare 32-bit value, so 0xFFFFFFFF80000001 comes back as
// 0x80000001. Every other pointer is returned unchanged. On a 32-bit build extended always equals
// value, so only the top-bit test decides.
RegHandle fromHkey(HKEY key)
{
    const auto value = reinterpret_cast<std::uintptr_t>(key);
    const auto low = static_cast<std::uint32_t>(value);
    const auto extended = static_cast<std::uintptr_t>(
        static_cast<std::intptr_t>(static_cast<std::int32_t>(low)));
    if (extended == value && low >= 0x80000000u)
        return low;
    return value;
}

// NtQueryKey with KeyNameInformation: ULONG NameLength (bytes), then the
// name without terminator.
using NtQueryKeyFn = LONG(NTAPI *)(HANDLE, int, PVOID, ULONG, PULONG);
// Values passed to and compared with NtQueryKey's result. Either overflow status makes keyName
// grow its buffer and call again; the deleted-key status maps to err::KeyDeleted.
constexpr int kKeyNameInformation = 3;
constexpr LONG kStatusBufferOverflow = LONG(0x80000005u);
constexpr LONG kStatusBufferTooSmall = LONG(0xC0000023u);
constexpr LONG kStatusKeyDeleted = LONG(0xC000017Cu);

// The function-local static resolves the export once, and C++ makes that initialisation
// thread-safe. A null result is cached as well, and it makes keyName return
// ERROR_CALL_NOT_IMPLEMENTED.
NtQueryKeyFn ntQueryKey()
{
    static const auto fn = reinterpret_cast<NtQueryKeyFn>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryKey")));
    return fn;
}

// Fills path with the kernel's full name of the key behind a real handle. It starts with 512
// bytes; on either overflow status it grows to the reported size or to double the buffer,
// whichever is larger. After 8 calls without success it returns MoreData.
Status keyName(HKEY key, std::u16string &path)
{
    const NtQueryKeyFn query = ntQueryKey();
    if (!query)
        return ERROR_CALL_NOT_IMPLEMENTED;
    std::vector<std::uint8_t> buffer(512);
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        const LONG status = query(key, kKeyNameInformation, buffer.data(), ULONG(buffer.size()),
                                  &needed);
        if (status == kStatusBufferOverflow || status == kStatusBufferTooSmall) {
            buffer.resize(std::max<std::size_t>(needed, buffer.size() * 2));
            continue;
        }
        if (status == kStatusKeyDeleted)
            return err::KeyDeleted;
        // Any other negative status fails: one particular status maps to InvalidHandle, and every
        // other one maps to AccessDenied.
        if (status < 0)
            return status == LONG(0xC0000008u) ? err::InvalidHandle : err::AccessDenied;
        ULONG length = 0;
        std::memcpy(&length, buffer.data(), sizeof length);
        // The clamp keeps the copy inside the buffer even if the reported length is larger than
        // what fits. Example: a length of 26 bytes gives 13 UTF-16 units; with an odd byte count,
        // the last byte is dropped.
        length = std::min<ULONG>(length, ULONG(buffer.size() - sizeof length));
        path.assign(length / 2, u'\0');
        std::memcpy(path.data(), buffer.data() + sizeof length, (length / 2) * 2);
        return err::Success;
    }
    return err::MoreData;
}

} // namespace

using win32::wide;

// result is cleared first, so a failed open never leaves a stale handle in it; on success it holds
// the HKEY as converted by fromHkey.
Status Win32Registry::openKey(RegHandle parent, std::u16string_view subKey,
                              std::uint32_t access, RegHandle &result)
{
    result = 0;
    HKEY key = nullptr;
    const LONG status = RegOpenKeyExW(toHkey(parent), wide(subKey).c_str(), 0, access, &key);
    if (status == ERROR_SUCCESS)
        result = fromHkey(key);
    return status;
}

// Opens subKey, creating it as a non-volatile key if needed. created, when given, stays false
// unless the call succeeded and actually made a new key.
Status Win32Registry::createKey(RegHandle parent, std::u16string_view subKey,
                                std::uint32_t access, RegHandle &result, bool *created)
{
    result = 0;
    if (created)
        *created = false;
    HKEY key = nullptr;
    DWORD disposition = 0;
    const LONG status = RegCreateKeyExW(toHkey(parent), wide(subKey).c_str(), 0, nullptr,
                                        REG_OPTION_NON_VOLATILE, access, nullptr, &key,
                                        &disposition);
    if (status == ERROR_SUCCESS) {
        result = fromHkey(key);
        // An empty path names the key of the handle, which exists; Wine
        // reports it as created.
        if (created)
            *created = disposition == REG_CREATED_NEW_KEY && !subKey.empty();
    }
    return status;
}

// Handles for which isPredefinedRoot holds are never passed to RegCloseKey; closing one always
// reports success.
Status Win32Registry::closeKey(RegHandle key)
{
    if (isPredefinedRoot(key))
        return err::Success;
    return RegCloseKey(toHkey(key));
}

// Tries a buffer sized for the longest standard key name, then one of 32768 units. If the larger
// buffer also reports ERROR_MORE_DATA, the method returns MoreData; any other status is returned
// as is, with name left empty.
Status Win32Registry::enumKey(RegHandle key, std::uint32_t index, std::u16string &name)
{
    name.clear();
    // Key names are at most 255 units; grow once for stores that allow more.
    for (DWORD capacity : {DWORD(MaxKeyNameLength + 1), DWORD(32768)}) {
        std::wstring buffer(capacity, L'\0');
        // On input, length counts the terminating NUL. On success RegEnumKeyExW sets it to the
        // name's length without the NUL, and that many units are copied.
        DWORD length = capacity;
        const LONG status = RegEnumKeyExW(toHkey(key), index, buffer.data(), &length, nullptr,
                                          nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA)
            continue;
        if (status == ERROR_SUCCESS)
            name = win32::narrow16(buffer.data(), length);
        return status;
    }
    return err::MoreData;
}

// Reads the name and, when data is non-null, the data of the value at index; type and data are
// optional outputs. Without data no size argument is passed, so ERROR_MORE_DATA can then only
// concern the name.
Status Win32Registry::enumValue(RegHandle key, std::uint32_t index, std::u16string &name,
                                std::uint32_t *type, std::vector<std::uint8_t> *data)
{
    name.clear();
    std::wstring nameBuffer(256, L'\0');
    std::vector<std::uint8_t> dataBuffer(data ? 256 : 0);
    // ERROR_MORE_DATA: the name or the data did not fit. Value names are at
    // most 16383 units; the data size comes back in the size argument.
    // Values can change between the calls, so retry a few times.
    for (int attempt = 0; attempt < 16; ++attempt) {
        DWORD nameLength = DWORD(nameBuffer.size());
        DWORD dataLength = DWORD(dataBuffer.size());
        DWORD valueType = 0;
        const LONG status = RegEnumValueW(toHkey(key), index, nameBuffer.data(), &nameLength,
                                          nullptr, &valueType,
                                          data ? dataBuffer.data() : nullptr,
                                          data ? &dataLength : nullptr);
        if (status == ERROR_MORE_DATA) {
            // The first ERROR_MORE_DATA widens the name buffer straight to the longest possible
            // value name. After that, the name buffer is left alone when data is read, since it
            // already fits any value name, and is doubled only when no data is read.
            if (nameBuffer.size() < MaxValueNameLength + 1)
                nameBuffer.assign(MaxValueNameLength + 1, L'\0');
            else if (!data)
                nameBuffer.assign(nameBuffer.size() * 2, L'\0');
            if (data) {
                // dataLength holds the size the API reported. When that is not larger than the
                // buffer, the buffer is doubled instead. Example: a 256-byte buffer with a
                // reported 1000 grows to 1000; with a reported 100 it grows to 512.
                if (dataLength > dataBuffer.size())
                    dataBuffer.resize(dataLength);
                else
                    dataBuffer.resize(dataBuffer.size() * 2);
            }
            continue;
        }
        if (status != ERROR_SUCCESS)
            return status;
        name = win32::narrow16(nameBuffer.data(), nameLength);
        if (type)
            *type = valueType;
        if (data) {
            // On success dataLength is the number of bytes written, so the buffer is trimmed to it
            // before being handed over.
            dataBuffer.resize(dataLength);
            *data = std::move(dataBuffer);
        }
        return err::Success;
    }
    return err::MoreData;
}

// Without data, a single call fetches the type only, and the size pointer is null too. With data,
// the first call learns the size, and the loop reads into a buffer of that size, resizing when the
// value grew in between.
Status Win32Registry::queryValue(RegHandle key, std::u16string_view name, std::uint32_t *type,
                                 std::vector<std::uint8_t> *data)
{
    const std::wstring valueName = wide(name);
    DWORD valueType = 0;
    DWORD size = 0;
    LONG status = RegQueryValueExW(toHkey(key), valueName.c_str(), nullptr, &valueType, nullptr,
                                   data ? &size : nullptr);
    if (status == ERROR_SUCCESS && data) {
        std::vector<std::uint8_t> buffer;
        // The size may grow between the calls (performance data, writers).
        for (int attempt = 0; attempt < 16; ++attempt) {
            // A zero-sized value is read with a null buffer pointer rather than the data pointer
            // of an empty vector.
            buffer.assign(size, 0);
            DWORD got = size;
            status = RegQueryValueExW(toHkey(key), valueName.c_str(), nullptr, &valueType,
                                      buffer.empty() ? nullptr : buffer.data(), &got);
            if (status == ERROR_MORE_DATA) {
                // Takes the newly reported size when it is larger; otherwise grows to size*2+256,
                // so 0 becomes 256 and 256 becomes 768. After 16 rounds the last ERROR_MORE_DATA
                // is returned, and data is left untouched.
                size = got > size ? got : size * 2 + 256;
                continue;
            }
            if (status == ERROR_SUCCESS) {
                buffer.resize(got);
                *data = std::move(buffer);
            }
            break;
        }
    }
    // type is written only on success, whether or not data was requested.
    if (status == ERROR_SUCCESS && type)
        *type = valueType;
    return status;
}

Status Win32Registry::queryInfo(RegHandle key, KeyInfo &info)
{
    DWORD subKeys = 0, maxSubKeyLength = 0, values = 0, maxValueNameLength = 0,
          maxValueDataLength = 0;
    FILETIME lastWrite{};
    const LONG status = RegQueryInfoKeyW(toHkey(key), nullptr, nullptr, nullptr, &subKeys,
                                         &maxSubKeyLength, nullptr, &values, &maxValueNameLength,
                                         &maxValueDataLength, nullptr, &lastWrite);
    if (status != ERROR_SUCCESS)
        return status;
    info.subKeys = subKeys;
    info.maxSubKeyLength = maxSubKeyLength;
    info.values = values;
    info.maxValueNameLength = maxValueNameLength;
    info.maxValueDataLength = maxValueDataLength;
    // Joins FILETIME's two 32-bit halves into one 64-bit count, with the high half in the upper
    // bits.
    info.lastWriteTime = (std::uint64_t(lastWrite.dwHighDateTime) << 32) | lastWrite.dwLowDateTime;
    return err::Success;
}

Status Win32Registry::setValue(RegHandle key, std::u16string_view name, std::uint32_t type,
                               const void *data, std::size_t size)
{
    // The length must fit the API's DWORD size, and a non-zero size needs a data pointer; a null
    // pointer with size 0 writes an empty value.
    if (size > std::numeric_limits<DWORD>::max() || (size && !data))
        return err::InvalidParameter;
    return RegSetValueExW(toHkey(key), wide(name).c_str(), 0, type,
                          static_cast<const BYTE *>(data), DWORD(size));
}

Status Win32Registry::deleteValue(RegHandle key, std::u16string_view name)
{
    return RegDeleteValueW(toHkey(key), wide(name).c_str());
}

Status Win32Registry::deleteKey(RegHandle parent, std::u16string_view subKey)
{
    // An empty path deletes the key of the handle itself (a link opened
    // with openLink included).
    return RegDeleteKeyW(toHkey(parent), wide(subKey).c_str());
}

// Ordinary handles are named directly by keyName. For the predefined roots there is no kernel
// object to ask. Two of them get fixed names, and the others are named through a key opened for
// the purpose, which is closed again whatever keyName returned.
Status Win32Registry::canonicalPath(RegHandle key, std::u16string &path)
{
    if (!isPredefinedRoot(key))
        return keyName(toHkey(key), path);
    // The predefined handles are not kernel handles: name the key behind
    // each through a real handle.
    HKEY real = nullptr;
    LONG status = ERROR_SUCCESS;
    switch (key) {
    case HKeyLocalMachine:
        path = u"\\REGISTRY\\MACHINE";
        return err::Success;
    case HKeyUsers:
        path = u"\\REGISTRY\\USER";
        return err::Success;
    case HKeyCurrentUser:
        status = RegOpenCurrentUser(KEY_QUERY_VALUE, &real);
        break;
    case HKeyClassesRoot:
        status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Classes", 0, KEY_QUERY_VALUE, &real);
        break;
    case HKeyCurrentConfig:
        status = RegOpenKeyExW(HKEY_LOCAL_MACHINE,
                               L"System\\CurrentControlSet\\Hardware Profiles\\Current", 0,
                               KEY_QUERY_VALUE, &real);
        break;
    default:
        // Any other predefined root has no known name here and yields FileNotFound.
        return err::FileNotFound;
    }
    if (status != ERROR_SUCCESS)
        return status;
    status = keyName(real, path);
    RegCloseKey(real);
    return status;
}

// Same as openKey but with REG_OPTION_OPEN_LINK, so a symbolic-link key is opened itself rather
// than followed to its target.
Status Win32Registry::openLink(RegHandle parent, std::u16string_view subKey, std::uint32_t access,
                               RegHandle &result)
{
    result = 0;
    HKEY key = nullptr;
    const LONG status = RegOpenKeyExW(toHkey(parent), wide(subKey).c_str(), REG_OPTION_OPEN_LINK,
                                      access, &key);
    if (status == ERROR_SUCCESS)
        result = fromHkey(key);
    return status;
}

// Creates the key at path as a symbolic link, or reuses a link that exists, and stores target as
// its REG_LINK value.
Status Win32Registry::createLink(RegHandle root, std::u16string_view path,
                                 std::u16string_view target)
{
    HKEY key = nullptr;
    LONG status = RegCreateKeyExW(toHkey(root), wide(path).c_str(), 0, nullptr,
                                  REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS | KEY_CREATE_LINK,
                                  nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        // An existing link: opened as itself, its target replaced.
        status = RegOpenKeyExW(toHkey(root), wide(path).c_str(), REG_OPTION_OPEN_LINK,
                               KEY_ALL_ACCESS, &key);
        if (status != ERROR_SUCCESS)
            return status;
        bool link = false;
        // An existing key that is not a link, or whose kind cannot be read, is refused with
        // AccessDenied, so an ordinary key is never given a link value.
        if (isLink(fromHkey(key), link) != err::Success || !link) {
            RegCloseKey(key);
            return err::AccessDenied;
        }
    }
    const std::wstring data = wide(target);
    // The byte count is data.size() two-byte units, without the terminating NUL. The key is closed
    // whether or not the write succeeded.
    status = RegSetValueExW(key, L"SymbolicLinkValue", 0, REG_LINK,
                            reinterpret_cast<const BYTE *>(data.data()),
                            DWORD(data.size() * sizeof(wchar_t)));
    RegCloseKey(key);
    return status;
}

} // namespace platform
