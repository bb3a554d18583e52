// The registry of a Wine prefix, loaded from and saved to its files:
// system.reg (\Registry\Machine), user.reg (\Registry\User\<sid>, the
// SID taken from the file's ";; All keys relative to" line) and userdef.reg
// (\Registry\User\.Default).
//
// Loading reads the three files whole; changes stay in memory until save(),
// which writes each changed file once, atomically and in Wine's own format,
// so that loading and saving a prefix without changes gives the same bytes.
// Wine's server keeps the registry in memory while it runs and writes it
// back on its own, so save() refuses while one serves the prefix, and
// refuses to overwrite a file that changed on disk since it was loaded.
//
// Keys created anywhere else in the namespace (another user below
// HKEY_USERS, for example) are not saved.
#pragma once

#include "platform/memory_registry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class WineRegistry : public MemoryRegistry {
public:
    enum class Hive { System, User, UserDefault };
    enum class SaveScope {
        Changed, // files with changes
        All,     // every file, changed or not
    };

    // Loads system.reg, user.reg and userdef.reg of prefixDir. A missing
    // user.reg or userdef.reg counts as an empty hive (the file is created
    // when something is saved into it). On failure returns nullptr and sets
    // error to "<file>:<line>: <what>" (or a one-line reason).
    static std::unique_ptr<WineRegistry> load(const std::string &prefixDir, std::string &error);

    ~WineRegistry() override;

    // Writes every file that has changes (or all of them), atomically.
    // Refuses, with false and one line that says what to do, while a
    // wineserver serves the prefix or when a file to be written changed on
    // disk since it was loaded or last saved; nothing is written then.
    bool save(std::string &error, SaveScope scope = SaveScope::Changed);
    bool hasUnsavedChanges() const;
    // True when a hive file differs from the one last loaded or saved
    // (written by Wine meanwhile, created or removed), or cannot be read.
    bool changedOnDisk() const;
    const std::string &prefixDir() const { return m_prefixDir; }

    // Full path of a hive's file.
    std::string hiveFile(Hive hive) const;
    // The hive (file) a node of this registry's tree belongs to; false for
    // nodes outside the three hives. Caller holds lock().
    bool hiveOf(const RegNode &node, Hive &hive) const;
    // The file content save() would write for a hive now.
    std::string hiveText(Hive hive) const;

protected:
    void touched(RegNode &node) override;

private:
    struct HiveState;
    WineRegistry(std::string prefixDir, std::u16string userSid);
    bool loadHive(Hive hive, std::string &error);
    RegNode *hiveRoot(Hive hive) const;
    void serialise(Hive hive, std::string &out) const;
    void removeStaleTemporaries() const;

    std::string m_prefixDir;
    std::u16string m_upperSid;
    std::unique_ptr<HiveState[]> m_hives; // indexed by Hive
};

// True when a wineserver serves the prefix: a process holds the lock on the
// file "lock" in one of wineServerFolders(prefixDir). detail, when given,
// names the lock file and the holder's pid.
bool wineServerRunning(const std::string &prefixDir, std::string *detail = nullptr);

// The folders "server-<dev>-<inode>" (device and inode of the prefix folder
// in hex) a wineserver of the prefix may work in, in the order they are
// tried: the folder named in the prefix's "wineserver" file inside $TMPDIR,
// /tmp/user/<uid> (pam_tmpdir) and /tmp; /tmp/.wine-<uid>; every "wine-*"
// folder in those temporary folders. <uid> is this process's user and the
// prefix owner.
std::vector<std::string> wineServerFolders(const std::string &prefixDir);

} // namespace platform
