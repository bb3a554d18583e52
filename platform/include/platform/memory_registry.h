// A registry held in memory: the tree behind the in-memory backend and the
// Wine prefix backend.
//
// The tree is the kernel's namespace: the node "\Registry" with "Machine"
// and "User" below it. The predefined roots are paths into it
// (HKEY_LOCAL_MACHINE = \Registry\Machine, HKEY_USERS = \Registry\User,
// HKEY_CURRENT_USER = \Registry\User\<sid>, HKEY_CLASSES_ROOT =
// \Registry\Machine\Software\Classes, HKEY_CURRENT_CONFIG =
// \Registry\Machine\System\CurrentControlSet\Hardware Profiles\Current).
// Link keys (flag Link, with a REG_LINK value "SymbolicLinkValue" holding a
// namespace path such as \Registry\Machine\System\ControlSet001) are
// followed when a path passes through them or ends at them.
//
// Behaviour where the Win32 functions leave room: a path may not start with
// a backslash (BadPathname; one leading backslash is allowed relative to
// HKEY_CLASSES_ROOT); empty components (consecutive or trailing
// backslashes) are skipped; createKey refuses names over 255 units and
// keys deeper than 512 levels with InvalidParameter before it creates
// anything; link loops and dangling links give FileNotFound; the
// performance roots have no keys (FileNotFound). Handles carry their
// access rights: reading values and key information needs QueryValue,
// enumerating subkeys EnumerateSubKeys, changing values SetValue (as on
// Windows; Wine does not check queryInfo). A key marked AccessDenied (and
// every key below it) cannot be opened with any write right; hive roots
// (the first two levels below \Registry) and the keys behind the
// predefined roots cannot be deleted.
//
// Thread safety: any number of readers and one writer at once (one
// shared_mutex over the tree; the handle table has locks of its own, never
// held while the tree lock is taken).
#pragma once

#include "platform/registry.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

struct RegValue {
    std::u16string name; // as stored; empty = default value
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
};

struct RegNode {
    enum Flags : std::uint32_t {
        Link = 1u << 0,         // symbolic link key
        Volatile = 1u << 1,     // not saved
        Deleted = 1u << 2,      // removed from the tree; handles see KeyDeleted
        AccessDenied = 1u << 3, // opening with write access fails (tests)
        Dirty = 1u << 4,        // changed since load or save (backends' use)
    };

    std::u16string name;  // as created
    std::u16string upper; // upcase(name), the sort and look-up key
    RegNode *parent = nullptr;
    // Sorted by `upper` (the order Windows enumerates subkeys in).
    std::vector<std::shared_ptr<RegNode>> children;
    // Stable order: insertion order; a changed value keeps its place.
    std::vector<RegValue> values;
    std::u16string className;
    std::uint64_t modified = 0; // FILETIME of the last change
    std::uint32_t flags = 0;
    // Look-up index over values (upper-cased name -> position), kept by
    // the tree for nodes with many values; empty otherwise.
    std::unordered_map<std::u16string, std::size_t> valueIndex;

    RegNode *child(std::u16string_view upperName) const;
    int valuePosition(std::u16string_view name) const; // -1 when absent
};

class MemoryRegistry : public Registry {
public:
    // Creates \Registry\Machine, \Registry\User, \Registry\User\<sid> and
    // \Registry\Machine\Software\Classes.
    explicit MemoryRegistry(std::u16string userSid = u"S-1-5-21-0-0-0-1000");
    ~MemoryRegistry() override;

    Status openKey(RegHandle parent, std::u16string_view subKey, std::uint32_t access,
                   RegHandle &result) override;
    Status createKey(RegHandle parent, std::u16string_view subKey, std::uint32_t access,
                     RegHandle &result, bool *created = nullptr) override;
    Status closeKey(RegHandle key) override;
    Status enumKey(RegHandle key, std::uint32_t index, std::u16string &name) override;
    Status enumValue(RegHandle key, std::uint32_t index, std::u16string &name,
                     std::uint32_t *type = nullptr,
                     std::vector<std::uint8_t> *data = nullptr) override;
    Status queryValue(RegHandle key, std::u16string_view name, std::uint32_t *type,
                      std::vector<std::uint8_t> *data) override;
    Status queryInfo(RegHandle key, KeyInfo &info) override;
    Status setValue(RegHandle key, std::u16string_view name, std::uint32_t type,
                    const void *data, std::size_t size) override;
    Status deleteValue(RegHandle key, std::u16string_view name) override;
    Status deleteKey(RegHandle parent, std::u16string_view subKey) override;
    Status canonicalPath(RegHandle key, std::u16string &path) override;
    Status openLink(RegHandle parent, std::u16string_view subKey, std::uint32_t access,
                    RegHandle &result) override;
    Status isLink(RegHandle key, bool &link, std::u16string *target = nullptr) override;
    Status createLink(RegHandle root, std::u16string_view path, std::u16string_view target) override;

    const std::u16string &userSid() const { return m_userSid; }

    // Test and backend helpers -------------------------------------------

    // Makes opens with write access of the key at path (relative to root)
    // and of every key below it fail with AccessDenied, as keys the user
    // may not write do on Windows.
    Status setAccessDenied(RegHandle root, std::u16string_view path, bool denied);

    // The namespace root ("\Registry"). Backends that load and save files
    // work on the tree directly while holding lock() exclusively.
    RegNode *namespaceRoot() const { return m_root.get(); }
    std::shared_mutex &lock() const { return m_lock; }
    // Node of a namespace path ("\Registry\Machine\Software"), links not
    // followed; nullptr when absent. Caller holds lock().
    RegNode *findNode(std::u16string_view namespacePath) const;
    // Creates the node and its missing parents without touching times or
    // flags. Caller holds lock() exclusively.
    RegNode *ensureNode(std::u16string_view namespacePath);
    // Inserts a value at the end (or replaces one of the same name),
    // keeping the index. Caller holds lock() exclusively.
    static void putValue(RegNode &node, RegValue value);
    // Removes the value at position, keeping the index. Caller holds lock()
    // exclusively.
    static void eraseValue(RegNode &node, std::size_t position);
    // The child of that name (case-insensitive), inserted at its sorted
    // place when absent. Caller holds lock() exclusively.
    static RegNode *addChild(RegNode &parent, std::u16string_view name);
    // Takes child out of the tree: it and every node below it get Deleted,
    // lose their parent and children, and handles on them report
    // KeyDeleted. Caller holds lock() exclusively. Use this (not a plain
    // erase) whenever a backend drops nodes, so that open handles stay safe.
    static void removeChild(RegNode &parent, RegNode &child);
    // Namespace path of a node ("\Registry\Machine\...").
    static std::u16string namespacePath(const RegNode &node);
    // Number of open (non-predefined) handles; for leak checks in tests.
    std::size_t openHandleCount() const;
    // The current time as FILETIME; a backend may replace the clock.
    virtual std::uint64_t now() const;

protected:
    // Called with the lock held exclusively after every change to node
    // (values, class, subkeys added or removed); sets Dirty and modified.
    virtual void touched(RegNode &node);

private:
    struct OpenKey {
        std::shared_ptr<RegNode> node;
        std::uint32_t access = 0; // granted rights, generic bits mapped
    };
    Status handleNode(RegHandle key, RegNode *&node, std::uint32_t *access) const;
    // The same, AccessDenied unless the handle holds right.
    Status handleNode(RegHandle key, std::uint32_t right, RegNode *&node) const;
    Status rootNode(RegHandle root, RegNode *&node) const;
    // The node a relative key path starts from, after the checks every
    // path operation makes (length, handle, no leading backslash). Caller
    // holds lock().
    Status pathBase(RegHandle parent, std::u16string_view &subKey, bool classesRootSlash,
                    RegNode *&base) const;
    // followLast false: a link at the end of path is not followed.
    Status walk(RegNode *base, std::u16string_view path, bool create, RegNode *&node,
                bool *created, int &hops, bool followLast = true);
    Status follow(RegNode *&node, int &hops) const;
    // A namespace path from the top, every link on the way followed.
    Status resolve(std::u16string_view path, RegNode *&node, int &hops) const;
    std::shared_ptr<RegNode> sharedOf(RegNode *node) const;
    RegHandle addHandle(std::shared_ptr<RegNode> node, std::uint32_t access);
    Status openHandle(RegNode *node, std::uint32_t access, RegHandle &result);
    // openKey and openLink: a link key at the end of subKey is followed
    // (followLast) or opened itself.
    Status openPath(RegHandle parent, std::u16string_view subKey, std::uint32_t access,
                    bool followLast, RegHandle &result);

    // Handles are spread over shards so that threads working on their own
    // handles rarely meet on one mutex.
    struct HandleShard {
        std::mutex lock;
        std::unordered_map<RegHandle, OpenKey> handles;
    };
    static constexpr std::size_t kHandleShards = 16;
    HandleShard &shardOf(RegHandle handle) const { return m_shards[(handle >> 2) % kHandleShards]; }

    // Tree locks taken by the operations. Writers announce themselves so
    // that a steady stream of readers cannot starve them (the standard
    // shared_mutex may prefer readers).
    class ReadLock;
    class WriteLock;

    std::u16string m_userSid;
    std::shared_ptr<RegNode> m_root;
    mutable std::shared_mutex m_lock;
    mutable std::mutex m_writerGate;
    mutable std::atomic<int> m_writersWaiting{0};
    mutable std::array<HandleShard, kHandleShards> m_shards;
    std::atomic<RegHandle> m_nextHandle{0x1000};
};

} // namespace platform
