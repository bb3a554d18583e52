/*
 * Shows the backups listed by a Tidy::BackupList as a four-column table painted with its own
 * delegate. refresh asks the list to reload; when the list emits refreshed, setEntries rebuilds
 * every row, sizes the columns and re-emits refreshed for the page. Column 0 carries the backup
 * path under PathRole, which regPath reads back by row. setTheme swaps the delegate's selection
 * brush from the theme.
 */
#include "gui/reverserepairtablewidget.h"

#include "app/theme.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QLocale>
#include <QPainter>

ReverseRepairItemDelegate::ReverseRepairItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ReverseRepairItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                      const QModelIndex &index) const
{
    painter->save();
    const bool selected = option.state & QStyle::State_Selected;
    if (selected)
        painter->fillRect(option.rect, selectionBrush.style() != Qt::NoBrush
                                           ? selectionBrush
                                           : option.palette.brush(QPalette::Highlight));
    // A 4-pixel inset on both sides, and elision uses that narrower width. For example, a 40-pixel
    // count cell leaves 32 pixels of text.
    const QRect textRect = option.rect.adjusted(4, 0, -4, 0);
    const QString text = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                       textRect.width());
    // Counts in column 1 are centred; the other columns start at the left.
    const Qt::Alignment align =
        (index.column() == 1 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
    painter->setFont(option.font);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(textRect, int(align), text);
    painter->restore();
}

ReverseRepairTableWidget::ReverseRepairTableWidget(QWidget *parent)
    : QTableWidget(parent)
    , delegate(new ReverseRepairItemDelegate(this))
{
    QPalette pal = palette();
    // The transparent base lets the page background show behind the table.
    pal.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::transparent, Qt::SolidPattern));
    setPalette(pal);
    setItemDelegate(delegate);
    setColumnCount(4);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Rows are a fixed 20 pixels high and cannot be resized.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    // The list reports its entries through a signal, so the rows are rebuilt in setEntries rather
    // than in refresh.
    connect(&list, &Tidy::BackupList::refreshed, this, &ReverseRepairTableWidget::setEntries);
    setTheme();
}

void ReverseRepairTableWidget::setTheme()
{
    const QPixmap selection = CH::GUI::Theme::instance()->pixmap(QStringLiteral("selection"));
    delegate->setSelectionBrush(selection.isNull() ? QBrush() : QBrush(selection));
    viewport()->update();
}

bool ReverseRepairTableWidget::refresh()
{
    return list.refresh();
}

void ReverseRepairTableWidget::setEntries(const QList<Tidy::BackupEntry> &entries)
{
    // clearContents deletes the items and setRowCount(0) drops the rows, so each rebuild starts
    // from an empty table.
    clearContents();
    setRowCount(0);
    const QLocale locale = QLocale::system();
    const QString repaired = QCoreApplication::translate("Common", "Errors Repaired");
    for (const Tidy::BackupEntry &entry : entries) {
        const int row = rowCount();
        insertRow(row);
        // An invalid date leaves the cell text empty; the path role and tool tip are still set.
        auto *date = new QTableWidgetItem(
            entry.dateTime.isValid() ? locale.toString(entry.dateTime, QLocale::LongFormat)
                                     : QString());
        date->setData(PathRole, entry.regPath);
        date->setToolTip(entry.regPath);
        setItem(row, 0, date);
        setItem(row, 1, new QTableWidgetItem(QString::number(entry.count)));
        setItem(row, 2, new QTableWidgetItem(repaired));
        setItem(row, 3, new QTableWidgetItem(entry.user));
    }
    // The third column is widened to its words where the font needs more
    // than 100 pixels for them (German, larger fonts).
    const int widths[] = {385, 40, qMax(100, fontMetrics().horizontalAdvance(repaired) + 12),
                          200};
    // Widths are applied after the rows exist. For example, if "Errors Repaired" measures 95
    // pixels, column 2 gets max(100, 95 + 12) = 107.
    for (int column = 0; column < 4; ++column)
        setColumnWidth(column, widths[column]);
    // Emitted last, so listeners see the finished table.
    emit refreshed();
}

QString ReverseRepairTableWidget::regPath(int row) const
{
    const QTableWidgetItem *cell = item(row, 0);
    // A missing cell, such as a row outside the table, gives an empty path.
    return cell ? cell->data(PathRole).toString() : QString();
}

int ReverseRepairTableWidget::count(int row) const
{
    const QTableWidgetItem *cell = item(row, 1);
    // Parses the displayed number; a missing cell or non-numeric text yields 0.
    return cell ? cell->text().toInt() : 0;
}
