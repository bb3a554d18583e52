// The list of problems found by a scan: one item per problem type with the
// problems of that type as children; column 1 moves a problem to the
// ignore list.
#pragma once

#include "engine/rproblem.h"

#include <QBrush>
#include <QHash>
#include <QMultiMap>
#include <QStyledItemDelegate>
#include <QTreeWidget>

// Draws the rows of the result tree: texts elided at their right end,
// selected rows over the theme image "selection", the "Ignore" cells of
// problem rows centred, underlined and blue.
class ResultItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ResultItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    QBrush m_selectionBrush;
};

class ResultTreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    // The item data role that holds a problem row's Tidy::RProblem.
    static constexpr int ProblemRole = Qt::UserRole + 2;
    // The item data role that holds a category row's count.
    static constexpr int CountRole = Qt::UserRole + 3;

    explicit ResultTreeWidget(QWidget *parent = nullptr);

    // Replaces the rows by the problems of list (by type, in list order).
    void fill(const QMultiMap<int, Tidy::RProblem> &list);
    // Removes the row of problem at row under its type's item.
    void removeProblem(const Tidy::RProblem &problem, int row);
    // The item of a problem type; null when the tree has none.
    QTreeWidgetItem *categoryItem(int type) const { return m_categories.value(type); }
    // The problem a row stands for; an empty one for a category row.
    static Tidy::RProblem problemAt(const QModelIndex &index);
    // True for column 1 of a problem row: the "Ignore" cell.
    static bool isIgnoreCell(const QModelIndex &index);

    // Sets the translated texts of the rows there are (after a language
    // change); the counts stay as they were filled.
    void retranslate();

    void clear();

private:
    QHash<int, QTreeWidgetItem *> m_categories;
};
