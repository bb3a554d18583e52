// Helpers of the repair tests: registry dumps for exact comparisons, a
// target whose saves are counted (and can be refused), and a log writer
// that keeps the lines.
#pragma once

#include "app/log.h"
#include "engine/rkey.h"
#include "platform/memory_target.h"
#include "platform/registry.h"

#include <QByteArray>
#include <QMutex>
#include <QStringList>

#include <atomic>
#include <memory>
#include <string>

namespace RepairTest {

// Every key below (and including) path, one line per key and per value:
// "key path" and "key path|value name|type|hex data", in enumeration
// order. Paths are relative to root. Empty when the key does not open.
inline QStringList dumpTree(platform::Registry &registry, platform::RegHandle root,
                            const QString &path)
{
    QStringList lines;
    platform::ScopedKey key(registry);
    if (registry.openKey(root, Tidy::toU16View(path), platform::KeyRead, key.out()) != 0)
        return lines;
    lines << path;
    for (std::uint32_t i = 0;; ++i) {
        std::u16string name;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        if (registry.enumValue(key.get(), i, name, &type, &data) != 0)
            break;
        const QByteArray bytes(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
        lines << path + QLatin1Char('|') + Tidy::fromU16(name) + QLatin1Char('|')
                        + QString::number(type) + QLatin1Char('|')
                        + QString::fromLatin1(bytes.toHex());
    }
    for (std::uint32_t i = 0;; ++i) {
        std::u16string name;
        if (registry.enumKey(key.get(), i, name) != 0)
            break;
        lines << dumpTree(registry, root, path + QLatin1Char('\\') + Tidy::fromU16(name));
    }
    return lines;
}

// A memory target whose saves are counted; with refuse set, every save
// fails with a message.
class CountingTarget : public platform::MemoryTarget
{
public:
    explicit CountingTarget(std::shared_ptr<platform::MemoryRegistry> registry,
                            std::shared_ptr<platform::FileSystem> fileSystem = nullptr)
        : platform::MemoryTarget(std::move(registry), std::move(fileSystem))
    {
    }
    bool save(std::string *error) override
    {
        ++saves;
        if (refuse) {
            if (error)
                *error = "the registry is in use; close its programs and try again";
            return false;
        }
        if (error)
            error->clear();
        return true;
    }
    std::atomic<int> saves{0};
    std::atomic<bool> refuse{false};
};

// Keeps every line logged through info() and error().
class CaptureLog : public CH::Log::Writer
{
public:
    CaptureLog() : CH::Log::Writer(CH::Log::Debug) {}
    void write(int level, const QString &message) override
    {
        QMutexLocker lock(&m_mutex);
        m_lines << (level == CH::Log::Error ? QStringLiteral("E ") : QStringLiteral("I "))
                        + message;
    }
    QStringList takeLines()
    {
        QMutexLocker lock(&m_mutex);
        QStringList lines = m_lines;
        m_lines.clear();
        return lines;
    }

private:
    QMutex m_mutex;
    QStringList m_lines;
};

} // namespace RepairTest
