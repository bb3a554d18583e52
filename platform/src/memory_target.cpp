/*
 * Builds a target held in memory: the constructor puts a fresh MemoryRegistry, NullFileSystem or
 * NullEnvironment in place of any null argument, and save only clears the error. NullEnvironment
 * returns text unexpanded and knows no variables or folders. On non-Windows systems it reads user
 * names from the password entry of the effective user.
 */
#include "platform/memory_target.h"

#include "platform/strings.h"

#include <cstdlib>

#if !defined(_WIN32)
#include <pwd.h>
#include <unistd.h>
#endif

namespace platform {

namespace {

#if !defined(_WIN32)
const passwd *processUser()
{
    return getpwuid(geteuid());
}
#endif

} // namespace

bool NullEnvironment::expand(std::u16string_view text, std::u16string &result)
{
    result = std::u16string(text);
    return true;
}

bool NullEnvironment::variable(std::u16string_view, std::u16string &)
{
    return false;
}

bool NullEnvironment::specialFolder(int, std::u16string &)
{
    return false;
}

bool NullEnvironment::userDisplayName(std::u16string &name)
{
#if !defined(_WIN32)
    if (const passwd *pw = processUser()) {
        std::string gecos = pw->pw_gecos ? pw->pw_gecos : "";
        // Only the text before the first comma of the GECOS field counts, so "Full Name,Room 4"
        // gives "Full Name"; with no comma, find returns npos and the whole field is kept.
        gecos = gecos.substr(0, gecos.find(','));
        if (!gecos.empty()) {
            name = fromUtf8(gecos);
            return true;
        }
    }
#else
    (void)name;
#endif
    return false;
}

bool NullEnvironment::userLogonName(std::u16string &name)
{
#if !defined(_WIN32)
    if (const passwd *pw = processUser()) {
        if (pw->pw_name && *pw->pw_name) {
            name = fromUtf8(pw->pw_name);
            return true;
        }
    }
    // Used when the password entry has no name, or has an empty one.
    const char *env = std::getenv("USER");
#else
    const char *env = std::getenv("USERNAME");
#endif
    if (env && *env) {
        name = fromUtf8(env);
        return true;
    }
    return false;
}

MemoryTarget::MemoryTarget(std::shared_ptr<MemoryRegistry> registry,
                           std::shared_ptr<FileSystem> fileSystem,
                           std::shared_ptr<Environment> environment)
    : m_registry(registry ? std::move(registry) : std::make_shared<MemoryRegistry>()),
      m_fileSystem(fileSystem ? std::move(fileSystem) : std::make_shared<NullFileSystem>()),
      m_environment(environment ? std::move(environment) : std::make_shared<NullEnvironment>())
{
}

bool MemoryTarget::save(std::string *error)
{
    if (error)
        error->clear();
    return true;
}

} // namespace platform
