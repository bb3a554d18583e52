// Writing string values into a registry under test.
#pragma once

#include "platform/registry.h"

#include <QTest>

#include <string_view>
#include <vector>

namespace WineSystemTest {

// Creates the key and stores value with its terminating NUL, as Windows
// stores REG_SZ and REG_EXPAND_SZ data.
inline void setString(platform::Registry &registry, platform::RegHandle root, std::u16string_view path,
                      std::u16string_view name, std::u16string_view value,
                      std::uint32_t type = platform::regtype::Sz)
{
    platform::ScopedKey key(registry);
    QCOMPARE(registry.createKey(root, path, platform::KeyAllAccess, key.out()), platform::err::Success);
    std::vector<std::uint8_t> data;
    for (char16_t c : value) {
        data.push_back(std::uint8_t(c & 0xFF));
        data.push_back(std::uint8_t(c >> 8));
    }
    data.push_back(0);
    data.push_back(0);
    QCOMPARE(registry.setValue(key.get(), name, type, data.data(), data.size()), platform::err::Success);
}

inline void setExpand(platform::Registry &registry, platform::RegHandle root, std::u16string_view path,
                      std::u16string_view name, std::u16string_view value)
{
    setString(registry, root, path, name, value, platform::regtype::ExpandSz);
}

} // namespace WineSystemTest
