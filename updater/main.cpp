// Updater NAME: waits until no process runs from an executable file named
// NAME, moves the working directory's "updates" tree into it and starts NAME.
#include "updater.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

// The name is the rest of the command line, in the ANSI code page.
static std::wstring targetName()
{
    const std::string_view text = updater::nameFromCommandLine(GetCommandLineA());
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring name(std::size_t(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, text.data(), int(text.size()), name.data(), length);
    return name;
}

int main()
{
    return updater::run(targetName());
}
#else
// The arguments joined by blanks, as the rest of a command line.
int main(int argc, char **argv)
{
    std::string name;
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            name += ' ';
        name += argv[i];
    }
    return updater::run(name);
}
#endif
