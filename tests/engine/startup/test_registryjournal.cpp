// The journal that takes back a half-done start-up switch: values written
// or deleted, keys created, whole trees deleted, all put back as they were.
#include "engine/rkey.h"
#include "engine/startup/registryjournal.h"

#include "support/testsupport.h"

#include <QTest>

using Tidy::RKey;
using Tidy::Startup::RegistryJournal;

namespace {

// Keep holds values to change and delete. Tree holds a default value, binary and multi-string data
// and two levels of subkeys, the last of them empty, so restoring Tree shows whether every kind of
// data and empty keys come back. The user key holds only its unnamed value.
const char kFixture[] = R"(Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Journal\Keep]
"v"="old"
"d"=dword:00000001
[HKEY_LOCAL_MACHINE\SOFTWARE\Journal\Tree]
@="top"
"bin"=hex:00,01,ff
"multi"=hex(7):61,00,00,00,00,00
[HKEY_LOCAL_MACHINE\SOFTWARE\Journal\Tree\Child]
"c"="1"
[HKEY_LOCAL_MACHINE\SOFTWARE\Journal\Tree\Child\Grand]
[HKEY_CURRENT_USER\Software\Journal]
@="user default"
)";

const QString kMachine = QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Journal");
const QString kUser = QStringLiteral("HKEY_CURRENT_USER\\Software\\Journal");

// Every key and value below a root's path, sorted: "key" and
// "key|name|type|hex data".
QStringList dump(platform::RegHandle root, const QString &path)
{
    platform::Registry &registry = *TestSupport::memoryRegistry();
    QStringList lines;
    platform::ScopedKey key(registry);
    // A key that cannot be opened gives an empty list, so a deleted tree dumps as nothing.
    if (registry.openKey(root, Tidy::toU16View(path), platform::KeyRead, key.out()) != 0)
        return lines;
    lines << path;
    for (std::uint32_t i = 0;; ++i) {
        std::u16string name;
        std::uint32_t type = 0;
        std::vector<std::uint8_t> data;
        // The first non-zero result ends the walk, so indices run from 0 up to the first one that
        // is missing.
        if (registry.enumValue(key.get(), i, name, &type, &data) != 0)
            break;
        const QByteArray bytes(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
        // Data is dumped as hex of the raw bytes together with the type, so undo must restore both
        // exactly, not just a value that reads back the same.
        lines << QStringLiteral("%1|%2|%3|%4").arg(path, Tidy::fromU16(name)).arg(type).arg(
                QString::fromLatin1(bytes.toHex()));
    }
    for (std::uint32_t i = 0;; ++i) {
        std::u16string name;
        if (registry.enumKey(key.get(), i, name) != 0)
            break;
        // Subkeys recurse with their full path. The sort afterwards makes the dump independent of
        // enumeration order.
        lines << dump(root, path + QLatin1Char('\\') + Tidy::fromU16(name));
    }
    lines.sort();
    return lines;
}

QStringList dumpAll()
{
    // Both trees the tests touch, machine lines first.
    return dump(platform::HKeyLocalMachine, QStringLiteral("SOFTWARE\\Journal"))
            + dump(platform::HKeyCurrentUser, QStringLiteral("Software\\Journal"));
}

} // namespace

class TestRegistryJournal : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void undoPutsEverythingBack();
    void undoReportsWhatCannotBePutBack();
};

void TestRegistryJournal::init()
{
    // Reloads the fixture before each test, so the second test does not see the first one's
    // changes.
    PP_LOAD_REGISTRY(QString::fromUtf8(kFixture));
}

// Each kind of step, remembered just before its change, comes back.
void TestRegistryJournal::undoPutsEverythingBack()
{
    const QStringList before = dumpAll();
    RegistryJournal journal;
    RKey keep(kMachine + QStringLiteral("\\Keep"));
    QVERIFY(keep.isOpen());

    // Each remember comes just before its change, because the journal keeps what the value was at
    // that moment. "v" was the string "old" and is rewritten with type 4 and a number, so undo
    // must restore the type as well as the data. "absent" did not exist, so undo has to delete it
    // again.
    journal.rememberValue(keep.path(), QStringLiteral("v"));
    QVERIFY(keep.setValue(QStringLiteral("v"), 4, 7u));
    journal.rememberValue(keep.path(), QStringLiteral("absent"));
    QVERIFY(keep.setValue(QStringLiteral("absent"), 1, QStringLiteral("new")));
    journal.rememberValue(keep.path(), QStringLiteral("d"));
    QVERIFY(keep.deleteValue(QStringLiteral("d")));
    // defaultValueName() names the unnamed value for the journal, while setValue below writes it
    // with an empty name.
    journal.rememberValue(kUser, Tidy::defaultValueName());
    QVERIFY(RKey(kUser).setValue(QString(), 1, QStringLiteral("changed")));

    // Remembered before creation: undo must remove New together with Below, which is made after
    // the remember.
    journal.rememberNewKey(kMachine + QStringLiteral("\\New"));
    RKey created = RKey(kMachine).createSubKey(QStringLiteral("New"));
    QVERIFY(created.isOpen());
    QVERIFY(created.createSubKey(QStringLiteral("Below")).setValue(QStringLiteral("x"), 1,
                                                                  QStringLiteral("1")));
    // rememberKey comes before deleteKey so the whole of Tree, with Child and the empty Grand, can
    // be rebuilt.
    journal.rememberKey(kMachine + QStringLiteral("\\Tree"));
    QVERIFY(RKey(kMachine + QStringLiteral("\\Tree")).deleteKey());
    QVERIFY(dumpAll() != before);

    QVERIFY(journal.undo());
    QCOMPARE(dumpAll(), before);
    // Undone steps are forgotten.
    QVERIFY(keep.setValue(QStringLiteral("v"), 1, QStringLiteral("later")));
    QVERIFY(journal.undo());
    QVERIFY(dumpAll() != before);
}

// A key that may no longer be written: undo goes on with the other steps
// and says that it could not put everything back.
void TestRegistryJournal::undoReportsWhatCannotBePutBack()
{
    RegistryJournal journal;
    RKey keep(kMachine + QStringLiteral("\\Keep"));
    // Two values deleted, then Keep is denied, so putting v back must fail.
    journal.rememberValue(keep.path(), QStringLiteral("v"));
    QVERIFY(keep.deleteValue(QStringLiteral("v")));
    journal.rememberValue(kUser, Tidy::defaultValueName());
    QVERIFY(RKey(kUser).deleteValue(Tidy::defaultValueName()));
    QCOMPARE(TestSupport::memoryRegistry()->setAccessDenied(platform::HKeyLocalMachine,
                                                             u"SOFTWARE\\Journal\\Keep", true),
             0);

    // undo returns false but still goes on: v stays gone while the user default is restored.
    QVERIFY(!journal.undo());
    const QStringList after = dumpAll();
    QVERIFY(!after.join('\n').contains(QStringLiteral("Keep|v|")));
    // The expected hex is 26 bytes: "user default" is 12 UTF-16 units plus the terminating zero,
    // 13 units of 2 bytes. The empty field between the pipes is the unnamed value.
    QVERIFY(after.contains(QStringLiteral("Software\\Journal||1|")
                           + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(
                                                                    u"user default"),
                                                            26)
                                                         .toHex())));
}

QTEST_GUILESS_MAIN(TestRegistryJournal)
#include "test_registryjournal.moc"
