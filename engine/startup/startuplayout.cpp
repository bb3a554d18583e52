#include "engine/startup/startuplayout.h"

#include "engine/filereference.h"
#include "engine/rkey.h"

#include "platform/environment.h"
#include "platform/registry.h"
#include "platform/target.h"

namespace Tidy {
namespace Startup {

QString sharedToolsKey()
{
    return QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Shared Tools");
}

QString configRegKey()
{
    return sharedToolsKey() + QLatin1String("\\MSConfig\\startupreg");
}

QString configFolderKey()
{
    return sharedToolsKey() + QLatin1String("\\MSConfig\\startupfolder");
}

QList<RunKey> runKeys(const QString &hive)
{
    QList<RunKey> keys;
    for (const QLatin1StringView software :
         {QLatin1StringView("\\Software\\Microsoft\\Windows\\CurrentVersion\\"),
          QLatin1StringView("\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\")}) {
        const QString base = hive + software;
        keys.append({base + QLatin1String("Run"), true});
        keys.append({base + QLatin1String("RunOnce"), true});
        keys.append({base + QLatin1String("Run-"), false});
    }
    return keys;
}

QString backupExtension(int scope)
{
    return scope == 1 ? commonBackupExtension() : QStringLiteral(".Startup");
}

QString cutAtNul(const QString &text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    return nul < 0 ? text : text.left(nul);
}

QString valueText(const RKeyValue &value)
{
    if (value.data.typeId() == QMetaType::QStringList) {
        const QStringList list = value.data.toStringList();
        return list.isEmpty() ? QString() : cutAtNul(list.first());
    }
    return cutAtNul(value.data.toString());
}

bool readText(const RKey &key, const QString &name, QString &text)
{
    RKeyValue value;
    value.name = name;
    if (!key.readValue(value))
        return false;
    text = valueText(value);
    return true;
}

QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('\\')) + 1);
}

QString withoutLastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('\\'));
    return slash < 0 ? QString() : path.left(slash);
}

QString backupFolder()
{
    const QString windows = specialFolder(platform::csidl::Windows);
    return windows.isEmpty() ? QString() : windows + QLatin1String("pss");
}

RKey openOrCreateKey(const QString &keyPath)
{
    RKey key(keyPath);
    if (key.isOpen())
        return key;
    const qsizetype slash = keyPath.indexOf(QLatin1Char('\\'));
    if (slash <= 0 || slash + 1 >= keyPath.size())
        return key;
    RKey root(keyPath.left(slash));
    return root.createSubKey(keyPath.mid(slash + 1));
}

bool saveRegistry(QString &error)
{
    std::string message;
    if (platform::currentTarget()->save(&message))
        return true;
    error = message.empty() ? QStringLiteral("The registry could not be saved.")
                            : QString::fromStdString(message);
    return false;
}

} // namespace Startup
} // namespace Tidy
