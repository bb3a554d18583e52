// The backup export checked against Wine's own registry editor: a key
// exported by RKey and imported with "regedit /S" into a real prefix comes
// back with the same values, byte for byte. (Wine's regedit pads a string
// of an odd byte count; the export keeps its bytes, which our own restore
// reads back exactly: see the round trip in test_rkey.)
#include "engine/rkey.h"

#include "platform/strings.h"
#include "platform/wine/wine_prefix.h"
#include "support/testsupport.h"
#include "support/wineprefix.h"

#include <QFile>
#include <QTest>
#include <QTextStream>

class TestRKeyWine : public QObject
{
    Q_OBJECT

private slots:
    void exportImportsThroughRegedit();
};

// moc stops at the raw string below: the class comes first.
namespace {

const char kFixture[] = R"x(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\PeakPaceExport]
@="default \\ \"quoted\""
"back\\slash \"name\""="C:\\Program Files\\\"x\""
"(default)"="a value literally named (default)"
"empty"=""
"unterminated"=hex(1):41,00,42,00
"afternul"=hex(1):41,00,00,00,42,00,00,00
"expand"=hex(2):25,00,53,00,79,00,73,00,74,00,65,00,6d,00,52,00,6f,00,6f,00,74,00,25,00,e9,00,00,00
"bin"=hex:00,ff,10,80
"nobin"=hex:
"dw"=dword:80000001
"be"=hex(5):01,02,03,04
"shortdw"=hex(4):01,02
"qw"=hex(b):ff,ee,dd,cc,bb,aa,99,88
"multi"=hex(7):61,00,00,00,e9,00,00,00,00,00
"none"=hex(0):05,06
"reslist"=hex(8):01
[HKEY_LOCAL_MACHINE\SOFTWARE\PeakPaceExport\Sub\Deeper]
"lines"=hex(1):41,00,0d,00,0a,00,42,00,00,00
)x";

QString exportText(const QString &path)
{
    QString text;
    QTextStream stream(&text);
    Tidy::RKey(path).exportKey(stream);
    stream.flush();
    return text;
}

} // namespace

void TestRKeyWine::exportImportsThroughRegedit()
{
    TestSupport::WinePrefixCopy prefix;
    QVERIFY2(prefix.isValid(), qPrintable(prefix.error()));

    PP_LOAD_REGISTRY(QString::fromUtf8(kFixture));
    auto *original = TestSupport::memoryRegistry();
    const QString body = exportText(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\PeakPaceExport"));
    QVERIFY(!body.isEmpty());
    const QString file = prefix.scratchDir() + QLatin1String("/backup.reg");
    QVERIFY(TestSupport::writeUtf16File(file, QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n")
                                         + body));

    QString output;
    QVERIFY2(prefix.runWine({QStringLiteral("regedit"), QStringLiteral("/S"),
                             TestSupport::WinePrefixCopy::windowsPath(file)},
                            &output),
             qPrintable(prefix.error()));

    std::string error;
    const auto wine = platform::WinePrefix::open(prefix.dir().toStdString(), error);
    QVERIFY2(wine, error.c_str());
    platform::Registry &restored = *wine->registry();

    int compared = 0;
    for (const char16_t *keyPath : {u"SOFTWARE\\PeakPaceExport", u"SOFTWARE\\PeakPaceExport\\Sub",
                                    u"SOFTWARE\\PeakPaceExport\\Sub\\Deeper"}) {
        platform::ScopedKey a(*original), b(restored);
        QCOMPARE(original->openKey(platform::HKeyLocalMachine, keyPath, platform::KeyRead, a.out()),
                 0);
        QVERIFY2(restored.openKey(platform::HKeyLocalMachine, keyPath, platform::KeyRead, b.out())
                         == 0,
                 platform::toUtf8(keyPath).c_str());
        for (std::uint32_t i = 0;; ++i) {
            std::u16string name;
            std::uint32_t type = 0;
            std::vector<std::uint8_t> data;
            if (original->enumValue(a.get(), i, name, &type, &data) != 0)
                break;
            const std::string label = platform::toUtf8(name);
            std::uint32_t type2 = 0;
            std::vector<std::uint8_t> data2;
            QVERIFY2(restored.queryValue(b.get(), name, &type2, &data2) == 0, label.c_str());
            QCOMPARE(type2, type);
            // regedit stores a quoted string with its terminator.
            if (label == "unterminated")
                data.insert(data.end(), {0, 0});
            QVERIFY2(data2 == data, label.c_str());
            ++compared;
        }
    }
    QCOMPARE(compared, 17);
}

QTEST_GUILESS_MAIN(TestRKeyWine)
#include "test_rkey_wine.moc"
