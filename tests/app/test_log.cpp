#include <QTest>
class TestLog : public QObject { Q_OBJECT };
QTEST_GUILESS_MAIN(TestLog)
#include "test_log.moc"
