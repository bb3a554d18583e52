// The Updater's steps on real folders and processes, then the program
// itself: started for the name of a running dummy main program it waits,
// moves the staged tree and starts the main program once. The same cases
// run on Linux and, cross-compiled, under Wine with Win32 processes.
#include "child_process.h"
#include "updater.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <aclapi.h>
#else
#include <sys/prctl.h>
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;
using updater::Path;
using updatertest::exeName;
using updatertest::hostPath;
using updatertest::ownProcessId;
using updatertest::Process;

static int failures = 0;
static const char *currentCase = "";
#define CHECK(cond)                                                                              \
    do {                                                                                         \
        if (!(cond)) {                                                                           \
            std::fprintf(stderr, "%s:%d: [%s] check failed: %s\n", __FILE__, __LINE__, currentCase, \
                         #cond);                                                                 \
            ++failures;                                                                          \
        }                                                                                        \
    } while (0)

namespace {

std::string readText(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path &path, const std::string &text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

int lineCount(const fs::path &path)
{
    std::ifstream in(path);
    int lines = 0;
    for (std::string line; std::getline(in, line);)
        ++lines;
    return lines;
}

void makeWritable(const fs::path &root)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_write, fs::perm_options::add, ec);
}

// Waits until no process of that name runs. The Updater has ended by then,
// so every main program it started has been created, and each writes its
// line before it ends.
bool waitUntilNoneRuns(const Path &name)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (updater::processRunning(name)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
#ifndef _WIN32
        // The started programs are our orphaned grandchildren (we are
        // their subreaper): collect them.
        while (waitpid(-1, nullptr, WNOHANG) > 0) {
        }
#endif
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class TempFolder {
public:
    explicit TempFolder(const std::string &name)
        : m_path(fs::temp_directory_path() / (name + "-" + std::to_string(ownProcessId())))
    {
        clear();
        fs::create_directories(m_path);
    }
    ~TempFolder() { clear(); }
    const fs::path &path() const { return m_path; }

private:
    void clear()
    {
        std::error_code ec;
        if (fs::exists(m_path, ec))
            makeWritable(m_path);
        fs::remove_all(m_path, ec);
    }
    fs::path m_path;
};

Path native(const fs::path &path)
{
#ifdef _WIN32
    return path.wstring();
#else
    return path.string();
#endif
}

// --- The steps ---

void commandLineName()
{
    currentCase = "name from the command line";
    const struct {
        const char *commandLine;
        const char *name;
    } cases[] = {
        {"Updater.exe PeakPacePC.exe", "PeakPacePC.exe"},
        {"\"C:\\Program Files\\PeakPace PC\\Updater.exe\"  \t PeakPacePC.exe", "PeakPacePC.exe"},
        {"Updater.exe Peak Pace.exe ", "Peak Pace.exe "},
        {"Updater.exe \"PeakPacePC.exe\"", "\"PeakPacePC.exe\""},
        {"Updater.exe", ""},
        {"\"C:\\Program Files\\Updater.exe\"", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        CHECK(updater::nameFromCommandLine(c.commandLine) == c.name);
}

// An existing subfolder is filled, new folders are made, files replaced;
// the staging folders stay, emptied.
void moveFillsTree()
{
    currentCase = "move fills the tree";
    TempFolder root("updater-fill");
    const fs::path staged = root.path() / "updates";
    writeText(root.path() / "top.txt", "old top");
    writeText(root.path() / "Resources" / "a.txt", "old a");
    writeText(root.path() / "Resources" / "keep.txt", "kept");
    writeText(staged / "top.txt", "new top");
    writeText(staged / "new.txt", "new file");
    writeText(staged / "Resources" / "a.txt", "new a");
    writeText(staged / "Resources" / "sub" / "b.txt", "new b");
    fs::create_directories(staged / "empty");

    CHECK(updater::moveTree(native(staged), native(root.path())));
    CHECK(readText(root.path() / "top.txt") == "new top");
    CHECK(readText(root.path() / "new.txt") == "new file");
    CHECK(readText(root.path() / "Resources" / "a.txt") == "new a");
    CHECK(readText(root.path() / "Resources" / "keep.txt") == "kept");
    CHECK(readText(root.path() / "Resources" / "sub" / "b.txt") == "new b");
    CHECK(fs::is_directory(root.path() / "empty"));
    CHECK(fs::is_directory(staged / "Resources" / "sub"));
    CHECK(fs::is_empty(staged / "Resources" / "sub"));
    CHECK(!fs::exists(staged / "top.txt"));

    // Nothing staged: nothing to do, and no failure.
    CHECK(updater::moveTree(native(root.path() / "missing"), native(root.path())));
}

// A file that cannot be moved stops the whole move, also from inside a
// subfolder: what came before it stays moved, it and everything after it
// stay staged.
void moveStopsAtFirstFailure()
{
    currentCase = "move stops at the first failure";
    TempFolder root("updater-stop");
    const fs::path staged = root.path() / "updates";
    writeText(staged / "a.txt", "new a");
    writeText(staged / "b" / "1.txt", "new 1");
    writeText(staged / "b" / "2.txt", "new 2");
    writeText(staged / "b" / "3.txt", "new 3");
    writeText(staged / "c" / "x.txt", "new x");
    writeText(staged / "d.txt", "new d");
    // A folder in the way of b/2.txt: no system replaces it by a file.
    writeText(root.path() / "b" / "2.txt" / "inside.txt", "in the way");

    CHECK(!updater::moveTree(native(staged), native(root.path())));
    CHECK(readText(root.path() / "a.txt") == "new a");
    CHECK(readText(root.path() / "b" / "1.txt") == "new 1");
    CHECK(readText(staged / "b" / "2.txt") == "new 2");
    CHECK(readText(root.path() / "b" / "2.txt" / "inside.txt") == "in the way");
    CHECK(readText(staged / "b" / "3.txt") == "new 3");
    CHECK(!fs::exists(root.path() / "b" / "3.txt"));
    CHECK(readText(staged / "c" / "x.txt") == "new x");
    CHECK(!fs::exists(root.path() / "c"));
    CHECK(readText(staged / "d.txt") == "new d");
    CHECK(!fs::exists(root.path() / "d.txt"));
}

void makeReadOnly(const fs::path &path)
{
    fs::permissions(path, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
}

// Whether the system's own move replaces a read-only file (Windows refuses,
// Wine and Linux allow it).
bool systemReplacesReadOnly(const fs::path &folder)
{
    writeText(folder / "from", "from");
    writeText(folder / "to", "to");
    makeReadOnly(folder / "to");
#ifdef _WIN32
    const bool moved = MoveFileExW((folder / "from").wstring().c_str(), (folder / "to").wstring().c_str(),
                                   MOVEFILE_REPLACE_EXISTING);
#else
    const bool moved = ::rename((folder / "from").c_str(), (folder / "to").c_str()) == 0;
#endif
    makeWritable(folder);
    fs::remove(folder / "from");
    fs::remove(folder / "to");
    return moved;
}

// A read-only installed file is replaced where the system's move allows it;
// otherwise the move stops there.
void moveOverReadOnlyFile()
{
    currentCase = "move over a read-only file";
    TempFolder root("updater-readonly");
    const bool readOnlyTargetReplaced = systemReplacesReadOnly(root.path());
    const fs::path staged = root.path() / "updates";
    writeText(root.path() / "lib" / "m.dll", "old m");
    makeReadOnly(root.path() / "lib" / "m.dll");
    writeText(staged / "lib" / "m.dll", "new m");
    writeText(staged / "z.txt", "new z");

    const bool complete = updater::moveTree(native(staged), native(root.path()));
    CHECK(complete == readOnlyTargetReplaced);
    if (readOnlyTargetReplaced) {
        CHECK(readText(root.path() / "lib" / "m.dll") == "new m");
        CHECK(readText(root.path() / "z.txt") == "new z");
    } else {
        CHECK(readText(root.path() / "lib" / "m.dll") == "old m");
        CHECK(readText(staged / "lib" / "m.dll") == "new m");
        CHECK(readText(staged / "z.txt") == "new z");
    }
}

#ifdef _WIN32
// The write rights an access list grants to everyone; false for a null
// access list (or none) or when it cannot be read.
bool worldWriteRights(const fs::path &path, DWORD &rights)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(path.wstring().c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor)
        != ERROR_SUCCESS)
        return false;
    BYTE world[SECURITY_MAX_SID_SIZE];
    DWORD worldSize = sizeof world;
    CreateWellKnownSid(WinWorldSid, nullptr, world, &worldSize);
    const DWORD writeRights = FILE_WRITE_DATA | FILE_APPEND_DATA | FILE_WRITE_EA | FILE_DELETE_CHILD
                              | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    rights = 0;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void *ace = nullptr;
        if (GetAce(dacl, i, &ace) && static_cast<ACE_HEADER *>(ace)->AceType == ACCESS_ALLOWED_ACE_TYPE
            && EqualSid(&static_cast<ACCESS_ALLOWED_ACE *>(ace)->SidStart, world))
            rights |= static_cast<ACCESS_ALLOWED_ACE *>(ace)->Mask & writeRights;
    }
    LocalFree(descriptor);
    return dacl != nullptr;
}
#endif

// Folders made by the move take the permissions of the folder they go into
// and are never writable by everyone.
void createdFolderPermissions()
{
    currentCase = "permissions of created folders";
    TempFolder root("updater-perms");
#ifdef _WIN32
    writeText(root.path() / "updates" / "new" / "f.txt", "f");
    CHECK(updater::moveTree(native(root.path() / "updates"), native(root.path())));
    // The access list of the folder it went into: never a null one (which
    // lets everyone do everything), and no more for everyone than there.
    // (Wine derives access lists from the Unix mode and ignores the one
    // given at creation; Windows keeps it.)
    DWORD created = 0, parent = 0;
    CHECK(worldWriteRights(root.path() / "new", created));
    CHECK(worldWriteRights(root.path(), parent));
    CHECK((created & ~parent) == 0);
#else
    const mode_t oldMask = ::umask(077); // the parent's bits, not the umask's
    const struct {
        mode_t parent;
        mode_t created;
    } cases[] = {
        {0755, 0755},
        {0750, 0750},
        {0775, 0775},
        {0777, 0775},
        {02770, 02770},
        {01777, 0775},
    };
    int n = 0;
    for (const auto &c : cases) {
        const fs::path parent = root.path() / ("p" + std::to_string(n++));
        writeText(parent / "updates" / "new" / "f.txt", "f");
        ::chmod(parent.c_str(), c.parent);
        CHECK(updater::moveTree(native(parent / "updates"), native(parent)));
        struct stat info;
        CHECK(::stat((parent / "new").c_str(), &info) == 0 && (info.st_mode & 07777) == c.created);
        ::chmod(parent.c_str(), 0755);
    }
    // An existing folder stays as it is.
    const fs::path parent = root.path() / "existing";
    writeText(parent / "updates" / "old" / "f.txt", "f");
    fs::create_directories(parent / "old");
    ::chmod((parent / "old").c_str(), 0700);
    CHECK(updater::moveTree(native(parent / "updates"), native(parent)));
    struct stat info;
    CHECK(::stat((parent / "old").c_str(), &info) == 0 && (info.st_mode & 07777) == 0700);
    ::umask(oldMask);
#endif
}

#ifndef _WIN32
void programSearch()
{
    currentCase = "program search";
    TempFolder root("updater-search");
    const fs::path own = root.path() / "own", cwd = root.path() / "cwd", p1 = root.path() / "p1",
                   p2 = root.path() / "p2";
    const auto program = [](const fs::path &path, bool executable = true) {
        writeText(path, "#!/bin/sh\n");
        fs::permissions(path, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write);
    };
    program(own / "both");
    program(cwd / "both");
    program(cwd / "cwdonly");
    program(p2 / "cwdonly");
    program(p1 / "pathonly", false);
    program(p2 / "pathonly");
    fs::create_directories(own / "folder");
    program(cwd / "folder");
    const std::string search = p1.string() + ":" + p2.string();
    const struct {
        std::string name;
        fs::path found;
    } cases[] = {
        {"both", own / "both"},
        {"cwdonly", cwd / "cwdonly"},
        {"pathonly", p2 / "pathonly"},
        {"folder", cwd / "folder"},
        {"missing", fs::path()},
        {"", fs::path()},
        {(p2 / "pathonly").string(), p2 / "pathonly"},
        {(p1 / "pathonly").string(), fs::path()},
    };
    for (const auto &c : cases)
        CHECK(updater::findProgram(c.name, own.string(), cwd.string(), search.c_str()) == c.found.string());
    // An empty entry in PATH stands for the working directory.
    CHECK(updater::findProgram("cwdonly", std::string(), std::string(), (":" + p2.string()).c_str())
          == (p2 / "cwdonly").string());
}
#endif

#ifndef _WIN32
// Another user's process is known by its kernel command name.
void commandNameOfOtherUsers()
{
    currentCase = "command name of other users' processes";
    const struct {
        const char *stat;
        const char *name;
        bool matches;
    } cases[] = {
        {"42 (PeakPacePC) S 1 42", "PeakPacePC", true},
        {"42 (PeakPacePC) Z 1 42", "PeakPacePC", false},
        {"42 (peakpacepc) S 1 42", "PeakPacePC", false},
        {"42 (PeakPace) S 1 42", "PeakPacePC", false},
        {"42 (a (b) c) R 1 42", "a (b) c", true},
        {"42 (VeryLongProgram) S 1 42", "VeryLongProgramName", true},
        {"42 (VeryLongProgram) S 1 42", "VeryLongProgra", false},
        {"42 () S 1 42", "", false},
        {"42 (PeakPacePC", "PeakPacePC", false},
    };
    for (const auto &c : cases)
        CHECK(updater::statNameMatches(c.stat, c.name) == c.matches);
}
#endif

// --- Processes and the program ---

struct AppFolder {
    explicit AppFolder(const std::string &name)
        : temp(name)
    {
        fs::copy_file(hostPath(PP_UPDATER_EXE), updaterPath());
    }
    fs::path updaterPath() const { return temp.path() / fs::path(hostPath(PP_UPDATER_EXE)).filename(); }
    // A copy of the dummy main program under a file name of its own.
    fs::path addProgram(const std::string &stem, const fs::path &folder = fs::path()) const
    {
        const fs::path path = (folder.empty() ? temp.path() : folder) / fs::path(exeName(stem));
        fs::create_directories(path.parent_path());
        fs::copy_file(hostPath(PP_DUMMY_EXE), path, fs::copy_options::overwrite_existing);
        return path;
    }
    const fs::path &path() const { return temp.path(); }
    TempFolder temp;
};

// The name of a running dummy is matched exactly; a differently cased one
// and an ended one do not count.
void processList()
{
    currentCase = "process list";
    AppFolder app("updater-procs");
    const std::string stem = "ppHold" + std::to_string(ownProcessId());
    std::string swapped = stem;
    swapped[0] = 'P';
    Process holder;
    CHECK(holder.start(app.addProgram(stem), {"--hold"}, app.path()));
    CHECK(updater::processRunning(exeName(stem)));
    CHECK(!updater::processRunning(exeName(swapped)));
    CHECK(!updater::processRunning(exeName(stem.substr(0, stem.size() - 1))));
    CHECK(!updater::processRunning(Path()));
    holder.kill();
    CHECK(!updater::processRunning(exeName(stem)));
}

// The main program's name, with a letter outside ASCII where the ANSI code
// page has one (the Windows Updater reads its command line in that code
// page), as UTF-8.
std::string mainStem()
{
    std::string stem = "ppMain";
#ifdef _WIN32
    char converted[8];
    BOOL lossy = FALSE;
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, L"\u00e4", 1, converted, sizeof converted, nullptr,
                            &lossy)
            == 1
        && !lossy)
        stem = "ppM\xc3\xa4in";
#else
    stem = "ppM\xc3\xa4in";
#endif
    return stem + std::to_string(ownProcessId());
}

// The hand-over: the Updater waits while the main program runs, then
// installs the staged tree (the new main program among it) and starts the
// main program exactly once.
void waitsThenInstallsAndStarts()
{
    currentCase = "waits, installs, starts";
    AppFolder app("updater-run");
    const std::string stem = mainStem();
    const fs::path mainProgram = app.addProgram(stem);
    const fs::path staged = app.path() / "updates";
    fs::create_directories(staged);
    fs::copy_file(mainProgram, staged / mainProgram.filename());
    writeText(app.path() / "Resources" / "old.txt", "old");
    writeText(staged / "Resources" / "theme.txt", "new theme");
    writeText(staged / "data.txt", "new data");

    Process running;
    CHECK(running.start(mainProgram, {"--hold"}, app.path()));
    Process updaterProcess;
    CHECK(updaterProcess.start(app.updaterPath(), {fs::path(exeName(stem))}, app.path()));

    // Three poll intervals: long enough that an Updater that did not wait
    // would have moved the files.
    std::this_thread::sleep_for(3 * updater::pollInterval);
    CHECK(updaterProcess.running());
    CHECK(fs::exists(staged / "data.txt"));
    CHECK(!fs::exists(app.path() / "starts.log"));

    running.kill();
    CHECK(updaterProcess.wait() == 0);
    CHECK(readText(app.path() / "data.txt") == "new data");
    CHECK(readText(app.path() / "Resources" / "theme.txt") == "new theme");
    CHECK(readText(app.path() / "Resources" / "old.txt") == "old");
    CHECK(!fs::exists(staged / mainProgram.filename()));
    CHECK(fs::is_directory(staged / "Resources"));
    CHECK(waitUntilNoneRuns(exeName(stem)));
    CHECK(lineCount(app.path() / "starts.log") == 1);
}

// A process whose name differs only in letter case does not hold the
// Updater back: it proceeds while that one still runs.
void otherCaseDoesNotHoldBack()
{
    currentCase = "other letter case does not hold back";
    AppFolder app("updater-case");
    const std::string stem = "ppcase" + std::to_string(ownProcessId());
    std::string upper = stem;
    for (char &c : upper)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    app.addProgram(stem);
    writeText(app.path() / "updates" / "data.txt", "new data");
    // Windows file names ignore case: the other one lives in a folder of
    // its own.
    Process other;
    CHECK(other.start(app.addProgram(upper, app.path() / "other"), {"--hold"}, app.path() / "other"));
    CHECK(updater::processRunning(exeName(upper)));

    Process updaterProcess;
    CHECK(updaterProcess.start(app.updaterPath(), {fs::path(exeName(stem))}, app.path()));
    CHECK(updaterProcess.wait() == 0);
    CHECK(other.running());
    CHECK(readText(app.path() / "data.txt") == "new data");
    CHECK(waitUntilNoneRuns(exeName(stem)));
    CHECK(lineCount(app.path() / "starts.log") == 1);
    other.kill();
}

// Exit status 1 when nothing can be started; the staged tree is installed
// all the same.
void failuresExitWithOne()
{
    currentCase = "failures exit with 1";
    AppFolder app("updater-fail");
    writeText(app.path() / "updates" / "data.txt", "new data");
    Process missing;
    CHECK(missing.start(app.updaterPath(), {fs::path(exeName("ppNoSuchProgram"))}, app.path()));
    CHECK(missing.wait() == 1);
    CHECK(readText(app.path() / "data.txt") == "new data");

    Process unnamed;
    CHECK(unnamed.start(app.updaterPath(), {}, app.path()));
    CHECK(unnamed.wait() == 1);

#ifndef _WIN32
    // The working directory vanishes while the Updater waits.
    const std::string stem = "ppGone" + std::to_string(ownProcessId());
    const fs::path gone = app.path() / "gone";
    fs::create_directories(gone);
    Process running;
    CHECK(running.start(app.addProgram(stem), {"--hold"}, app.path()));
    Process updaterProcess;
    CHECK(updaterProcess.start(app.updaterPath(), {stem}, gone));
    fs::remove(gone);
    running.kill();
    CHECK(updaterProcess.wait() == 1);
    CHECK(!fs::exists(app.path() / "starts.log"));
#endif
}

} // namespace

int main()
{
#ifndef _WIN32
    // The main programs the Updater starts become our children when it ends.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
#endif
    commandLineName();
    moveFillsTree();
    moveStopsAtFirstFailure();
    moveOverReadOnlyFile();
    createdFolderPermissions();
#ifndef _WIN32
    programSearch();
    commandNameOfOtherUsers();
#endif
    processList();
    waitsThenInstallsAndStarts();
    otherCaseDoesNotHoldBack();
    failuresExitWithOne();
    std::printf("%s\n", failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
