#include "platform/target.h"

#include "platform/memory_target.h"

#include <mutex>

namespace platform {

FileSystem::~FileSystem() = default;
Environment::~Environment() = default;
Target::~Target() = default;

namespace {
std::mutex g_targetMutex;
std::shared_ptr<Target> g_target;
} // namespace

std::shared_ptr<Target> currentTarget()
{
    std::lock_guard<std::mutex> lock(g_targetMutex);
    if (!g_target)
        g_target = std::make_shared<MemoryTarget>();
    return g_target;
}

void setCurrentTarget(std::shared_ptr<Target> target)
{
    std::lock_guard<std::mutex> lock(g_targetMutex);
    g_target = std::move(target);
}

} // namespace platform
