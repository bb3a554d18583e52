// Tables of registry operations and the Win32 results they must give, run
// against any platform::Registry backend.
//
// Every case works below its own fresh key under HKEY_CURRENT_USER
// ("PeakPaceConformance-<nonce>-<case>") and deletes it at the end, so the
// suite runs against the native registry and Wine prefixes as well as the
// in-memory store. Only behaviour that Windows and Wine agree on is
// checked; the order of values in an enumeration is not.
#pragma once

#include "platform/registry.h"

#include <functional>
#include <memory>
#include <ostream>
#include <string>

namespace platform::conformance {

// Gives the registry to test. Called once per case; it may hand out the
// same registry every time. HKEY_CURRENT_USER must be writable.
using RegistryFactory = std::function<std::shared_ptr<Registry>()>;

// Runs every case whose name contains filter (all when empty). Prints one
// line per failing check, then "N passed, N failed". Returns the number of
// failed checks.
int runRegistryConformance(const RegistryFactory &makeRegistry, std::ostream &out,
                           const std::string &filter = std::string());

} // namespace platform::conformance
