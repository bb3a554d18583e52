// The registry conformance tables against the in-memory store.
#include "registry_conformance.h"

#include "platform/memory_registry.h"

#include <iostream>

int main(int argc, char **argv)
{
    const std::string filter = argc > 1 ? argv[1] : "";
    // A fresh registry per case, and one registry shared by all cases.
    int failed = platform::conformance::runRegistryConformance(
        [] { return std::make_unique<platform::MemoryRegistry>(); }, std::cout, filter);
    auto shared = std::make_shared<platform::MemoryRegistry>();
    failed += platform::conformance::runRegistryConformance([shared] { return shared; }, std::cout, filter);
    if (shared->openHandleCount() != 0) {
        std::cout << "the suite left " << shared->openHandleCount() << " handles open\n";
        ++failed;
    }
    return failed == 0 ? 0 : 1;
}
