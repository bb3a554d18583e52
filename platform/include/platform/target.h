// The machine the program works on: its registry, its files and its
// environment. One target is current per process.
#pragma once

#include "platform/environment.h"
#include "platform/filesystem.h"
#include "platform/registry.h"

#include <memory>
#include <string>

namespace platform {

class Target {
public:
    virtual ~Target();

    virtual std::shared_ptr<Registry> registry() = 0;
    virtual std::shared_ptr<FileSystem> fileSystem() = 0;
    virtual std::shared_ptr<Environment> environment() = 0;

    // Makes registry changes permanent. Backends that write through return
    // true at once; file-backed ones write their files here. On failure
    // error holds one line that says what went wrong and what to do.
    virtual bool save(std::string *error) = 0;
    // Human-readable name of the target, for messages.
    virtual std::string description() const = 0;
    // The host folder (resolved, UTF-8) that the program's own data must
    // stay inside, whatever the target's registry says; empty when the
    // target sets no bound. A Wine prefix answers its drive_c.
    virtual std::string hostBoundary() const { return {}; }
};

// The absolute host path with every link on the way followed (a link whose
// target does not exist yet included) and "." and ".." resolved; the part
// that does not exist is taken as written. False for a relative path or a
// loop of links.
bool resolveHostPath(const std::string &path, std::string &resolved);
// Whether path, resolved, is folder or lies below it (folder resolved too).
bool hostPathInside(const std::string &path, const std::string &folder);

// The process-wide current target. Set once at start-up (or per test);
// until then an empty in-memory target is current.
std::shared_ptr<Target> currentTarget();
void setCurrentTarget(std::shared_ptr<Target> target);

} // namespace platform
