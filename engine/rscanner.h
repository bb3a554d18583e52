// Registry walkers: RScanner walks one subtree depth first and hands every
// value that passes the filters to testValue; RScanner6432 walks a second
// subtree (the same area under "Wow6432Node") after the first.
#pragma once

#include "engine/iscanner.h"
#include "engine/rkey.h"
#include "engine/walkguard.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

namespace Tidy {

// Milliseconds of a monotonic clock; the progress throttle reads it.
using ProgressClock = std::function<qint64()>;

// Time since the last progress text, measured on a replaceable clock (a
// steady clock unless setClock gives another). Invalid until started.
class ProgressTimer
{
public:
    void setClock(ProgressClock clock) { m_clock = std::move(clock); }
    bool isValid() const { return m_valid; }
    void start();
    void restart() { start(); }
    qint64 elapsed() const;

private:
    qint64 now() const;

    ProgressClock m_clock;
    qint64 m_start = 0;
    bool m_valid = false;
};

class RScanner : public IScanner
{
    Q_OBJECT

public:
    // root and relativePath name the subtree (an empty path walks the whole
    // root). keyNames (upper case): when not empty only keys of those names
    // have their values tested. valueName: when not empty only values of
    // that name (any case) are tested. ignored: keys that an entry covers
    // (the key itself or one above it, ignoreListCovers) are not tested. maxDepth: levels below the root that are walked
    // (0: only the root key's own values).
    RScanner(platform::RegHandle root, const QString &relativePath, const QStringList &keyNames,
             const QString &valueName, const QSet<QString> &ignored, QObject *parent,
             int maxDepth);
    ~RScanner() override;

    void scan() override;

    // Walks key (calls walkKey with its full path).
    virtual void scanKey(const RKey &key);
    // Tests one value; the base class only traces it.
    virtual void testValue(const QString &keyPath, const RKeyValue &value);
    // Tests the values of key and walks its subkeys down to maxDepth. The
    // walk keeps its own stack, so any depth is safe; subkeys are handled
    // inside this call (not through further walkKey calls).
    virtual void walkKey(const QString &keyPath, const RKey &key);
    // The user's ignore list, the key-name skip set and the path skip list.
    virtual bool isKeySkipped(const QString &keyPath, const RKey &key);
    // The upper-cased name contains an entry of the path skip list.
    virtual bool isValueSkipped(const QString &valueName);

    // The built-in skip lists, upper case, built once.
    static const QSet<QString> &keyNameSkipSet();
    static const QStringList &pathSkipList();
    // The upper-cased text contains an entry of the path skip list.
    static bool matchesPathSkipList(const QString &text);

    // Milliseconds between two progress texts.
    static constexpr qint64 ProgressInterval = 200;
    // The clock of the progress throttle (set before the scan starts).
    void setProgressClock(ProgressClock clock) { progressTimer.setClock(std::move(clock)); }

protected:
    // Steps of scan after the timer start: the root's own values when
    // maxDepth is 0, else each direct subkey through scanKey.
    void scanRoot(const RKey &root);

    RKey rootKey;
    QSet<QString> keyNames;
    QString valueName;
    QSet<QString> ignored;
    int maxDepth = 0;
    int depth = 0;
    // Time since the last progress text; invalid until the scan starts.
    ProgressTimer progressTimer;
    // The keys the walk is inside, so that a link back to one of them is
    // not followed.
    WalkGuard walkGuard;

private:
    void testValues(const QString &keyPath, const RKey &key);
};

class RScanner6432 : public RScanner
{
    Q_OBJECT

public:
    RScanner6432(platform::RegHandle root, const QString &relativePath,
                 const QString &wowRelativePath, const QStringList &keyNames,
                 const QString &valueName, const QSet<QString> &ignored, QObject *parent,
                 int maxDepth);
    ~RScanner6432() override;

    void scan() override;

protected:
    RKey wowKey;
};

} // namespace Tidy
