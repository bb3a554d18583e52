#include "platform/registry.h"

namespace platform {

Registry::~Registry() = default;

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
