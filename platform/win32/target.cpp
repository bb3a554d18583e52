/*
 * Win32Target bundles the Windows registry, file system and environment backends, each created
 * once in the constructor and held by shared pointer. save always succeeds and only clears any
 * error text.
 */
#include "platform/win32/target.h"

#include "platform/win32/environment.h"
#include "platform/win32/filesystem.h"
#include "platform/win32/registry.h"

namespace platform {

Win32Target::Win32Target()
    : m_registry(std::make_shared<Win32Registry>()),
      m_fileSystem(std::make_shared<Win32FileSystem>()),
      m_environment(std::make_shared<Win32Environment>())
{
}

bool Win32Target::save(std::string *error)
{
    if (error)
        error->clear();
    return true;
}

std::string Win32Target::description() const
{
    return "this computer (Windows registry)";
}

} // namespace platform
