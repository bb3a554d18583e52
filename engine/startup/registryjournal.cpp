/*
 * Records registry state before a switch changes it, and puts it back on request. Each remember
 * call appends one step. rememberValue stores a value's type and bytes, or notes that the value is
 * absent. rememberKey stores a key's whole tree of values and subkeys. rememberNewKey only notes a
 * key that is about to be created. undo walks the steps newest first through undoStep, which
 * writes back, deletes or recreates as the step's kind requires. Every registry call first splits
 * the full path into a predefined root and a relative path with splitPath.
 */
#include "engine/startup/registryjournal.h"

#include "engine/rkey.h"

#include "platform/target.h"

namespace Tidy {
namespace Startup {

namespace {

// A full path split into its predefined root and the rest.
bool splitPath(const QString &keyPath, platform::RegHandle &root, std::u16string &relative)
{
    // Only the first backslash separates the root: for HKEY_CURRENT_USER\Software\A the root name
    // is HKEY_CURRENT_USER and relative becomes Software\A. A path without a backslash is taken as
    // a bare root with an empty relative path.
    const qsizetype slash = keyPath.indexOf(QLatin1Char('\\'));
    root = RKey::rootFromName(slash < 0 ? keyPath : keyPath.left(slash));
    // An unknown root name yields a zero handle, which callers treat as a path they cannot reach.
    if (!root)
        return false;
    const QString rest = slash < 0 ? QString() : keyPath.mid(slash + 1);
    // Copies the UTF-16 code units of the rest as they are, with no conversion.
    relative.assign(reinterpret_cast<const char16_t *>(rest.constData()), std::size_t(rest.size()));
    return true;
}

std::u16string rawName(const QString &valueName)
{
    // The display name of the unnamed default value maps to the empty name the registry uses for
    // it.
    if (valueName == defaultValueName())
        return {};
    return std::u16string(toU16View(valueName));
}

} // namespace

RegistryJournal::Step RegistryJournal::makeStep(Kind kind, const QString &keyPath)
{
    Step step;
    step.kind = kind;
    step.keyPath = keyPath;
    return step;
}

void RegistryJournal::rememberValue(const QString &keyPath, const QString &valueName)
{
    Step step = makeStep(Kind::Value, keyPath);
    step.value.name = rawName(valueName);
    const auto registry = platform::currentTarget()->registry();
    platform::RegHandle root = 0;
    std::u16string relative;
    if (splitPath(keyPath, root, relative)) {
        platform::ScopedKey key(*registry);
        // When the key cannot be opened or the value cannot be read, existed stays false, so undo
        // deletes the value rather than writing bytes back.
        if (registry->openKey(root, relative, platform::KeyRead, key.out()) == platform::err::Success)
            step.existed = registry->queryValue(key.get(), step.value.name, &step.value.type,
                                                &step.value.data)
                    == platform::err::Success;
    }
    m_steps.push_back(std::move(step));
}

void RegistryJournal::rememberNewKey(const QString &keyPath)
{
    m_steps.push_back(makeStep(Kind::NewKey, keyPath));
}

void RegistryJournal::rememberKey(const QString &keyPath)
{
    Step step = makeStep(Kind::Key, keyPath);
    const auto registry = platform::currentTarget()->registry();
    platform::RegHandle root = 0;
    std::u16string relative;
    if (splitPath(keyPath, root, relative)) {
        platform::ScopedKey key(*registry);
        // existed is true only when the whole tree, down to every subkey, was read. A partial read
        // leaves it false, and undo then leaves the key alone.
        if (registry->openKey(root, relative, platform::KeyRead, key.out()) == platform::err::Success)
            step.existed = readTree(*registry, key.get(), step.tree);
    }
    m_steps.push_back(std::move(step));
}

bool RegistryJournal::readTree(platform::Registry &registry, platform::RegHandle key, Tree &tree)
{
    // Values and then subkeys are enumerated by index until the first status other than success,
    // which ends each list.
    for (std::uint32_t i = 0;; ++i) {
        Value value;
        if (registry.enumValue(key, i, value.name, &value.type, &value.data)
            != platform::err::Success)
            break;
        tree.values.push_back(std::move(value));
    }
    for (std::uint32_t i = 0;; ++i) {
        Tree child;
        if (registry.enumKey(key, i, child.name) != platform::err::Success)
            break;
        platform::ScopedKey sub(registry);
        // A subkey that cannot be opened or read fails the whole tree, so no partial copy is
        // marked as existing.
        if (registry.openKey(key, child.name, platform::KeyRead, sub.out()) != platform::err::Success
            || !readTree(registry, sub.get(), child))
            return false;
        tree.children.push_back(std::move(child));
    }
    return true;
}

bool RegistryJournal::writeTree(platform::Registry &registry, platform::RegHandle parent,
                                const Tree &tree)
{
    platform::ScopedKey key(registry);
    // Each tree level gets its key under parent, named by the tree's name; if that key cannot be
    // had, nothing below it is written.
    if (registry.createKey(parent, tree.name, platform::KeyAllAccess, key.out())
        != platform::err::Success)
        return false;
    bool ok = true;
    // ok sits after the call, so every value and child is still written after one fails, and the
    // result reports any failure.
    for (const Value &value : tree.values)
        ok = registry.setValue(key.get(), value.name, value.type, value.data.data(),
                               value.data.size())
                        == platform::err::Success
                && ok;
    for (const Tree &child : tree.children)
        ok = writeTree(registry, key.get(), child) && ok;
    return ok;
}

bool RegistryJournal::undoStep(const Step &step)
{
    const auto registry = platform::currentTarget()->registry();
    platform::RegHandle root = 0;
    std::u16string relative;
    if (!splitPath(step.keyPath, root, relative))
        return false;
    switch (step.kind) {
    case Kind::Value: {
        platform::ScopedKey key(*registry);
        // Without the key there is nothing to restore into. This counts as success only when the
        // value did not exist before.
        if (registry->openKey(root, relative, platform::KeyAllAccess, key.out())
            != platform::err::Success)
            return !step.existed;
        if (step.existed)
            return registry->setValue(key.get(), step.value.name, step.value.type,
                                      step.value.data.data(), step.value.data.size())
                    == platform::err::Success;
        const platform::Status status = registry->deleteValue(key.get(), step.value.name);
        // A value that is already gone is the state being restored, so FileNotFound counts as
        // success.
        return status == platform::err::Success || status == platform::err::FileNotFound;
    }
    case Kind::NewKey: {
        RKey key(step.keyPath);
        // A key that no longer opens has nothing left to delete.
        return !key.isOpen() || key.deleteKey();
    }
    case Kind::Key: {
        if (!step.existed)
            return true;
        platform::ScopedKey parent(*registry);
        // The key is rebuilt below its parent, which is created first: for relative A\B\C the
        // parent path is A\B and the tree is written under the name C.
        const std::size_t slash = relative.rfind(u'\\');
        const std::u16string parentPath = slash == std::u16string::npos ? std::u16string()
                                                                          : relative.substr(0, slash);
        if (registry->createKey(root, parentPath, platform::KeyAllAccess, parent.out())
            != platform::err::Success)
            return false;
        // A copy is needed because the step is const and the stored tree keeps an empty top name.
        Tree tree = step.tree;
        tree.name = slash == std::u16string::npos ? relative : relative.substr(slash + 1);
        return writeTree(*registry, parent.get(), tree);
    }
    }
    return false;
}

bool RegistryJournal::undo()
{
    bool ok = true;
    // Newest first, so a value written into a key that an earlier step created is removed before
    // that key is deleted. ok is on the right, so a failing step does not stop the later ones.
    for (auto step = m_steps.rbegin(); step != m_steps.rend(); ++step)
        ok = undoStep(*step) && ok;
    // The steps are dropped even after a failure, so a second undo does nothing.
    m_steps.clear();
    return ok;
}

} // namespace Startup
} // namespace Tidy
