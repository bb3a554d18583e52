// The backup list of the Reverse Repair page: date, number of errors, the
// words "Errors Repaired" and the user, one row per backup.
#pragma once

#include "repair/restore.h"

#include <QBrush>
#include <QStyledItemDelegate>
#include <QTableWidget>

class ReverseRepairItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ReverseRepairItemDelegate(QObject *parent = nullptr);

    void setSelectionBrush(const QBrush &brush) { selectionBrush = brush; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    QBrush selectionBrush;
};

class ReverseRepairTableWidget : public QTableWidget
{
    Q_OBJECT

public:
    // Column 0 holds the ".reg" path (native separators) under this role.
    static constexpr int PathRole = Qt::UserRole + 1;

    explicit ReverseRepairTableWidget(QWidget *parent = nullptr);

    // Starts a refresh on the thread pool; ignored while one runs.
    bool refresh();
    bool isRefreshing() const { return list.isRefreshing(); }
    // Rebuilds the rows from entries (GUI thread).
    void setEntries(const QList<Tidy::BackupEntry> &entries);
    // Takes the selection brush from the theme.
    void setTheme();

    QString regPath(int row) const;
    int count(int row) const;

signals:
    void refreshed();

private:
    Tidy::BackupList list;
    ReverseRepairItemDelegate *delegate;
};
