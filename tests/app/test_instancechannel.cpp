/*
 * Checks the pieces of the single-instance channel without starting the program: the fixed-size
 * block a command line travels in, the socket name per product and prefix, the "/noUI" switch, and
 * forwarding when no instance is listening or none replies. commandBlock packs a list of arguments
 * into a block of kCommandBlockSize bytes, and parseCommandBlock turns a block back into
 * arguments. The round trips show that arguments are joined by ';' without quoting, that text is
 * cut so a zero character still fits at the end, and that characters take two bytes each.
 */
#include "app/application.h"
#include "app/instancechannel.h"

#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

using CH::kCommandBlockSize;

class TestInstanceChannel : public QObject
{
    Q_OBJECT

private slots:
    void blockRoundTrip_data();
    void blockRoundTrip();
    void blockWithoutTerminator();
    void serverName();
    void showWindowAtStart_data();
    void showWindowAtStart();
    void forwardToSilentOrMissingInstance();
};

void TestInstanceChannel::blockRoundTrip_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("received");

    const QString path = QStringLiteral("/opt/PeakPace PC/PeakPacePC");
    QTest::newRow("path only") << QStringList{path} << QStringList{path};
    QTest::newRow("switches") << QStringList{path, QStringLiteral("/setLanguage")}
                              << QStringList{path, QStringLiteral("/setLanguage")};
    // Empty arguments survive, because a split on ';' keeps empty parts.
    QTest::newRow("empty parts kept")
        << QStringList{path, QString(), QStringLiteral("x")} << QStringList{path, QString(), QStringLiteral("x")};
    // ";" inside an argument splits it: the block has no quoting.
    QTest::newRow("semicolon") << QStringList{QStringLiteral("a;b")}
                               << QStringList{QStringLiteral("a"), QStringLiteral("b")};
    // No arguments and one empty argument give the same block.
    QTest::newRow("no arguments") << QStringList() << QStringList{QString()};
    QTest::newRow("non-ASCII") << QStringList{QStringLiteral("Grüße \U0001F30D")}
                               << QStringList{QStringLiteral("Grüße \U0001F30D")};
    // At most 32,767 characters fit before the terminating zero.
    const QString longText(40000, QLatin1Char('x'));
    // A 40,000-character argument comes back as its first 32,767 characters.
    QTest::newRow("cut to fit") << QStringList{longText} << QStringList{longText.left(32767)};
    QTest::newRow("exactly fits") << QStringList{longText.left(32767)} << QStringList{longText.left(32767)};
}

void TestInstanceChannel::blockRoundTrip()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, received);
    // Every block has the same size whatever its content, and its last two bytes are zero even
    // when the text fills it.
    const QByteArray block = CH::commandBlock(arguments);
    QCOMPARE(block.size(), kCommandBlockSize);
    QCOMPARE(block.right(2), QByteArray(2, '\0'));
    QCOMPARE(CH::parseCommandBlock(block), received);
}

void TestInstanceChannel::blockWithoutTerminator()
{
    // A block from an unknown sender: no zero character anywhere, or cut short.
    QByteArray block(kCommandBlockSize, 'a');
    // The block is read two bytes per character. With no zero character in it, all
    // kCommandBlockSize / 2 characters form a single argument.
    QCOMPARE(CH::parseCommandBlock(block).value(0).size(), kCommandBlockSize / 2);
    // The first two bytes form the character 'a' and end the text. The odd last byte is not a
    // whole character.
    QCOMPARE(CH::parseCommandBlock(QByteArray("a\0b", 3)), QStringList{QStringLiteral("a")});
    // An empty block gives one empty argument, as an empty command line does.
    QCOMPARE(CH::parseCommandBlock(QByteArray()), QStringList{QString()});
}

void TestInstanceChannel::serverName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("one")));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("two")));
    // "link" is a symbolic link to "one", so it names the same prefix by another path.
    QVERIFY(QFile::link(dir.filePath(QStringLiteral("one")), dir.filePath(QStringLiteral("link"))));

    const QString product = QStringLiteral("PeakPace PC");
    const QString one = CH::instanceServerName(product, dir.filePath(QStringLiteral("one")));
    // The same prefix through a link or an untidy path is the same instance.
    QCOMPARE(CH::instanceServerName(product, dir.filePath(QStringLiteral("link"))), one);
    // The ".." and the trailing slash are resolved away.
    QCOMPARE(CH::instanceServerName(product, dir.path() + QLatin1String("/two/../one/")), one);
    QVERIFY(CH::instanceServerName(product, dir.filePath(QStringLiteral("two"))) != one);
    QVERIFY(CH::instanceServerName(QStringLiteral("Other"), dir.filePath(QStringLiteral("one"))) != one);

    const QString fileName = QFileInfo(one).fileName();
    // The space in the product name turns into '_', and a '-' separates the name from what
    // follows.
    QVERIFY2(fileName.startsWith(QLatin1String("PeakPace_PC-")), qPrintable(fileName));
    // The '/' of the product name does not reach the name, so it cannot add a folder level to the
    // socket path.
    QVERIFY(!CH::instanceServerName(QStringLiteral("a/b"), dir.path()).contains(QLatin1String("a/b")));
    // Socket paths are limited to 107 bytes.
    QVERIFY(fileName.size() < 70);
}

void TestInstanceChannel::showWindowAtStart_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("shown");
    const QString path = QStringLiteral("PeakPacePC");
    QTest::newRow("plain") << QStringList{path} << true;
    // Only the exact switch with its leading '/' hides the window, in any case. "/noUIx" and a
    // bare "noUI" leave it shown.
    QTest::newRow("/noUI") << QStringList{path, QStringLiteral("/noUI")} << false;
    QTest::newRow("/NOUI") << QStringList{path, QStringLiteral("/NOUI")} << false;
    QTest::newRow("/noUIx") << QStringList{path, QStringLiteral("/noUIx")} << true;
    QTest::newRow("noUI") << QStringList{path, QStringLiteral("noUI")} << true;
}

void TestInstanceChannel::showWindowAtStart()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, shown);
    QCOMPARE(CH::showWindowAtStart(arguments), shown);
}

void TestInstanceChannel::forwardToSilentOrMissingInstance()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString name = dir.filePath(QStringLiteral("socket"));
    // Nothing listens at this path, so the call reports NoInstance.
    QCOMPARE(CH::forwardCommandLine(name, {QStringLiteral("x")}, true, 2000),
             CH::ForwardResult::NoInstance);

    // A listener that takes the block but never answers.
    QLocalServer silent;
    QVERIFY(silent.listen(name));
    QCOMPARE(CH::forwardCommandLine(name, {QStringLiteral("x")}, true, 300),
             CH::ForwardResult::NoAnswer);
}

QTEST_MAIN(TestInstanceChannel)
#include "test_instancechannel.moc"
