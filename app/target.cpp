#include "app/target.h"

#include "platform/target.h"
#include "platform/wine/wine_prefix.h"
#include "platform/wine/wine_registry.h"

#include <memory>
#include <string>

namespace CH {

bool refreshTarget(QString *error)
{
    const auto prefix = std::dynamic_pointer_cast<platform::WinePrefix>(platform::currentTarget());
    if (!prefix || !prefix->wineRegistry()->changedOnDisk())
        return true;
    // A running Wine may write the files again at any moment; its changes
    // are read once it has finished.
    if (platform::wineServerRunning(prefix->directory()))
        return true;
    std::string why;
    const auto reopened = platform::WinePrefix::open(prefix->directory(), why);
    if (!reopened) {
        if (error)
            *error = QString::fromStdString(why);
        return false;
    }
    platform::setCurrentTarget(reopened);
    return true;
}

} // namespace CH
