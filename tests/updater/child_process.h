// A child process for the Updater's tests and benchmark: started with a
// working directory, killed or waited for (Win32 processes on Windows).
#pragma once

#include "updater.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// posix_spawn is passed this table, so each child inherits the test's environment.
extern char **environ;
#endif

namespace updatertest {

namespace fs = std::filesystem;

// A test executable given as a host path; under Wine the host's root is Z:.
inline fs::path hostPath(const char *path)
{
#ifdef _WIN32
    // For example /tmp/x becomes Z:\tmp\x.
    std::string text = std::string("Z:") + path;
    for (char &c : text)
        if (c == '/')
            c = '\\';
    return fs::path(text);
#else
    return fs::path(path);
#endif
}

inline unsigned long ownProcessId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return (unsigned long)getpid();
#endif
}

// A file name as the process list shows it, from UTF-8 text.
inline updater::Path exeName(const std::string &stem)
{
#ifdef _WIN32
    // u8path reads the stem as UTF-8, so a non-ASCII name converts to the right wide characters
    // before ".exe" is added.
    return fs::u8path(stem + ".exe").wstring();
#else
    return stem;
#endif
}

// Owns at most one child. Copying is deleted because the destructor kills, so a failed check never
// leaves a held dummy running.
class Process {
public:
    Process() = default;
    Process(const Process &) = delete;
    Process &operator=(const Process &) = delete;
    ~Process() { kill(); }

    bool start(const fs::path &program, const std::vector<fs::path> &arguments, const fs::path &directory)
    {
#ifdef _WIN32
        // Only the program path is quoted; each argument is appended after one space as given.
        std::wstring commandLine = L"\"" + program.wstring() + L"\"";
        for (const fs::path &argument : arguments)
            commandLine += L" " + argument.wstring();
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info;
        if (!CreateProcessW(program.wstring().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                            directory.wstring().c_str(), &startup, &info))
            return false;
        // Only the process handle is needed for waiting and killing.
        CloseHandle(info.hThread);
        m_handle = info.hProcess;
        return true;
#else
        // texts owns the strings, so the argv pointers stay valid through posix_spawn.
        std::vector<std::string> texts{program.string()};
        for (const fs::path &argument : arguments)
            texts.push_back(argument.string());
        std::vector<char *> argv;
        for (std::string &text : texts)
            argv.push_back(text.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child starts in directory, which the dummy relies on when it writes starts.log
        // there.
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
        const int result = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        return result == 0;
#endif
    }

    // When the child has ended, this reaps it, records its exit code (-1 after a signal) and
    // clears m_pid, so a later kill() or running() does nothing.
    bool running()
    {
#ifdef _WIN32
        return m_handle && WaitForSingleObject(m_handle, 0) == WAIT_TIMEOUT;
#else
        if (m_pid <= 0)
            return false;
        int status = 0;
        // WNOHANG makes waitpid return 0 while the child still runs.
        if (waitpid(m_pid, &status, WNOHANG) == 0)
            return true;
        m_exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        m_pid = 0;
        return false;
#endif
    }

    // The exit status, or -1 when the process has not ended within the
    // limit (a hung test, not a measure of speed).
    int wait(std::chrono::seconds limit = std::chrono::seconds(60))
    {
#ifdef _WIN32
        // The limit is given in milliseconds; on a timeout the handle stays open, so kill() still
        // ends the process.
        if (!m_handle || WaitForSingleObject(m_handle, DWORD(limit.count() * 1000)) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(m_handle, &code);
        CloseHandle(m_handle);
        m_handle = nullptr;
        return int(code);
#else
        // Polls running() every 10 ms until the child is reaped or the limit passes.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (running()) {
            if (std::chrono::steady_clock::now() > end)
                return -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return m_exitCode;
#endif
    }

    void kill()
    {
#ifdef _WIN32
        if (m_handle) {
            // The process is ended with exit code 9, then waited for before its handle is closed.
            TerminateProcess(m_handle, 9);
            WaitForSingleObject(m_handle, INFINITE);
            CloseHandle(m_handle);
            m_handle = nullptr;
        }
#else
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            // Reaps the killed child so it does not linger as a zombie.
            waitpid(m_pid, nullptr, 0);
            m_pid = 0;
        }
#endif
    }

private:
#ifdef _WIN32
    HANDLE m_handle = nullptr;
#else
    pid_t m_pid = 0;
    int m_exitCode = -1;
#endif
};

} // namespace updatertest
