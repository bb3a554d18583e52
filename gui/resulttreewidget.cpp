/*
 * Shows scan results as a two-column tree and paints it with its own delegate. fill builds one
 * top-level category item per problem type key, with a child item per problem that carries its
 * RProblem under ProblemRole. It records each category in m_categories by type. retranslate and
 * removeProblem find rows only through that hash, so clear must empty it together with the tree.
 * The delegate asks isIgnoreCell whether a cell is column 1 of a child row, and if so draws it
 * centred, underlined and blue.
 */
#include "gui/resulttreewidget.h"

#include "app/theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QHeaderView>
#include <QPainter>

namespace {

// Starting width in pixels of column 0, which holds type names and paths.
constexpr int ProblemColumnWidth = 600;

} // namespace

ResultItemDelegate::ResultItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
    , m_selectionBrush(CH::GUI::Theme::instance()->pixmap(QStringLiteral("selection")))
{
}

void ResultItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                               const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    painter->save();
    if (opt.state & QStyle::State_Selected) {
        // Falls back to the palette highlight when the theme gave no usable "selection" image,
        // meaning a brush with no style or a null texture.
        if (m_selectionBrush.style() == Qt::NoBrush || m_selectionBrush.texture().isNull())
            painter->fillRect(opt.rect, opt.palette.highlight());
        else
            painter->fillRect(opt.rect, m_selectionBrush);
    }
    // Decided once here, both for the look (underlined, blue, centred) and for leaving out the
    // left inset.
    const bool ignoreCell = ResultTreeWidget::isIgnoreCell(index);
    QFont font = opt.font;
    QColor color = opt.palette.color(QPalette::Text);
    QRect textRect = opt.rect;
    Qt::Alignment alignment = Qt::AlignVCenter;
    if (ignoreCell) {
        font.setUnderline(true);
        color = Qt::blue;
        alignment |= Qt::AlignHCenter;
    } else {
        // Ordinary cells get a left inset: 10 pixels in column 1 (category counts) and 5
        // elsewhere. For example, a 600-pixel column 0 cell leaves 595 pixels for the elided text.
        textRect.adjust(index.column() == 1 ? 10 : 5, 0, 0, 0);
        alignment |= Qt::AlignLeft;
    }
    painter->setFont(font);
    painter->setPen(color);
    // Elision uses the adjusted font's metrics and the inset rectangle's width, so the drawn text
    // ends with an ellipsis inside the cell.
    const QString text = QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                       Qt::ElideRight, textRect.width());
    painter->drawText(textRect, int(alignment), text);
    painter->restore();
}

ResultTreeWidget::ResultTreeWidget(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderHidden(true);
    setColumnWidth(0, ProblemColumnWidth);
    setUniformRowHeights(true);
    // Paths are elided in their cells; the full path is in the tool tip.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setTextElideMode(Qt::ElideRight);
    setItemDelegate(new ResultItemDelegate(this));
    setMouseTracking(true);
    // A transparent base and no viewport fill let the page background show through the rows.
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::transparent);
    setPalette(pal);
    viewport()->setAutoFillBackground(false);
    setFrameShape(QFrame::NoFrame);
}

void ResultTreeWidget::clear()
{
    // The hash points at items the tree owns, so it is emptied together with QTreeWidget::clear
    // deleting them; no stale pointer is kept.
    m_categories.clear();
    QTreeWidget::clear();
}

void ResultTreeWidget::fill(const QMultiMap<int, Tidy::RProblem> &list)
{
    // Painting is off while the whole tree is rebuilt and turned back on at the end.
    setUpdatesEnabled(false);
    clear();
    const QString errorsFound = QCoreApplication::translate("Common", "Errors found");
    const QString moveToIgnore = QCoreApplication::translate("Common", "Move to Ignore List");
    const QString ignore = QCoreApplication::translate("Common", "Ignore");
    QList<QTreeWidgetItem *> topLevel;
    // The multimap keeps equal keys together in ascending order. The outer loop opens one category
    // per distinct type, and the inner loop advances the shared iterator past every problem of
    // that type. For example, keys 2, 2, 5 give two categories with 2 and 1 children.
    for (auto it = list.constBegin(); it != list.constEnd();) {
        const int type = it.key();
        auto *category = new QTreeWidgetItem;
        category->setText(0, Tidy::problemTypeName(Tidy::ProblemType(type)));
        // The count is also stored under CountRole, so retranslate can rebuild the "N Errors
        // found" text without the list.
        category->setData(1, CountRole, int(list.count(type)));
        category->setText(1, QStringLiteral("%1 %2").arg(list.count(type)).arg(errorsFound));
        category->setToolTip(1, moveToIgnore);
        QList<QTreeWidgetItem *> children;
        for (; it != list.constEnd() && it.key() == type; ++it) {
            auto *child = new QTreeWidgetItem;
            child->setText(0, it.value().path());
            child->setToolTip(0, it.value().path());
            child->setText(1, ignore);
            // Why the entry was flagged, where the user decides on it.
            child->setToolTip(1, it.value().reason());
            // Stored on column 0; problemAt reads it from any column of the row through
            // siblingAtColumn.
            child->setData(0, ProblemRole, QVariant::fromValue(it.value()));
            children.append(child);
        }
        category->addChildren(children);
        m_categories.insert(type, category);
        topLevel.append(category);
    }
    // All categories are added in one call once they are fully built.
    addTopLevelItems(topLevel);
    expandAll();
    setUpdatesEnabled(true);
}

void ResultTreeWidget::retranslate()
{
    const QString errorsFound = QCoreApplication::translate("Common", "Errors found");
    const QString moveToIgnore = QCoreApplication::translate("Common", "Move to Ignore List");
    const QString ignore = QCoreApplication::translate("Common", "Ignore");
    for (auto it = m_categories.constBegin(); it != m_categories.constEnd(); ++it) {
        QTreeWidgetItem *category = it.value();
        // Each text that fill translated is set again. The count comes from CountRole and the
        // reason from the stored problem, so nothing here needs the original list.
        category->setText(0, Tidy::problemTypeName(Tidy::ProblemType(it.key())));
        category->setText(1, QStringLiteral("%1 %2")
                                     .arg(category->data(1, CountRole).toInt())
                                     .arg(errorsFound));
        category->setToolTip(1, moveToIgnore);
        for (int i = 0; i < category->childCount(); ++i) {
            QTreeWidgetItem *child = category->child(i);
            child->setText(1, ignore);
            child->setToolTip(
                1, child->data(0, ProblemRole).value<Tidy::RProblem>().reason());
        }
    }
}

void ResultTreeWidget::removeProblem(const Tidy::RProblem &problem, int row)
{
    // The row is counted among the children of the problem's type. An unknown type, or a row out
    // of range, makes the call do nothing.
    QTreeWidgetItem *category = m_categories.value(int(problem.type()));
    if (!category || row < 0 || row >= category->childCount())
        return;
    // takeChild detaches the item and delete frees it. The category stays even when its last child
    // goes, and its stored count is left unchanged.
    delete category->takeChild(row);
}

Tidy::RProblem ResultTreeWidget::problemAt(const QModelIndex &index)
{
    // A category row has no ProblemRole data, so this yields a default-constructed RProblem.
    return index.siblingAtColumn(0).data(ProblemRole).value<Tidy::RProblem>();
}

bool ResultTreeWidget::isIgnoreCell(const QModelIndex &index)
{
    // Column 1 of a problem row (problem rows lie below a category row).
    return index.column() == 1 && index.parent().isValid();
}
