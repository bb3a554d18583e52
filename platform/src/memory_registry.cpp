/*
 * An in-memory registry: a tree of RegNode objects under a root named "Registry", handles kept in
 * sharded maps, and a reader/writer lock over the tree. Each public operation takes ReadLock or
 * WriteLock first. It then turns its handle into a node with handleNode, and with walk goes down a
 * backslash-separated sub-path, following symbolic-link nodes. Nodes are owned through shared_ptr
 * by their parent's children and by open handles, so a deleted key stays alive while a handle
 * holds it. Every change ends in touched, which marks the node Dirty and stamps its time, and
 * which a subclass can override.
 */
#include "platform/memory_registry.h"

#include "platform/strings.h"

#include <algorithm>
#include <chrono>

namespace platform {

namespace {

// Values of a node get a hash index above this many entries.
constexpr std::size_t kIndexThreshold = 16;
// Link hops allowed while resolving one path (loops end here).
constexpr int kMaxLinkHops = 32;
// Depth counts parent hops as depthOf does. walk and createKey refuse to create keys beyond it.
constexpr int kMaxDepth = int(MaxKeyDepth);
constexpr std::size_t kMaxPathLength = MaxPathLength;

// A key marked access-denied, or below one, refuses a handle whose granted rights include any of
// these.
constexpr std::uint32_t kWriteRights = keyaccess::SetValue | keyaccess::CreateSubKey
    | keyaccess::CreateLink | keyaccess::Delete | keyaccess::WriteDac | keyaccess::WriteOwner;

// Generic rights mapped to key rights; the registry-view flags dropped.
std::uint32_t mapAccess(std::uint32_t access, bool denied)
{
    // Drops the view and generic bits and then adds their key-right equivalents. Example:
    // GenericRead|SetValue becomes SetValue|KeyRead. MaximumAllowed grants KeyRead on a denied key
    // and KeyAllAccess elsewhere.
    std::uint32_t out = access & ~(keyaccess::Wow64_32Key | keyaccess::Wow64_64Key
                                   | keyaccess::GenericRead | keyaccess::GenericWrite
                                   | keyaccess::GenericExecute | keyaccess::GenericAll
                                   | keyaccess::MaximumAllowed);
    if (access & (keyaccess::GenericRead | keyaccess::GenericExecute))
        out |= KeyRead;
    if (access & keyaccess::GenericWrite)
        out |= KeyWrite;
    if (access & keyaccess::GenericAll)
        out |= KeyAllAccess;
    if (access & keyaccess::MaximumAllowed)
        out |= denied ? KeyRead : KeyAllAccess;
    return out;
}

// Denial is inherited: a flag on any ancestor, up to the root, counts.
bool deniedFor(const RegNode *node)
{
    for (; node; node = node->parent) {
        if (node->flags & RegNode::AccessDenied)
            return true;
    }
    return false;
}

// Number of parent hops: the root is 0, \Registry\Machine is 1, \Registry\Machine\Software is 2.
int depthOf(const RegNode *node)
{
    int depth = 0;
    for (; node->parent; node = node->parent)
        ++depth;
    return depth;
}

// Next path component; consecutive and trailing backslashes are skipped.
bool nextComponent(std::u16string_view path, std::size_t &pos, std::u16string_view &component)
{
    // Example: for "\\A\\\\B\\" the calls return "A", then "B", then false. pos always ends at a
    // backslash or at the end.
    while (pos < path.size() && path[pos] == u'\\')
        ++pos;
    if (pos >= path.size())
        return false;
    const std::size_t end = std::min(path.find(u'\\', pos), path.size());
    component = path.substr(pos, end - pos);
    pos = end;
    return true;
}

// The path must start with a backslash, and its first component must be "Registry" (any case),
// which is dropped. "\Registry\Machine\Software" gives {Machine, Software}; "\Registry" alone
// gives ok with no parts, meaning the root; "\Machine" fails.
std::vector<std::u16string_view> splitNamespacePath(std::u16string_view path, bool &ok)
{
    std::vector<std::u16string_view> parts;
    ok = !path.empty() && path[0] == u'\\';
    if (!ok)
        return parts;
    std::size_t pos = 0;
    std::u16string_view component;
    while (nextComponent(path, pos, component))
        parts.push_back(component);
    ok = !parts.empty() && equalsNoCase(parts[0], u"Registry");
    if (ok)
        parts.erase(parts.begin());
    return parts;
}

// Children stay sorted by their uppercase name in code-unit order. lower_bound returns the
// insertion point, so callers must still compare names to know whether it is a match.
std::vector<std::shared_ptr<RegNode>>::const_iterator
findChild(const std::vector<std::shared_ptr<RegNode>> &children, std::u16string_view upperName)
{
    return std::lower_bound(children.begin(), children.end(), upperName,
                            [](const std::shared_ptr<RegNode> &n, std::u16string_view key) {
                                return std::u16string_view(n->upper) < key;
                            });
}

// Clearing parent and children removes the tree's ownership of the whole subtree. Nodes that
// handles still hold stay alive, flagged Deleted, and are cut off from the tree.
void markDeleted(RegNode &node)
{
    node.flags |= RegNode::Deleted;
    node.parent = nullptr;
    for (auto &child : node.children)
        markDeleted(*child);
    node.children.clear();
}

} // namespace

// When a writer is waiting, a new reader first passes through the writer gate, which queues it
// behind that writer so that a stream of readers cannot starve writers.
class MemoryRegistry::ReadLock {
public:
    explicit ReadLock(const MemoryRegistry &r) : m_lock(r.m_lock)
    {
        if (r.m_writersWaiting.load(std::memory_order_acquire) > 0) {
            // Let the waiting writer go first.
            std::lock_guard<std::mutex> wait(r.m_writerGate);
        }
        m_lock.lock_shared();
    }
    ~ReadLock() { m_lock.unlock_shared(); }
    ReadLock(const ReadLock &) = delete;
    ReadLock &operator=(const ReadLock &) = delete;

private:
    std::shared_mutex &m_lock;
};

// Announces the writer first, so that new readers queue at the gate. The gate also serialises
// writers. The destructor releases in reverse order.
class MemoryRegistry::WriteLock {
public:
    explicit WriteLock(const MemoryRegistry &r) : m_registry(r)
    {
        r.m_writersWaiting.fetch_add(1, std::memory_order_acq_rel);
        r.m_writerGate.lock();
        r.m_lock.lock();
    }
    ~WriteLock()
    {
        m_registry.m_lock.unlock();
        m_registry.m_writerGate.unlock();
        m_registry.m_writersWaiting.fetch_sub(1, std::memory_order_acq_rel);
    }
    WriteLock(const WriteLock &) = delete;
    WriteLock &operator=(const WriteLock &) = delete;

private:
    const MemoryRegistry &m_registry;
};

// RegNode ------------------------------------------------------------------

RegNode *RegNode::child(std::u16string_view upperName) const
{
    // Only an exact match of the uppercase name counts. The caller passes an already upcased name.
    auto it = findChild(children, upperName);
    if (it != children.end() && (*it)->upper == upperName)
        return it->get();
    return nullptr;
}

int RegNode::valuePosition(std::u16string_view name) const
{
    // The hash index is trusted only while it has one entry per value. Otherwise the lookup falls
    // back to a case-insensitive linear scan.
    if (!valueIndex.empty() && valueIndex.size() == values.size()) {
        auto it = valueIndex.find(upcase(name));
        if (it != valueIndex.end() && it->second < values.size())
            return int(it->second);
        return -1;
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (equalsNoCase(values[i].name, name))
            return int(i);
    }
    return -1;
}

// Static tree helpers --------------------------------------------------------

void MemoryRegistry::putValue(RegNode &node, RegValue value)
{
    // An existing value keeps its original name spelling and position; only its type and data are
    // replaced.
    const int pos = node.valuePosition(value.name);
    if (pos >= 0) {
        RegValue &existing = node.values[std::size_t(pos)];
        existing.type = value.type;
        existing.data = std::move(value.data);
        return;
    }
    node.values.push_back(std::move(value));
    // An index that covered every earlier value is extended by one entry. Otherwise the index is
    // rebuilt once the count passes the threshold: the 17th value builds 17 entries.
    if (!node.valueIndex.empty() && node.valueIndex.size() == node.values.size() - 1) {
        node.valueIndex.emplace(upcase(node.values.back().name), node.values.size() - 1);
    } else if (node.values.size() > kIndexThreshold) {
        node.valueIndex.clear();
        node.valueIndex.reserve(node.values.size() * 2);
        for (std::size_t i = 0; i < node.values.size(); ++i)
            node.valueIndex.emplace(upcase(node.values[i].name), i);
    }
}

void MemoryRegistry::eraseValue(RegNode &node, std::size_t position)
{
    if (position >= node.values.size())
        return;
    // Below half the threshold, 8 values or fewer, the index is dropped. Otherwise the erased
    // entry is removed and every position above it shifts down by one, matching the vector erase.
    const bool indexed = !node.valueIndex.empty() && node.valueIndex.size() == node.values.size();
    const std::u16string upper = indexed ? upcase(node.values[position].name) : std::u16string();
    node.values.erase(node.values.begin() + std::ptrdiff_t(position));
    if (!indexed || node.values.size() <= kIndexThreshold / 2) {
        node.valueIndex.clear();
        return;
    }
    node.valueIndex.erase(upper);
    for (auto &entry : node.valueIndex) {
        if (entry.second > position)
            --entry.second;
    }
}

RegNode *MemoryRegistry::addChild(RegNode &parent, std::u16string_view name)
{
    // A name that differs only in case finds the existing node, which is returned with its
    // original spelling. A new node is inserted at the lower_bound point, so the children stay
    // sorted.
    std::u16string upper = upcase(name);
    auto it = findChild(parent.children, upper);
    if (it != parent.children.end() && (*it)->upper == upper)
        return it->get();
    auto node = std::make_shared<RegNode>();
    node->name = std::u16string(name);
    node->upper = std::move(upper);
    node->parent = &parent;
    RegNode *raw = node.get();
    parent.children.insert(parent.children.begin() + (it - parent.children.cbegin()), std::move(node));
    return raw;
}

void MemoryRegistry::removeChild(RegNode &parent, RegNode &child)
{
    // Nothing happens unless the entry found is this very node. The node is then detached and
    // marked Deleted.
    auto it = findChild(parent.children, child.upper);
    if (it == parent.children.end() || it->get() != &child)
        return;
    std::shared_ptr<RegNode> keep = *it; // lives on while handles hold it
    parent.children.erase(it);
    markDeleted(*keep);
}

std::u16string MemoryRegistry::namespacePath(const RegNode &node)
{
    // Walks up to the root and writes the names downwards. The root's name gives paths of the form
    // "\Registry\Machine\...". A detached node has no parent, so its path is only "\<name>".
    std::vector<const RegNode *> chain;
    for (const RegNode *n = &node; n; n = n->parent)
        chain.push_back(n);
    std::u16string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        path += u'\\';
        path += (*it)->name;
    }
    return path;
}

RegNode *MemoryRegistry::findNode(std::u16string_view path) const
{
    // Case-insensitive lookup from the root. Link nodes are not followed.
    bool ok = false;
    const auto parts = splitNamespacePath(path, ok);
    if (!ok)
        return nullptr;
    RegNode *node = m_root.get();
    for (auto part : parts) {
        node = node->child(upcase(part));
        if (!node)
            return nullptr;
    }
    return node;
}

RegNode *MemoryRegistry::ensureNode(std::u16string_view path)
{
    // Creates every missing component without depth, denial or volatility checks and without
    // calling touched.
    bool ok = false;
    const auto parts = splitNamespacePath(path, ok);
    if (!ok)
        return nullptr;
    RegNode *node = m_root.get();
    for (auto part : parts)
        node = addChild(*node, part);
    return node;
}

std::uint64_t MemoryRegistry::now() const
{
    using namespace std::chrono;
    // 100-nanosecond ticks since 1601, the Windows FILETIME scale; the constant is the
    // 1601-to-1970 offset in those ticks.
    const auto since1970 = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
    return std::uint64_t(since1970) + 116444736000000000ull;
}

void MemoryRegistry::touched(RegNode &node)
{
    // Virtual hook: every change to the tree funnels through here.
    node.flags |= RegNode::Dirty;
    node.modified = now();
}

// Construction ---------------------------------------------------------------

MemoryRegistry::MemoryRegistry(std::u16string userSid)
    : m_userSid(std::move(userSid)), m_root(std::make_shared<RegNode>())
{
    // Builds the skeleton that HKEY_CURRENT_USER and HKEY_CLASSES_ROOT resolve to: Machine, User,
    // User\<sid> and Machine\Software\Classes. The HKEY_CURRENT_CONFIG path is not created.
    m_root->name = u"Registry";
    m_root->upper = upcase(m_root->name);
    const std::uint64_t t = now();
    m_root->modified = t;
    RegNode *machine = addChild(*m_root, u"Machine");
    RegNode *user = addChild(*m_root, u"User");
    RegNode *me = addChild(*user, m_userSid);
    RegNode *software = addChild(*machine, u"Software");
    RegNode *classes = addChild(*software, u"Classes");
    for (RegNode *n : {machine, user, me, software, classes})
        n->modified = t;
}

MemoryRegistry::~MemoryRegistry()
{
    // Holding the write lock, drops every handle's reference, then detaches the whole tree.
    WriteLock lock(*this);
    for (auto &shard : m_shards) {
        std::lock_guard<std::mutex> handles(shard.lock);
        shard.handles.clear();
    }
    markDeleted(*m_root);
}

std::size_t MemoryRegistry::openHandleCount() const
{
    // Each shard is locked in turn, so with concurrent opens and closes the total is not one
    // snapshot.
    std::size_t count = 0;
    for (auto &shard : m_shards) {
        std::lock_guard<std::mutex> handles(shard.lock);
        count += shard.handles.size();
    }
    return count;
}

// Resolution (tree lock held) -------------------------------------------------

Status MemoryRegistry::follow(RegNode *&node, int &hops) const
{
    // A link stores its target as UTF-16LE bytes in SymbolicLinkValue, and the target is resolved
    // from the root. A link that leads to another link loops again. A missing value, or more than
    // kMaxLinkHops hops shared across the whole resolution, ends with FileNotFound. An odd
    // trailing byte is ignored.
    while (node->flags & RegNode::Link) {
        if (++hops > kMaxLinkHops)
            return err::FileNotFound;
        const int pos = node->valuePosition(u"SymbolicLinkValue");
        if (pos < 0)
            return err::FileNotFound;
        const auto &data = node->values[std::size_t(pos)].data;
        std::u16string target(data.size() / 2, u'\0');
        for (std::size_t i = 0; i < target.size(); ++i)
            target[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
        const Status st = resolve(target, node, hops);
        if (st != err::Success)
            return st;
    }
    return err::Success;
}

Status MemoryRegistry::resolve(std::u16string_view path, RegNode *&node, int &hops) const
{
    bool ok = false;
    const auto parts = splitNamespacePath(path, ok);
    if (!ok)
        return err::FileNotFound;
    // Links are followed at every component, including the last.
    RegNode *n = m_root.get();
    for (auto part : parts) {
        n = n->child(upcase(part));
        if (!n)
            return err::FileNotFound;
        const Status st = follow(n, hops);
        if (st != err::Success)
            return st;
    }
    node = n;
    return err::Success;
}

Status MemoryRegistry::rootNode(RegHandle root, RegNode *&node) const
{
    node = nullptr;
    std::u16string path;
    // The predefined roots are mapped to namespace paths on each call, not cached. A root whose
    // path does not exist, such as HKEY_CURRENT_CONFIG by default, yields FileNotFound.
    switch (root) {
    case HKeyLocalMachine: path = u"\\Registry\\Machine"; break;
    case HKeyUsers: path = u"\\Registry\\User"; break;
    case HKeyCurrentUser: path = u"\\Registry\\User\\" + m_userSid; break;
    case HKeyClassesRoot: path = u"\\Registry\\Machine\\Software\\Classes"; break;
    case HKeyCurrentConfig:
        path = u"\\Registry\\Machine\\System\\CurrentControlSet\\Hardware Profiles\\Current";
        break;
    default:
        // The performance roots have no keys behind them here.
        return err::FileNotFound;
    }
    int hops = 0;
    return resolve(path, node, hops);
}

Status MemoryRegistry::walk(RegNode *base, std::u16string_view path, bool create, RegNode *&node,
                            bool *created, int &hops, bool followLast)
{
    node = nullptr;
    RegNode *n = base;
    std::size_t pos = 0;
    std::u16string_view component;
    while (nextComponent(path, pos, component)) {
        const std::u16string upper = upcase(component);
        RegNode *child = n->child(upper);
        // Creation is refused at the depth limit, below an access-denied key and below a volatile
        // key, before anything is added. Both the parent and the new child are touched.
        if (!child) {
            if (!create)
                return err::FileNotFound;
            if (depthOf(n) >= kMaxDepth)
                return err::InvalidParameter;
            if (deniedFor(n))
                return err::AccessDenied;
            if (n->flags & RegNode::Volatile)
                return err::ChildMustBeVolatile;
            child = addChild(*n, component);
            touched(*n);
            touched(*child);
            std::size_t rest = pos;
            std::u16string_view more;
            // created is set only when the key made is the last component of the path.
            if (created && !nextComponent(path, rest, more))
                *created = true;
        }
        std::size_t rest = pos;
        std::u16string_view more;
        // Intermediate components always follow links. The last one does so only when followLast
        // is set, which lets openLink return the link node itself.
        if (followLast || nextComponent(path, rest, more)) {
            const Status st = follow(child, hops);
            if (st != err::Success)
                return st;
        }
        n = child;
    }
    node = n;
    return err::Success;
}

std::shared_ptr<RegNode> MemoryRegistry::sharedOf(RegNode *node) const
{
    // Recovers the owning shared_ptr through the parent's sorted children. A detached node that is
    // not the root yields an empty pointer.
    if (!node->parent)
        return node == m_root.get() ? m_root : std::shared_ptr<RegNode>();
    auto it = findChild(node->parent->children, node->upper);
    if (it != node->parent->children.end() && it->get() == node)
        return *it;
    return {};
}

// The node behind a handle. The caller holds the tree lock: a node that is
// not Deleted stays alive through the tree until the lock is released, so
// no reference needs to be taken.
Status MemoryRegistry::handleNode(RegHandle key, RegNode *&node, std::uint32_t *access) const
{
    node = nullptr;
    // Predefined roots never enter the handle maps. They are resolved each time, and their rights
    // depend only on whether the target is denied.
    if (isPredefinedRoot(key)) {
        const Status st = rootNode(key, node);
        if (st != err::Success)
            return st;
        if (access)
            *access = deniedFor(node) ? KeyRead : KeyAllAccess;
        return err::Success;
    }
    HandleShard &shard = shardOf(key);
    std::lock_guard<std::mutex> handles(shard.lock);
    auto it = shard.handles.find(key);
    if (it == shard.handles.end())
        return err::InvalidHandle;
    // The handle stays valid, but its key has been deleted.
    if (it->second.node->flags & RegNode::Deleted)
        return err::KeyDeleted;
    node = it->second.node.get();
    if (access)
        *access = it->second.access;
    return err::Success;
}

Status MemoryRegistry::handleNode(RegHandle key, std::uint32_t right, RegNode *&node) const
{
    std::uint32_t granted = 0;
    const Status st = handleNode(key, node, &granted);
    if (st != err::Success)
        return st;
    // Succeeds when the granted rights contain any bit of right.
    return (granted & right) ? err::Success : err::AccessDenied;
}

RegHandle MemoryRegistry::addHandle(std::shared_ptr<RegNode> node, std::uint32_t access)
{
    for (;;) {
        // Handles step by 4. Values that would be 0, -4 or a predefined root are skipped, and a
        // value still in use after wrap-around is tried again.
        const RegHandle h = m_nextHandle.fetch_add(4);
        if (h == 0 || isPredefinedRoot(h) || h == RegHandle(-4))
            continue;
        HandleShard &shard = shardOf(h);
        std::lock_guard<std::mutex> handles(shard.lock);
        if (shard.handles.emplace(h, OpenKey{node, access}).second)
            return h;
    }
}

// Registry operations ---------------------------------------------------------

// A new handle on node with the rights access asks for; keys marked
// access-denied refuse write rights. Caller holds the tree lock.
Status MemoryRegistry::openHandle(RegNode *node, std::uint32_t access, RegHandle &result)
{
    const bool denied = deniedFor(node);
    const std::uint32_t granted = mapAccess(access, denied);
    if (denied && (granted & kWriteRights))
        return err::AccessDenied;
    // Fails when the node is no longer in the tree, for example after it has been deleted.
    std::shared_ptr<RegNode> shared = sharedOf(node);
    if (!shared)
        return err::FileNotFound;
    result = addHandle(std::move(shared), granted);
    return err::Success;
}

Status MemoryRegistry::pathBase(RegHandle parent, std::u16string_view &subKey,
                                bool classesRootSlash, RegNode *&base) const
{
    // subKey may be shortened in place. The length cap applies before any lookup.
    if (subKey.size() > kMaxPathLength)
        return err::InvalidParameter;
    const Status st = handleNode(parent, base, nullptr);
    if (st != err::Success)
        return st;
    // Windows accepts one leading backslash relative to HKEY_CLASSES_ROOT
    // when opening.
    if (classesRootSlash && parent == HKeyClassesRoot && !subKey.empty() && subKey[0] == u'\\')
        subKey.remove_prefix(1);
    // Any other leading backslash makes an absolute path, which is not accepted relative to a key.
    if (!subKey.empty() && subKey[0] == u'\\')
        return err::BadPathname;
    return err::Success;
}

Status MemoryRegistry::openPath(RegHandle parent, std::u16string_view subKey, std::uint32_t access,
                                bool followLast, RegHandle &result)
{
    result = 0;
    // A shared tree lock is enough, because adding the handle takes its own shard mutex.
    ReadLock lock(*this);
    RegNode *base = nullptr;
    Status st = pathBase(parent, subKey, true, base);
    if (st != err::Success)
        return st;
    RegNode *node = nullptr;
    int hops = 0;
    st = walk(base, subKey, false, node, nullptr, hops, followLast);
    if (st != err::Success)
        return st;
    return openHandle(node, access, result);
}

Status MemoryRegistry::openKey(RegHandle parent, std::u16string_view subKey, std::uint32_t access,
                               RegHandle &result)
{
    return openPath(parent, subKey, access, true, result);
}

Status MemoryRegistry::createKey(RegHandle parent, std::u16string_view subKey, std::uint32_t access,
                                 RegHandle &result, bool *created)
{
    result = 0;
    if (created)
        *created = false;
    WriteLock lock(*this);
    RegNode *base = nullptr;
    Status st = pathBase(parent, subKey, false, base);
    if (st != err::Success)
        return st;
    {
        // Refused before anything is created.
        std::size_t pos = 0;
        std::u16string_view component;
        // Example: from \Registry\Machine\Software (depth 2), "A\B" reaches depth 4, which must
        // not exceed kMaxDepth.
        int depth = depthOf(base);
        while (nextComponent(subKey, pos, component)) {
            if (component.size() > MaxKeyNameLength || ++depth > kMaxDepth)
                return err::InvalidParameter;
        }
    }
    RegNode *node = nullptr;
    int hops = 0;
    st = walk(base, subKey, true, node, created, hops);
    if (st != err::Success)
        return st;
    return openHandle(node, access, result);
}

Status MemoryRegistry::closeKey(RegHandle key)
{
    // Predefined roots are not in the handle maps, so closing one does nothing and succeeds.
    if (isPredefinedRoot(key))
        return err::Success;
    std::shared_ptr<RegNode> release; // freed after the handle lock is dropped
    HandleShard &shard = shardOf(key);
    std::lock_guard<std::mutex> handles(shard.lock);
    auto it = shard.handles.find(key);
    if (it == shard.handles.end())
        return err::InvalidHandle;
    release = std::move(it->second.node);
    shard.handles.erase(it);
    return err::Success;
}

Status MemoryRegistry::enumKey(RegHandle key, std::uint32_t index, std::u16string &name)
{
    ReadLock lock(*this);
    RegNode *node = nullptr;
    const Status st = handleNode(key, keyaccess::EnumerateSubKeys, node);
    if (st != err::Success)
        return st;
    // Children are enumerated in uppercase-name order, not in creation order.
    if (index >= node->children.size())
        return err::NoMoreItems;
    name = node->children[index]->name;
    return err::Success;
}

Status MemoryRegistry::enumValue(RegHandle key, std::uint32_t index, std::u16string &name,
                                 std::uint32_t *type, std::vector<std::uint8_t> *data)
{
    ReadLock lock(*this);
    RegNode *node = nullptr;
    const Status st = handleNode(key, keyaccess::QueryValue, node);
    if (st != err::Success)
        return st;
    // Values are enumerated in insertion order. Deleting a value shifts every later index down.
    if (index >= node->values.size())
        return err::NoMoreItems;
    const RegValue &value = node->values[index];
    name = value.name;
    if (type)
        *type = value.type;
    if (data)
        *data = value.data;
    return err::Success;
}

Status MemoryRegistry::queryValue(RegHandle key, std::u16string_view name, std::uint32_t *type,
                                  std::vector<std::uint8_t> *data)
{
    ReadLock lock(*this);
    RegNode *node = nullptr;
    const Status st = handleNode(key, keyaccess::QueryValue, node);
    if (st != err::Success)
        return st;
    const int pos = node->valuePosition(name);
    if (pos < 0)
        return err::FileNotFound;
    const RegValue &value = node->values[std::size_t(pos)];
    if (type)
        *type = value.type;
    if (data)
        *data = value.data;
    return err::Success;
}

Status MemoryRegistry::queryInfo(RegHandle key, KeyInfo &info)
{
    ReadLock lock(*this);
    RegNode *node = nullptr;
    // Needs the QueryValue right. Name lengths are counted in UTF-16 code units and data lengths
    // in bytes.
    const Status st = handleNode(key, keyaccess::QueryValue, node);
    if (st != err::Success)
        return st;
    KeyInfo out;
    out.subKeys = std::uint32_t(node->children.size());
    for (const auto &child : node->children)
        out.maxSubKeyLength = std::max(out.maxSubKeyLength, std::uint32_t(child->name.size()));
    out.values = std::uint32_t(node->values.size());
    for (const auto &value : node->values) {
        out.maxValueNameLength = std::max(out.maxValueNameLength, std::uint32_t(value.name.size()));
        out.maxValueDataLength = std::max(out.maxValueDataLength, std::uint32_t(value.data.size()));
    }
    out.lastWriteTime = node->modified;
    info = out;
    return err::Success;
}

Status MemoryRegistry::setValue(RegHandle key, std::u16string_view name, std::uint32_t type,
                                const void *data, std::size_t size)
{
    // The arguments are checked before the write lock is taken. Sizes must fit 32 bits.
    if (size && !data)
        return err::InvalidParameter;
    if (name.size() > MaxValueNameLength || size > 0xFFFFFFFFu)
        return err::InvalidParameter;
    WriteLock lock(*this);
    RegNode *node = nullptr;
    const Status st = handleNode(key, keyaccess::SetValue, node);
    if (st != err::Success)
        return st;
    RegValue value;
    value.name = std::u16string(name);
    value.type = type;
    const auto *bytes = static_cast<const std::uint8_t *>(data);
    value.data.assign(bytes, bytes + size);
    putValue(*node, std::move(value));
    touched(*node);
    return err::Success;
}

Status MemoryRegistry::deleteValue(RegHandle key, std::u16string_view name)
{
    WriteLock lock(*this);
    RegNode *node = nullptr;
    // Deleting a value needs the SetValue right, the same right as writing one.
    const Status st = handleNode(key, keyaccess::SetValue, node);
    if (st != err::Success)
        return st;
    const int pos = node->valuePosition(name);
    if (pos < 0)
        return err::FileNotFound;
    eraseValue(*node, std::size_t(pos));
    touched(*node);
    return err::Success;
}

Status MemoryRegistry::deleteKey(RegHandle parent, std::u16string_view subKey)
{
    WriteLock lock(*this);
    RegNode *base = nullptr;
    Status st = pathBase(parent, subKey, false, base);
    if (st != err::Success)
        return st;
    RegNode *node = nullptr;
    int hops = 0;
    st = walk(base, subKey, false, node, nullptr, hops);
    if (st != err::Success)
        return st;
    // Hive roots (\Registry\Machine\Software, \Registry\User\<sid>, ...)
    // and everything above them cannot be deleted.
    if (!node->parent || depthOf(node) <= 2 || deniedFor(node) || !node->children.empty())
        return err::AccessDenied;
    // Depth 2 and above covers \Registry, Machine, User, Machine\Software and User\<sid>. Keys
    // that are denied or still have subkeys are also refused.
    for (RegHandle root : {HKeyClassesRoot, HKeyCurrentUser, HKeyCurrentConfig}) {
        RegNode *rootTarget = nullptr;
        if (rootNode(root, rootTarget) == err::Success && rootTarget == node)
            return err::AccessDenied;
    }
    RegNode *up = node->parent;
    removeChild(*up, *node);
    touched(*up);
    return err::Success;
}

Status MemoryRegistry::canonicalPath(RegHandle key, std::u16string &path)
{
    ReadLock lock(*this);
    RegNode *node = nullptr;
    // Handles hold the node a path resolved to, links already followed.
    const Status st = handleNode(key, node, nullptr);
    if (st != err::Success)
        return st;
    path = namespacePath(*node);
    return err::Success;
}

Status MemoryRegistry::openLink(RegHandle parent, std::u16string_view subKey, std::uint32_t access,
                                RegHandle &result)
{
    return openPath(parent, subKey, access, false, result);
}

Status MemoryRegistry::isLink(RegHandle key, bool &link, std::u16string *target)
{
    link = false;
    {
        ReadLock lock(*this);
        RegNode *node = nullptr;
        const Status st = handleNode(key, node, nullptr);
        if (st != err::Success)
            return st;
        link = (node->flags & RegNode::Link) != 0;
        if (!link || !target)
            return err::Success;
    }
    // The shared lock is released before the base class is asked for the target.
    bool unused = false;
    return Registry::isLink(key, unused, target);
}

// Test and backend helpers ------------------------------------------------------

Status MemoryRegistry::setAccessDenied(RegHandle root, std::u16string_view path, bool denied)
{
    WriteLock lock(*this);
    RegNode *base = nullptr;
    Status st = handleNode(root, base, nullptr);
    if (st != err::Success)
        return st;
    RegNode *node = nullptr;
    int hops = 0;
    st = walk(base, path, false, node, nullptr, hops);
    if (st != err::Success)
        return st;
    // The flag is inherited by every descendant through deniedFor. touched is not called, so the
    // change does not mark the key Dirty.
    if (denied)
        node->flags |= RegNode::AccessDenied;
    else
        node->flags &= ~std::uint32_t(RegNode::AccessDenied);
    return err::Success;
}

Status MemoryRegistry::createLink(RegHandle root, std::u16string_view path, std::u16string_view target)
{
    bool ok = false;
    // The target must be a \Registry path. Whether it exists is not checked.
    splitNamespacePath(target, ok);
    if (!ok)
        return err::InvalidParameter;
    WriteLock lock(*this);
    RegNode *base = nullptr;
    Status st = handleNode(root, base, nullptr);
    if (st != err::Success)
        return st;
    // Parent path (links followed), then the link node itself (not followed).
    while (!path.empty() && path.back() == u'\\')
        path.remove_suffix(1);
    // Example: "A\B\" is trimmed to "A\B", giving the parent path "A" and the name "B". A bare "B"
    // gives an empty parent path, which walk resolves to base itself.
    const std::size_t cut = path.rfind(u'\\');
    const std::u16string_view parentPath = cut == std::u16string_view::npos ? std::u16string_view() : path.substr(0, cut);
    const std::u16string_view name = cut == std::u16string_view::npos ? path : path.substr(cut + 1);
    if (name.empty() || name.size() > MaxKeyNameLength)
        return err::InvalidParameter;
    RegNode *parent = nullptr;
    int hops = 0;
    // Missing parent keys are created, and links on the way are followed.
    st = walk(base, parentPath, true, parent, nullptr, hops);
    if (st != err::Success)
        return st;
    RegNode *existing = parent->child(upcase(name));
    // An existing link, or an empty key, is turned into this link. Keys with subkeys or values are
    // refused.
    if (existing && !(existing->flags & RegNode::Link)
        && (!existing->children.empty() || !existing->values.empty()))
        return err::AccessDenied;
    RegNode *node = addChild(*parent, name);
    node->flags |= RegNode::Link;
    node->values.clear();
    node->valueIndex.clear();
    RegValue value;
    value.name = u"SymbolicLinkValue";
    value.type = regtype::Link;
    // The target is stored as UTF-16LE bytes, the form that follow decodes.
    for (char16_t c : target) {
        value.data.push_back(std::uint8_t(c & 0xFF));
        value.data.push_back(std::uint8_t(c >> 8));
    }
    putValue(*node, std::move(value));
    touched(*node);
    touched(*parent);
    return err::Success;
}

} // namespace platform
