// The registry conformance tables against the Wine prefix backend, on a
// copy of the template prefix's registry files. Afterwards the shared
// registry is saved and must load again to the same files.
#include "registry_conformance.h"

#include "platform/wine/wine_registry.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <unistd.h>

namespace {

// The three hive files. The round-trip check below passes each index k as WineRegistry::Hive(k),
// so this order decides which hive's text each file is compared with.
const char *const HiveFiles[] = {"system.reg", "user.reg", "userdef.reg"};

// The whole file is copied through the stream buffer. The result is false when either stream ends
// in a failed state, for example when the source could not be opened.
bool copyFile(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    return in && out;
}

// Returns the file's bytes unchanged because of binary mode, or an empty string when nothing could
// be read.
std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

int main(int argc, char **argv)
{
    // The prefix to copy comes only from the environment. A missing or empty value ends the run
    // with status 1 before anything is created.
    const char *source = std::getenv("PP_TEST_WINEPREFIX");
    if (!source || !*source) {
        std::cout << "PP_TEST_WINEPREFIX is not set (run through CTest)\n";
        return 1;
    }
    // mkdtemp fills in the XXXXXX in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char dirTemplate[] = "/tmp/pp-conformance-wine-XXXXXX";
    if (!::mkdtemp(dirTemplate)) {
        std::cout << "cannot make a temporary folder\n";
        return 1;
    }
    const std::string dir = dirTemplate;
    // Only the hive files are copied, so every save below writes into the throwaway folder and the
    // template prefix is left as it was.
    for (const char *file : HiveFiles) {
        if (!copyFile(std::string(source) + "/" + file, dir + "/" + file)) {
            std::cout << "cannot copy " << file << " of " << source << "\n";
            return 1;
        }
    }
    // Each call parses the copied files again into a new registry, and returns null after printing
    // the reason when the load fails.
    auto load = [&dir]() -> std::shared_ptr<platform::WineRegistry> {
        std::string error;
        auto reg = platform::WineRegistry::load(dir, error);
        if (!reg)
            std::cout << "load failed: " << error << "\n";
        return reg;
    };

    const std::string filter = argc > 1 ? argv[1] : "";
    // Two passes over the same tables. The first hands every case a freshly loaded registry. The
    // second hands every case one shared instance, so state builds up across cases, and that
    // instance is then checked for leaked handles and saved.
    int failed = platform::conformance::runRegistryConformance([&] { return load(); }, std::cout, filter);
    auto shared = load();
    if (!shared)
        return 1;
    failed += platform::conformance::runRegistryConformance([shared] { return shared; }, std::cout, filter);
    if (shared->openHandleCount() != 0) {
        std::cout << "the suite left " << shared->openHandleCount() << " handles open\n";
        ++failed;
    }

    std::string error;
    // After a successful save, a new load must give back, for each hive, exactly the text that
    // save left on disk.
    if (!shared->save(error)) {
        std::cout << "save failed: " << error << "\n";
        ++failed;
    } else if (auto again = load()) {
        for (int k = 0; k < 3; ++k) {
            if (again->hiveText(platform::WineRegistry::Hive(k)) != readFile(dir + "/" + HiveFiles[k])) {
                std::cout << HiveFiles[k] << " does not load back to the same text\n";
                ++failed;
            }
        }
    } else {
        ++failed;
    }

    // The three files are removed first, because rmdir only removes an empty folder.
    for (const char *file : HiveFiles)
        ::unlink((dir + "/" + file).c_str());
    ::rmdir(dir.c_str());
    return failed == 0 ? 0 : 1;
}
