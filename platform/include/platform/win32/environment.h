// The process environment, shell folders and user names of the running
// Windows session.
#pragma once

#include "platform/environment.h"

#include <cstddef>

namespace platform {

class Win32Environment : public Environment {
public:
    // Input of this many UTF-16 units or more is refused.
    static constexpr std::size_t MaxExpandInput = 32769;
    // ExpandEnvironmentStringsW cuts its result silently at 32766 units
    // (the length limit of the system's counted strings), so a result that
    // long may be truncated and counts as a failure.
    static constexpr std::size_t MaxExpandResult = 32765;

    bool expand(std::u16string_view text, std::u16string &result) override;
    bool variable(std::u16string_view name, std::u16string &value) override;
    bool specialFolder(int csidl, std::u16string &path) override;
    bool userDisplayName(std::u16string &name) override;
    bool userLogonName(std::u16string &name) override;
};

} // namespace platform
