// The programs that start at logon: the Run, RunOnce and Run- keys of both
// hives and both registry views, the two start-up folders and the entries
// switched off into the MSConfig keys.
#pragma once

#include "engine/startup/rstartupitem.h"

#include <QMultiMap>
#include <QObject>

namespace Tidy {

class RStartupManager : public QObject
{
    Q_OBJECT

public:
    // Loads the entries at once.
    explicit RStartupManager(QObject *parent = nullptr);
    ~RStartupManager() override;

    // The entries by scope (0 = current user, 1 = all users). Within one
    // scope the entries come in the reverse order of loading.
    const QMultiMap<int, RStartupItem> &items() const { return m_items; }

    // Reads everything again. Order of loading:
    //  1. the current user's Run, RunOnce and Run- keys, then the same
    //     below Wow6432Node;
    //  2. the shortcuts of the user's start-up folder, by name;
    //  3. the same six keys of the machine, then the switched-off registry
    //     entries ("startupreg");
    //  4. the shortcuts of the common start-up folder;
    //  5. the switched-off shortcuts ("startupfolder").
    void load();

private:
    void loadRunKey(const QString &path, int scope, bool enabled);
    void loadFolder(int csidl, int scope);
    void loadConfigEntries(const QString &configKey, int kind);
    void add(const RStartupItem &item);

    QMultiMap<int, RStartupItem> m_items;
};

} // namespace Tidy
