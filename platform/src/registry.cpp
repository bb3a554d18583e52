/*
 * Reports whether a registry key is a link by reading its link value, and recognizes the
 * predefined root handles.
 */
#include "platform/registry.h"

namespace platform {

Registry::~Registry() = default;

// A missing link value means a plain key and still succeeds, while other query errors pass through
// with link left false. The target is rebuilt from little-endian byte pairs, so bytes 0x41 0x00
// give u'A' and an odd last byte is dropped.
Status Registry::isLink(RegHandle key, bool &link, std::u16string *target)
{
    link = false;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    const Status st = queryValue(key, LinkValueName, &type, &data);
    if (st == err::FileNotFound)
        return err::Success;
    if (st != err::Success)
        return st;
    link = type == regtype::Link;
    if (link && target) {
        target->clear();
        for (std::size_t i = 0; i + 1 < data.size(); i += 2)
            target->push_back(char16_t(data[i] | (data[i + 1] << 8)));
    }
    return err::Success;
}

bool isPredefinedRoot(RegHandle handle)
{
    switch (handle) {
    case HKeyClassesRoot:
    case HKeyCurrentUser:
    case HKeyLocalMachine:
    case HKeyUsers:
    case HKeyPerformanceData:
    case HKeyCurrentConfig:
    case HKeyPerformanceText:
    case HKeyPerformanceNlsText:
        return true;
    default:
        return false;
    }
}

} // namespace platform
