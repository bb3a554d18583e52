// The registry conformance tables against the Windows registry (under Wine
// in CI).
#include "registry_conformance.h"

#include "platform/win32/registry.h"

#include <iostream>

int main(int argc, char **argv)
{
    const std::string filter = argc > 1 ? argv[1] : "";
    auto registry = std::make_shared<platform::Win32Registry>();
    const int failed = platform::conformance::runRegistryConformance([registry] { return registry; },
                                                                     std::cout, filter);
    return failed == 0 ? 0 : 1;
}
