// The result tree's rows: problems under their category, the reason a
// problem was flagged as the tool tip of its "Ignore" cell, in the
// program's language.
#include "gui/resulttreewidget.h"

#include <QCoreApplication>
#include <QTest>
#include <QTranslator>

// One test fills a tree from three problems in two categories, then checks which cells count as
// ignore cells, their tool tips, the problem behind a cell and how retranslate changes the tips.
class TestResultTree : public QObject
{
    Q_OBJECT

private slots:
    void reasonIsTheIgnoreCellsToolTip();
};

void TestResultTree::reasonIsTheIgnoreCellsToolTip()
{
    using Tidy::RProblem;
    // The map is keyed by problem type, which is how fill takes it; two entries share the
    // UnusedRegistryEntries key, so that category gets two child rows.
    QMultiMap<int, RProblem> list;
    const QString uninstall =
        QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Gone");
    list.insert(Tidy::BrokenUninstallEntries,
                RProblem(uninstall, QStringLiteral("C:\\Gone\\uninst.exe"), Tidy::BrokenUninstallEntries,
                         RProblem::KeyProblem, Tidy::Reason::ProgramNotFound));
    list.insert(Tidy::UnusedRegistryEntries,
                RProblem(QStringLiteral("HKEY_CURRENT_USER\\Software\\Empty"), QString(),
                         Tidy::UnusedRegistryEntries, RProblem::KeyProblem, Tidy::Reason::EmptyKey));
    // This entry is built without a reason argument, for the no-reason checks further down.
    list.insert(Tidy::UnusedRegistryEntries,
                RProblem(QStringLiteral("HKEY_CURRENT_USER\\Software\\NoReason"), QString(),
                         Tidy::UnusedRegistryEntries, RProblem::KeyProblem));

    ResultTreeWidget tree;
    tree.fill(list);
    QTreeWidgetItem *category = tree.categoryItem(Tidy::BrokenUninstallEntries);
    QVERIFY(category);
    // Column 1 is an ignore cell only on a problem row, never on the category row above it.
    const QModelIndex categoryCell = tree.indexFromItem(category, 1);
    const QModelIndex ignoreCell = tree.indexFromItem(category->child(0), 1);
    QVERIFY(!ResultTreeWidget::isIgnoreCell(categoryCell));
    QVERIFY(ResultTreeWidget::isIgnoreCell(ignoreCell));
    QCOMPARE(ignoreCell.data(Qt::ToolTipRole).toString(),
             QStringLiteral("program not found: C:\\Gone\\uninst.exe"));
    QCOMPARE(ResultTreeWidget::problemAt(ignoreCell).path(), uninstall);
    QTreeWidgetItem *unused = tree.categoryItem(Tidy::UnusedRegistryEntries);
    QCOMPARE(unused->childCount(), 2);
    QTreeWidgetItem *empty = unused->child(0);
    QTreeWidgetItem *noReason = unused->child(1);
    // The test does not rely on the order of the two children: it tells them apart by how the key
    // name ends.
    if (empty->text(0).endsWith(QLatin1String("NoReason")))
        std::swap(empty, noReason);
    QCOMPARE(empty->toolTip(1), QStringLiteral("empty key"));
    // A problem without a reason has no tool tip and is still an ignore cell.
    QVERIFY(noReason->toolTip(1).isEmpty());
    QVERIFY(ResultTreeWidget::isIgnoreCell(tree.indexFromItem(noReason, 1)));

    // While the German translator is installed, retranslate rebuilds the tips from the problems'
    // reasons. The tips are still German after the translator is removed, so they keep the text
    // set at that call.
    QTranslator german;
    QVERIFY(german.load(QStringLiteral(PP_PROGRAM_RESOURCES_DIR "/ui_de_DE")));
    QCoreApplication::installTranslator(&german);
    tree.retranslate();
    QCoreApplication::removeTranslator(&german);
    QCOMPARE(category->child(0)->toolTip(1),
             QStringLiteral("Programm nicht gefunden: C:\\Gone\\uninst.exe"));
    QCOMPARE(empty->toolTip(1), QStringLiteral("Leerer Schlüssel"));
}

QTEST_MAIN(TestResultTree)
#include "test_resulttree.moc"
