// The registry state a switch operation is about to change, kept so that a
// switch that fails half way (a refused save, a file that cannot be moved)
// leaves the registry as it found it.
#pragma once

#include "platform/registry.h"

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

namespace Tidy {
namespace Startup {

class RegistryJournal
{
public:
    // Remembers a value (its type and bytes, or that it does not exist)
    // before it is written or deleted. keyPath is a full path.
    void rememberValue(const QString &keyPath, const QString &valueName);
    // Remembers that keyPath is about to be created (undo deletes it).
    void rememberNewKey(const QString &keyPath);
    // Remembers a whole key with its values and subkeys before it is
    // deleted (undo creates it again).
    void rememberKey(const QString &keyPath);

    // Puts everything remembered back, newest first, and forgets it. False
    // when something could not be restored.
    bool undo();
    void clear() { m_steps.clear(); }

private:
    struct Value {
        std::u16string name;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
    };
    struct Tree {
        std::u16string name; // relative to the parent tree (empty at the top)
        std::vector<Value> values;
        std::vector<Tree> children;
    };
    enum class Kind { Value, NewKey, Key };
    struct Step {
        Kind kind = Kind::Value;
        QString keyPath;
        bool existed = false;
        Value value;
        Tree tree;
    };

    static Step makeStep(Kind kind, const QString &keyPath);
    static bool readTree(platform::Registry &registry, platform::RegHandle key, Tree &tree);
    static bool writeTree(platform::Registry &registry, platform::RegHandle parent,
                          const Tree &tree);
    bool undoStep(const Step &step);

    std::vector<Step> m_steps;
};

} // namespace Startup
} // namespace Tidy
