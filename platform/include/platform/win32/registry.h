// The Windows registry through advapi32.
#pragma once

#include "platform/registry.h"

namespace platform {

// Handles: the predefined roots keep their 32-bit values (0x80000000...)
// and become the real HKEY by sign extension; every other handle is the
// HKEY's pointer value. Results are the Win32 error codes unchanged.
class Win32Registry : public Registry {
public:
    Status openKey(RegHandle parent, std::u16string_view subKey, std::uint32_t access,
                   RegHandle &result) override;
    Status createKey(RegHandle parent, std::u16string_view subKey, std::uint32_t access,
                     RegHandle &result, bool *created = nullptr) override;
    Status closeKey(RegHandle key) override;
    Status enumKey(RegHandle key, std::uint32_t index, std::u16string &name) override;
    Status enumValue(RegHandle key, std::uint32_t index, std::u16string &name,
                     std::uint32_t *type = nullptr,
                     std::vector<std::uint8_t> *data = nullptr) override;
    Status queryValue(RegHandle key, std::u16string_view name, std::uint32_t *type,
                      std::vector<std::uint8_t> *data) override;
    Status queryInfo(RegHandle key, KeyInfo &info) override;
    Status setValue(RegHandle key, std::u16string_view name, std::uint32_t type,
                    const void *data, std::size_t size) override;
    Status deleteValue(RegHandle key, std::u16string_view name) override;
    Status deleteKey(RegHandle parent, std::u16string_view subKey) override;
    // The kernel's name of the open key (NtQueryKey, KeyNameInformation).
    // The predefined roots are mapped to the keys behind them first;
    // HKEY_CLASSES_ROOT counts as HKEY_LOCAL_MACHINE\Software\Classes.
    Status canonicalPath(RegHandle key, std::u16string &path) override;
    Status openLink(RegHandle parent, std::u16string_view subKey, std::uint32_t access,
                    RegHandle &result) override;
    Status createLink(RegHandle root, std::u16string_view path, std::u16string_view target) override;
};

} // namespace platform
