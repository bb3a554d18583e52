#include "updater.h"

namespace updater {

Path stagingFolderName()
{
#ifdef _WIN32
    return L"updates";
#else
    return "updates";
#endif
}

Path join(const Path &folder, const Path &name)
{
    if (folder.empty())
        return name;
    Path path = folder;
    if (path.back() != separator)
        path += separator;
    return path + name;
}

std::string_view nameFromCommandLine(std::string_view commandLine)
{
    std::size_t i = 0;
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    if (i < commandLine.size() && commandLine[i] == '"') {
        const std::size_t close = commandLine.find('"', 1);
        i = close == std::string_view::npos ? commandLine.size() : close + 1;
    }
    while (i < commandLine.size() && !blank(commandLine[i]))
        ++i;
    while (i < commandLine.size() && blank(commandLine[i]))
        ++i;
    return commandLine.substr(i);
}

void waitUntilGone(const Path &executableName, std::chrono::milliseconds poll)
{
    while (processRunning(executableName))
        sleepFor(poll);
}

bool moveTree(const Path &source, const Path &target)
{
    std::vector<Entry> entries;
    if (!listFolder(source, entries))
        return true;
    for (const Entry &entry : entries) {
        const Path from = join(source, entry.name);
        const Path to = join(target, entry.name);
        if (entry.folder) {
            // A folder that exists already is filled as it is; one that
            // cannot be made lets the first file moved into it fail.
            createFolder(to, target);
            if (!moveTree(from, to))
                return false;
        } else if (!moveFile(from, to)) {
            return false;
        }
    }
    return true;
}

int run(const Path &executableName)
{
    waitUntilGone(executableName);
    Path root;
    if (!currentDirectory(root))
        return 1;
    // Files that could not be moved stay staged for the next run; the main
    // program is started either way.
    moveTree(join(root, stagingFolderName()), root);
    return startProgram(executableName) ? 0 : 1;
}

} // namespace updater
