/*
 * Fills a two-column tree (name and command) with start-up entries grouped under one row per
 * scope, and writes the check box states back to the entries. setItems must run before
 * applyChanges, because the group pointers it sets are what applyChanges walks. Each entry row
 * keeps a copy of its Tidy::RStartupItem in column 0 under ItemRole.
 */
#include "gui/startupitemstreewidget.h"

#include <QCoreApplication>
#include <QScrollBar>

StartupItemsTreeWidget::StartupItemsTreeWidget(QWidget *parent)
    : QTreeWidget(parent)
{
    // Registering the type lets QVariant::fromValue and value() carry entries in row data.
    Tidy::registerStartupItemMetaType();
    QPalette pal = palette();
    pal.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::transparent, Qt::SolidPattern));
    setPalette(pal);
    verticalScrollBar()->setAttribute(Qt::WA_OpaquePaintEvent, false);
    verticalScrollBar()->setAttribute(Qt::WA_NoSystemBackground, true);
    setColumnCount(2);
    setColumnWidth(0, 300);
}

void StartupItemsTreeWidget::setGroupTitles()
{
    if (m_currentUser)
        m_currentUser->setText(0, QCoreApplication::translate("Common", "Current User Items"));
    if (m_allUsers)
        m_allUsers->setText(0, QCoreApplication::translate("Common", "All Users Items"));
}

void StartupItemsTreeWidget::setItems(const QMultiMap<int, Tidy::RStartupItem> &items)
{
    clear();
    m_currentUser = nullptr;
    m_allUsers = nullptr;
    // Group rows are made only for scopes that are present, in ascending key order, so the group
    // order follows the numeric scope values.
    for (auto it = items.keyBegin(); it != items.keyEnd(); ++it) {
        if (*it == Tidy::RStartupItem::CurrentUser && !m_currentUser)
            m_currentUser = new QTreeWidgetItem(this);
        else if (*it == Tidy::RStartupItem::AllUsers && !m_allUsers)
            m_allUsers = new QTreeWidgetItem(this);
    }
    setGroupTitles();
    for (const Tidy::RStartupItem &entry : items) {
        QTreeWidgetItem *group = entry.scope() == Tidy::RStartupItem::CurrentUser ? m_currentUser
                                 : entry.scope() == Tidy::RStartupItem::AllUsers  ? m_allUsers
                                                                                  : nullptr;
        // Entries whose scope is neither current user nor all users are left out.
        if (!group)
            continue;
        auto *row = new QTreeWidgetItem(group, {entry.name(), entry.command()});
        row->setToolTip(0, entry.name());
        row->setData(0, ItemRole, QVariant::fromValue(entry));
        row->setCheckState(0, entry.isEnabled() ? Qt::Checked : Qt::Unchecked);
    }
    expandAll();
}

QStringList StartupItemsTreeWidget::applyChanges()
{
    QStringList failures;
    // A group pointer is null when setItems found no entry of that scope, so that group is
    // skipped.
    for (QTreeWidgetItem *group : {m_currentUser, m_allUsers}) {
        if (!group)
            continue;
        for (int i = 0; i < group->childCount(); ++i) {
            QTreeWidgetItem *row = group->child(i);
            const QVariant data = row->data(0, ItemRole);
            // Rows without an entry in their data are passed over.
            if (!data.canConvert<Tidy::RStartupItem>())
                continue;
            Tidy::RStartupItem entry = data.value<Tidy::RStartupItem>();
            if (entry.setEnabled(row->checkState(0) == Qt::Checked))
                continue;
            failures.append(QStringLiteral("%1: %2").arg(entry.name(), entry.errorString()));
            row->setCheckState(0, entry.isEnabled() ? Qt::Checked : Qt::Unchecked);
        }
    }
    return failures;
}
