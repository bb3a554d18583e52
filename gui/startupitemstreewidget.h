// The start-up entries grouped into current-user and all-users entries,
// each with a check box that shows whether it is on.
#pragma once

#include "engine/startup/rstartupitem.h"

#include <QMultiMap>
#include <QStringList>
#include <QTreeWidget>

class StartupItemsTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    // Column 0 of an entry row holds its Tidy::RStartupItem under this role.
    static constexpr int ItemRole = Qt::UserRole + 3;

    explicit StartupItemsTreeWidget(QWidget *parent = nullptr);

    // Rebuilds the list from the manager's entries.
    void setItems(const QMultiMap<int, Tidy::RStartupItem> &items);
    // Switches every entry to the state of its check box. An entry whose
    // switch fails gets its box back in the entry's real state; the result
    // is one line per failed entry, "name: reason".
    QStringList applyChanges();

    QTreeWidgetItem *currentUserGroup() const { return m_currentUser; }
    QTreeWidgetItem *allUsersGroup() const { return m_allUsers; }

    // Retitles the group rows (language change).
    void setGroupTitles();

private:
    QTreeWidgetItem *m_currentUser = nullptr;
    QTreeWidgetItem *m_allUsers = nullptr;
};
