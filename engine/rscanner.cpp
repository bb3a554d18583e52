/*
 * Walks a registry subtree with its own stack rather than recursion, filters keys and values
 * through the user's ignore list and the built-in skip lists, and passes each value that gets
 * through to testValue, which subclasses override. The constructor opens the root key; scan starts
 * the progress timer, and scanRoot hands each direct subkey to scanKey, which calls walkKey.
 * scanRoot and walkKey share depth and walkGuard: walkKey puts depth back on return and leaves the
 * guard as it found it. RScanner6432 runs scanRoot again on a second root.
 */
#include "engine/rscanner.h"

#include "engine/skiplistmatcher.h"

#include <QLoggingCategory>

#include <chrono>
#include <vector>

namespace Tidy {

Q_LOGGING_CATEGORY(lcScan, "peakpace.engine.scan", QtInfoMsg)

namespace {

// Key names that are never tested (compared with the upper-cased key name).
const char kKeyNameSkipList[] =
    R"(pure networks;norton;symantec;Office;purenetworks;viavoice;Quill Incorporated;)"
    R"(network magic;OrbSweeper;Microsoft Reference;InstallSource;Infineon;AAAnix;ODBCINST.INI;)"
    R"({06DD38D3-D187-11CF-A80D-00C04FD74AD8};{30c3f6cd-98b5-11cf-bb82-00aa00bdce0b};)"
    R"({520DC67A-752E-11D3-8D56-00C04F680B2B};{6BC09692-0CE6-11D1-BAAE-00C04FC2E20D};)"
    R"({727CDF4F-3BA0-11D3-8738-00C04F79ED0D};{89E30300-764D-11d0-B282-00A0C90F56FC};)"
    R"({98D9A6F1-4696-4B5E-A2E8-36B3F9C1E12C};{b5f8350b-0548-48b1-a6ee-88bd00b4a5e7};)"
    R"({C523F39F-9C83-11D3-9094-00104BD0D535};{CC2C83A6-9BE4-11D0-98E7-00C04FC2CAF5};)"
    R"({DE43C480-3D61-480E-8DB9-CC22422A878D};{0729A372-1480-4749-B126-B9357926FEBA};)"
    R"({24881A40-5261-421E-A9D8-290DFF1C4C0F};{36124697-19BB-4a77-964F-AC2D44BE7D01};)"
    R"({37CA5841-74CC-41A3-959B-F22B182A49C1};{4746C79A-2042-4332-8650-48966E44ABA8};)"
    R"({721B8BC2-0857-4053-A66C-D56BA16F9236};{75993FB3-2496-40CA-ACCD-8152FE0B7EFF};)"
    R"({8FACEB4E-3644-41e2-BDA8-5F348C217C4E};{b5f8350b-0548-48b1-a6ee-88bd00b4a5e7};)"
    R"({B9FA1A8D-50A8-4A11-85A1-F687288E8CC0};{E992BEE7-16D3-494F-801B-A27E2AB364C5};)"
    R"({F7404E17-C927-43a6-AAB1-57AB3595C584};{ADA715A0-A2E7-41DE-AD35-1F09C801F764};)"
    R"({36CFF953-FB06-45AD-896F-94A0259AB3DD};{17492023-C23A-453E-A040-C7C580BBF700};)"
    R"({32be5ed2-5c86-480f-a914-0ff8885a1b3f};rdpencax.ocx;UsrDict;AF031033;AI031033;AM031033;)"
    R"(L1033;L2057;IMESC;Yahoo!;{A373F27E-7B87-11D3-B1C1-00C04F68155C};)"
    R"({10935444-7CC4-483B-9FDB-37560F5F3BBF2};RSSearch;{9E175BB4-F52A-11D8-B9A5-505054503030};)"
    R"(Windows Search;{0A9B27F1-F902-43a1-8663-BFF940E2F280};)"
    R"({0E3F1A07-DA76-4168-BA0F-4AFA3007CEFF};{4CE3F02C-E146-4C4F-A35D-16C9DA764CC2};)"
    R"({70AE37AD-5507-4fe0-9691-563A55D71F18};{94F5EA4D-7E59-4388-9B8D-151501CF480B};)"
    R"({D578D806-C260-4321-9AE0-3B181B39538C};{E4B7322B-83E2-4715-80E5-85ACD95AE7DE};)"
    R"({F5C2CD90-ECE8-4BF8-9C76-36A09732F222};McProxyVer.ProxyVer.1;McProxy;LEGACY_MCPROXY;)"
    R"(mcafee;siteadvisor;Symantec;Hewlett-Packard;AntimalwareSolution;clear-harbor)";

// A key whose upper-cased path, or a value whose upper-cased name, contains
// one of these is never tested.
const char kPathSkipList[] =
    R"(Office;flash;viavoice;network magic;pure networks;purenetworks;norton;symantec;)"
    R"(Quill Incorporated;OrbSweeper;InstallSource;{06DD38D3-D187-11CF-A80D-00C04FD74AD8};)"
    R"({520DC67A-752E-11D3-8D56-00C04F680B2B};{6BC09692-0CE6-11D1-BAAE-00C04FC2E20D};)"
    R"({727CDF4F-3BA0-11D3-8738-00C04F79ED0D};{89E30300-764D-11d0-B282-00A0C90F56FC};)"
    R"({98D9A6F1-4696-4B5E-A2E8-36B3F9C1E12C};{b5f8350b-0548-48b1-a6ee-88bd00b4a5e7};)"
    R"({C523F39F-9C83-11D3-9094-00104BD0D535};{CC2C83A6-9BE4-11D0-98E7-00C04FC2CAF5};)"
    R"({DE43C480-3D61-480E-8DB9-CC22422A878D};{0729A372-1480-4749-B126-B9357926FEBA};)"
    R"({24881A40-5261-421E-A9D8-290DFF1C4C0F};{36124697-19BB-4a77-964F-AC2D44BE7D01};)"
    R"({37CA5841-74CC-41A3-959B-F22B182A49C1};{4746C79A-2042-4332-8650-48966E44ABA8};)"
    R"({721B8BC2-0857-4053-A66C-D56BA16F9236};{75993FB3-2496-40CA-ACCD-8152FE0B7EFF};)"
    R"({8FACEB4E-3644-41e2-BDA8-5F348C217C4E};{b5f8350b-0548-48b1-a6ee-88bd00b4a5e7};)"
    R"({B9FA1A8D-50A8-4A11-85A1-F687288E8CC0};{E992BEE7-16D3-494F-801B-A27E2AB364C5};)"
    R"({F7404E17-C927-43a6-AAB1-57AB3595C584};{36CFF953-FB06-45AD-896F-94A0259AB3DD};)"
    R"({17492023-C23A-453E-A040-C7C580BBF700};{32be5ed2-5c86-480f-a914-0ff8885a1b3f};)"
    R"(rdpencax.ocx;UsrDict;AF031033;AI031033;AM031033;L1033;L2057;IMESC;)"
    R"({A373F27E-7B87-11D3-B1C1-00C04F68155C};{10935444-7CC4-483B-9FDB-37560F5F3BBF2};RSSearch;)"
    R"({9E175BB4-F52A-11D8-B9A5-505054503030};Windows Search;)"
    R"({0A9B27F1-F902-43a1-8663-BFF940E2F280};{0E3F1A07-DA76-4168-BA0F-4AFA3007CEFF};)"
    R"({4CE3F02C-E146-4C4F-A35D-16C9DA764CC2};{70AE37AD-5507-4fe0-9691-563A55D71F18};)"
    R"({94F5EA4D-7E59-4388-9B8D-151501CF480B};{D578D806-C260-4321-9AE0-3B181B39538C};)"
    R"({E4B7322B-83E2-4715-80E5-85ACD95AE7DE};{F5C2CD90-ECE8-4BF8-9C76-36A09732F222};)"
    R"(McProxyVer.ProxyVer.1;McProxy;LEGACY_MCPROXY;mcafee;siteadvisor;PrintSubsystemPluginsDir;)"
    R"(PrintAppSpecsDir;EditorPluginsDir;AntimalwareSolution;clear-harbor;Yahoo!;.msi;)"
    R"(HP\Digital Imaging\data\editorplugins;HP\Digital Imaging\data\printappspecs;)"
    R"(HP\Digital Imaging\data\printsubsystemplugins;Microsoft\Office;)"
    R"(SYSTEM\ControlSet001\Services;SYSTEM\ControlSet002\Services;SYSTEM\ControlSet003\Services;)"
    R"(SYSTEM\CurrentControlSet\Services;HKEY_CLASSES_ROOT\lnkfile;)"
    R"(Hewlett-Packard\DigitalImaging\CtxMgr\Strings;widcomm\bttray;\Software\Microsoft\CTF)";

// Upper-cases the whole list before splitting it, so an entry matches an upper-cased name in
// whatever case it is written.
QStringList upperParts(const char *text)
{
    return QString::fromLatin1(text).toUpper().split(QLatin1Char(';'));
}

} // namespace

const QSet<QString> &RScanner::keyNameSkipSet()
{
    // Built on the first call; C++ initializes a static local once, even across threads. An entry
    // listed twice ends up once in the set.
    static const QSet<QString> set = [] {
        const QStringList parts = upperParts(kKeyNameSkipList);
        return QSet<QString>(parts.begin(), parts.end());
    }();
    return set;
}

const QStringList &RScanner::pathSkipList()
{
    static const QStringList list = upperParts(kPathSkipList);
    return list;
}

bool RScanner::matchesPathSkipList(const QString &text)
{
    // Goes through SkipListMatcher's own path skip list, not through pathSkipList() above.
    return SkipListMatcher::pathSkipList().matches(text);
}

void ProgressTimer::start()
{
    m_start = now();
    m_valid = true;
}

qint64 ProgressTimer::elapsed() const
{
    return now() - m_start;
}

qint64 ProgressTimer::now() const
{
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

// ---------------------------------------------------------------------------

RScanner::RScanner(platform::RegHandle root, const QString &relativePath,
                   const QStringList &keyNames, const QString &valueName,
                   const QSet<QString> &ignored, QObject *parent, int maxDepth)
    : IScanner(parent),
      rootKey(root, relativePath, platform::KeyAllAccess),
      valueName(valueName),
      ignored(ignored),
      maxDepth(maxDepth)
{
    // Stored upper-cased because testValues compares them with the upper-cased key name, which
    // makes the name filter case-insensitive.
    for (const QString &name : keyNames)
        this->keyNames.insert(name.toUpper());
}

RScanner::~RScanner() = default;

void RScanner::scan()
{
    // startRunning comes before the open check, so a scanner whose root key failed to open still
    // goes through it and returns with nothing tested.
    startRunning();
    if (!rootKey.isOpen())
        return;
    progressTimer.start();
    scanRoot(rootKey);
}

void RScanner::scanRoot(const RKey &root)
{
    // Cleared so that an earlier walk, such as RScanner6432's first root, leaves no keys behind
    // that would block this one.
    walkGuard.clear();
    // With maxDepth 0, only the root's own values are tested: walkKey visits it at depth 0, and
    // because 0 < 0 is false it pushes no frame.
    if (maxDepth == 0) {
        depth = 0;
        scanKey(root);
        return;
    }
    // In deeper walks the root's own values are not tested. The root is entered in the guard so
    // that a link back up to it is not followed. With maxDepth 2, children are tested and walked
    // at depth 1, and grandchildren are tested but not walked at depth 2.
    walkGuard.enter(root);
    // running is checked before each subkey, so stop() ends the walk between subkeys. An empty
    // name ends the enumeration.
    for (quint32 i = 0; running; ++i) {
        const QString name = root.subKeyAt(i);
        if (name.isEmpty())
            break;
        depth = 1;
        const RKey child(root, name, platform::KeyAllAccess);
        if (child.isOpen())
            scanKey(child);
    }
    depth = 0;
    walkGuard.clear();
}

void RScanner::scanKey(const RKey &key)
{
    walkKey(key.path(), key);
}

void RScanner::testValue(const QString &keyPath, const RKeyValue &value)
{
    qCDebug(lcScan).noquote() << "   TESTING VALUE: " << keyPath << value.name << "->"
                              << value.data.toString();
}

bool RScanner::isKeySkipped(const QString &keyPath, const RKey &key)
{
    // The checks run in this order: the ignore list on the full path (which also covers keys below
    // an entry), then the exact upper-cased key name, then the path skip list.
    if (ignoreListCovers(ignored, keyPath))
        return true;
    if (keyNameSkipSet().contains(key.name().toUpper()))
        return true;
    return matchesPathSkipList(keyPath);
}

bool RScanner::isValueSkipped(const QString &name)
{
    return matchesPathSkipList(name);
}

void RScanner::testValues(const QString &keyPath, const RKey &key)
{
    // These filters only hold back this key's own values. walkKey still goes into its subkeys, and
    // each of them is checked again on its own path.
    if (!keyNames.isEmpty() && !keyNames.contains(key.name().toUpper()))
        return;
    if (isKeySkipped(keyPath, key))
        return;
    for (quint32 i = 0; running; ++i) {
        RKeyValue value;
        // This first read, with false, is enough for the name filters. If it fails, the loop ends.
        if (!key.valueAt(i, value, false))
            break;
        if (!valueName.isEmpty() && value.name.compare(valueName, Qt::CaseInsensitive) != 0)
            continue;
        if (isValueSkipped(value.name))
            continue;
        // The value is read again with true only once the filters pass. If this read fails, only
        // this value is skipped.
        if (!key.valueAt(i, value, true))
            continue;
        // When the walk runs without scan(), for instance when scanKey is called directly, the
        // first tested value starts the timer and nothing is emitted.
        if (!progressTimer.isValid()) {
            progressTimer.start();
        } else if (progressTimer.elapsed() > ProgressInterval) {
            emit testObject(QStringLiteral("%1[%2]").arg(keyPath, value.name));
            progressTimer.restart();
        }
        testValue(keyPath, value);
    }
}

void RScanner::walkKey(const QString &keyPath, const RKey &key)
{
    // One frame per key whose subkeys are being walked; depth is the level
    // of the keys being tested. The guard holds the keys of the frames (and
    // those of the walk around this call): a key that resolves to one of
    // them through a link is not entered again.
    struct Frame {
        RKey key;
        QString path;
        quint32 next = 0;
    };
    std::vector<Frame> stack;
    const int startDepth = depth;

    // Every visited key is tested. A key stays in the guard only while it has a frame, so a key
    // that is not walked further leaves it at once. A key the guard refuses, because it was
    // reached again through a link, is neither tested nor walked.
    auto visit = [&](const QString &path, const RKey &k) {
        if (!walkGuard.enter(k))
            return;
        testValues(path, k);
        if (depth < maxDepth && running) {
            stack.push_back({k, path, 0});
            ++depth;
        } else {
            walkGuard.leave();
        }
    };

    visit(keyPath, key);
    while (!stack.empty() && running) {
        // Don't use top after visit: visit may push_back and reallocate the vector. The child's
        // path is built before the call for that reason.
        Frame &top = stack.back();
        const QString name = top.key.subKeyAt(top.next++);
        // An empty name means this frame's subkeys are used up. The frame is popped, and its guard
        // entry and depth step are undone.
        if (name.isEmpty()) {
            stack.pop_back();
            walkGuard.leave();
            --depth;
            continue;
        }
        const RKey child(top.key, name, platform::KeyAllAccess);
        if (child.isOpen())
            visit(top.path + QLatin1Char('\\') + name, child);
    }
    // After a stop, frames may still be on the stack. One guard entry is left for each of them,
    // and depth is restored for scanRoot's next subkey.
    for (std::size_t i = 0; i < stack.size(); ++i)
        walkGuard.leave();
    depth = startDepth;
}

// ---------------------------------------------------------------------------

RScanner6432::RScanner6432(platform::RegHandle root, const QString &relativePath,
                           const QString &wowRelativePath, const QStringList &keyNames,
                           const QString &valueName, const QSet<QString> &ignored,
                           QObject *parent, int maxDepth)
    : RScanner(root, relativePath, keyNames, valueName, ignored, parent, maxDepth),
      wowKey(root, wowRelativePath, platform::KeyAllAccess)
{
}

RScanner6432::~RScanner6432() = default;

void RScanner6432::scan()
{
    // The timer is not restarted for the second root. If rootKey failed to open, the second root
    // is still walked, and a stop during the first walk also ends this one, because scanRoot
    // checks running first.
    RScanner::scan();
    if (wowKey.isOpen())
        scanRoot(wowKey);
}

} // namespace Tidy
