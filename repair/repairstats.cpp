/*
 * Keeps the repaired total in the settings as protected decimal text and maps a number of
 * remaining errors to a PC status. Every protect and unprotect call goes through transform.
 * transform copies the bytes into a vector for the platform function and writes the result back
 * only when that function succeeds.
 */
#include "repair/repairstats.h"

#include "app/log.h"
#include "app/settings.h"

#include "platform/dataprotection.h"

#include <vector>

namespace Tidy {

namespace {

using Transform = bool (*)(const std::vector<std::uint8_t> &, std::vector<std::uint8_t> &,
                           std::string &);

bool transform(QByteArray &data, Transform function, QString *message = nullptr)
{
    const std::vector<std::uint8_t> in(data.cbegin(), data.cend());
    std::vector<std::uint8_t> out;
    std::string error;
    // On failure the platform's error text is passed on only when the caller asked for it.
    if (!function(in, out, error)) {
        if (message)
            *message = QString::fromStdString(error);
        return false;
    }
    data = QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
    return true;
}

} // namespace

bool protectData(QByteArray &data)
{
    return transform(data, &platform::protectData);
}

bool unprotectData(QByteArray &data)
{
    return transform(data, &platform::unprotectData);
}

int readRepairedTotal()
{
    QByteArray data = Settings().value(QLatin1String(SettingsKey::data), QByteArray()).toByteArray();
    // An empty setting means no total was ever stored, so 0 is returned without logging a failed
    // decryption.
    if (data.isEmpty())
        return 0;
    QString message;
    if (!transform(data, &platform::unprotectData, &message)) {
        error(QStringLiteral("Cannot read the total of repaired errors: ") + message);
        return 0;
    }
    bool ok = false;
    const int total = data.toInt(&ok);
    // Example: the text "12" gives 12, while "-3", "0" or "abc" give 0.
    return ok && total > 0 ? total : 0;
}

bool storeRepairedTotal(int total)
{
    // Example: 27 becomes the two bytes "27", which are then protected in place.
    QByteArray data = QByteArray::number(total);
    QString message;
    if (!transform(data, &platform::protectData, &message)) {
        error(QStringLiteral("Cannot store the total of repaired errors: ") + message);
        return false;
    }
    Settings().setValue(QLatin1String(SettingsKey::data), data);
    return true;
}

PcStatus pcStatusForErrors(quint64 n)
{
    // Example: 14 gives Excellent, 15 NeedsAttention, 49 NeedsAttention, 50 Critical.
    if (n < 15)
        return Excellent;
    if (n < 50)
        return NeedsAttention;
    return Critical;
}

} // namespace Tidy
