/*
 * Reads and writes the update configuration. parseSettings runs CfgXmlHandler over the XML into a
 * fresh Settings and copies it out only after a successful parse and finish(). settingsXml writes
 * the same elements back, recovering id, name, version and bin from the path segments.
 * loadSettings prefers the plain configuration file and stores its bytes encrypted as updatedata,
 * falling back to loadStoredSettings. saveSettings encrypts settingsXml output into updatedata,
 * and protectData and unprotectData adapt QByteArray to the platform byte-vector functions.
 */
#include "update/updatesettings.h"

#include "app/branding.h"
#include "app/log.h"

#include "platform/dataprotection.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QXmlStreamWriter>
#include <QtCore5Compat/QXmlInputSource>
#include <QtCore5Compat/QXmlSimpleReader>

#include <vector>

namespace Tidy {
namespace Update {

namespace {

// Used by the handler for a wrong root element or missing urls, and by parseSettings when the
// parser gives no reason.
const QString kNotConfiguration = QStringLiteral("The file is not an update configuration file.");
const char kDefaultUrl[] = "http://update.peakpace-pc.example/updates";

using Transform = bool (*)(const std::vector<std::uint8_t> &, std::vector<std::uint8_t> &,
                           std::string &);

// Copies the bytes into a vector and runs function on them. On failure data stays unchanged and
// function's message is dropped; on success data becomes the output bytes.
bool transform(QByteArray &data, Transform function)
{
    const std::vector<std::uint8_t> in(data.cbegin(), data.cend());
    std::vector<std::uint8_t> out;
    std::string message;
    if (!function(in, out, message))
        return false;
    data = QByteArray(reinterpret_cast<const char *>(out.data()), qsizetype(out.size()));
    return true;
}

// Writes data to path through a temporary file, creating the folder.
bool writeFileAtomically(const QString &path, const QByteArray &data)
{
    // QSaveFile discards its temporary file when it is destroyed uncommitted, so each early false
    // leaves path as it was.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(data) != data.size())
        return false;
    return file.commit();
}

// For "/ch/tidy/v1/bin/", index 0 is empty because of the leading slash; 1 gives "ch", 2 "tidy", 3
// "v1" and 4 "bin".
QString pathSegment(const QString &path, int index)
{
    return path.section(QLatin1Char('/'), index, index);
}

} // namespace

// Every field is compared, including the password. Settings::operator== relies on this to compare
// contents rather than shared pointers.
bool SettingsData::operator==(const SettingsData &other) const
{
    return urls == other.urls && binPath == other.binPath && resPath == other.resPath
        && proxyType == other.proxyType && proxyHost == other.proxyHost
        && proxyPort == other.proxyPort && proxyUser == other.proxyUser
        && proxyPassword == other.proxyPassword && proxyEnabled == other.proxyEnabled;
}

// Each Settings starts with its own default data. Copies share it until a write through the
// non-const operator-> detaches.
Settings::Settings()
    : d(new SettingsData)
{
}

// --- CfgXmlHandler -------------------------------------------------------------

CfgXmlHandler::CfgXmlHandler(Settings &settings)
    : m_settings(settings)
{
}

// Only the first element is checked: it must be "product" with a non-empty name, and returning
// false stops the parse with m_error set. The proxy is enabled only by exactly "true". Clearing
// m_text here drops any text that came before a child element.
bool CfgXmlHandler::startElement(const QString &, const QString &, const QString &qName,
                                 const QXmlAttributes &attributes)
{
    if (!m_started) {
        m_started = true;
        m_name = attributes.value(QStringLiteral("name"));
        if (qName != QLatin1String("product") || m_name.isEmpty()) {
            m_error = kNotConfiguration;
            return false;
        }
    }
    if (qName == QLatin1String("proxy"))
        m_settings->proxyEnabled = attributes.value(QStringLiteral("enabled")) == QLatin1String("true");
    m_text.clear();
    return true;
}

bool CfgXmlHandler::endElement(const QString &, const QString &, const QString &qName)
{
    // Text is trimmed, so " socks5\n" gives "socks5". Elements are matched by name regardless of
    // nesting, and a later element of the same name overwrites an earlier one.
    const QString text = m_text.trimmed();
    m_text.clear();
    if (qName == QLatin1String("id")) {
        m_id = text;
    } else if (qName == QLatin1String("version")) {
        m_version = text;
    } else if (qName == QLatin1String("urls")) {
        // Items are split at commas without trimming, so "a, b" gives "a" and " b".
        m_settings->urls = text.split(QLatin1Char(','));
    } else if (qName == QLatin1String("bin")) {
        m_bin = text;
    } else if (qName == QLatin1String("res")) {
        m_res = text;
    } else if (qName == QLatin1String("type")) {
        // Any other text, empty included, gives 0; settingsXml writes 0 as empty text.
        m_settings->proxyType = text == QLatin1String("socks5") ? 1
            : text == QLatin1String("http")                     ? 2
                                                                : 0;
    } else if (qName == QLatin1String("host")) {
        m_settings->proxyHost = text;
    } else if (qName == QLatin1String("port")) {
        // toUShort gives 0 for invalid or out-of-range text, so "70000" reads the same as no port.
        m_settings->proxyPort = text.toUShort();
    } else if (qName == QLatin1String("user")) {
        m_settings->proxyUser = text;
    } else if (qName == QLatin1String("password")) {
        m_settings->proxyPassword = text;
    }
    return true;
}

bool CfgXmlHandler::characters(const QString &text)
{
    // The parser may deliver one element's text in several pieces, so they are accumulated until
    // endElement.
    m_text += text;
    return true;
}

bool CfgXmlHandler::endDocument()
{
    // Runs after the whole document. It fails only when no urls element set the list.
    if (m_settings->urls.isEmpty()) {
        m_error = kNotConfiguration;
        return false;
    }
    return true;
}

QString CfgXmlHandler::errorString() const
{
    return m_error;
}

// Missing parts leave empty segments; a configuration without id gives "//tidy/v1/bin/".
void CfgXmlHandler::finish()
{
    const QString base = QLatin1Char('/') + m_id + QLatin1Char('/') + m_name + QLatin1Char('/')
        + m_version + QLatin1Char('/');
    m_settings->binPath = base + m_bin + QLatin1Char('/');
    m_settings->resPath = base + m_res + QLatin1Char('/');
}

// --- reading and writing -------------------------------------------------------

bool parseSettings(const QByteArray &xml, Settings &settings, QString *error)
{
    // Parsing into a separate object leaves the caller's settings unchanged on failure.
    Settings parsed;
    CfgXmlHandler handler(parsed);
    QXmlInputSource source;
    source.setData(xml);
    QXmlSimpleReader reader;
    reader.setContentHandler(&handler);
    reader.setErrorHandler(&handler);
    if (!reader.parse(&source, false)) {
        if (error) {
            *error = handler.errorString();
            // XML syntax errors come from the reader rather than the handler, so m_error stays
            // empty and the generic message is used.
            if (error->isEmpty())
                *error = kNotConfiguration;
        }
        return false;
    }
    handler.finish();
    settings = parsed;
    return true;
}

QByteArray settingsXml(const Settings &settings)
{
    QByteArray xml;
    QBuffer buffer(&xml);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    writer.setAutoFormatting(true);
    writer.writeStartDocument();
    writer.writeStartElement(QStringLiteral("product"));
    // name, id, version and bin come from binPath segments 2, 1, 3 and 4, and res from resPath
    // segment 4. This mirrors what finish builds, so reparsing the output gives the same paths.
    writer.writeAttribute(QStringLiteral("name"), pathSegment(settings->binPath, 2));
    writer.writeTextElement(QStringLiteral("id"), pathSegment(settings->binPath, 1));
    writer.writeTextElement(QStringLiteral("version"), pathSegment(settings->binPath, 3));
    writer.writeTextElement(QStringLiteral("urls"), settings->urls.join(QLatin1Char(',')));
    writer.writeTextElement(QStringLiteral("bin"), pathSegment(settings->binPath, 4));
    writer.writeTextElement(QStringLiteral("res"), pathSegment(settings->resPath, 4));
    writer.writeStartElement(QStringLiteral("proxy"));
    writer.writeAttribute(QStringLiteral("enabled"),
                          settings->proxyEnabled ? QStringLiteral("true") : QStringLiteral("false"));
    writer.writeTextElement(QStringLiteral("type"), settings->proxyType == 1 ? QStringLiteral("socks5")
                                                    : settings->proxyType == 2
                                                        ? QStringLiteral("http")
                                                        : QString());
    writer.writeTextElement(QStringLiteral("host"), settings->proxyHost);
    // Port 0 is written as empty text, which toUShort reads back as 0.
    writer.writeTextElement(QStringLiteral("port"), settings->proxyPort == 0
                                                        ? QString()
                                                        : QString::number(settings->proxyPort));
    writer.writeTextElement(QStringLiteral("user"), settings->proxyUser);
    writer.writeTextElement(QStringLiteral("password"), settings->proxyPassword);
    writer.writeEndElement();
    writer.writeEndElement();
    writer.writeEndDocument();
    return xml;
}

// These match the defaults of the publishing Options: ch, tidy, v1, bin and res.
Settings defaultSettings()
{
    Settings settings;
    settings->urls = QStringList{QString::fromLatin1(kDefaultUrl)};
    const QString pattern = QStringLiteral("/%1/%2/%3/%4/");
    settings->binPath = pattern.arg(QLatin1String("ch"), QLatin1String("tidy"), QLatin1String("v1"),
                                    QLatin1String("bin"));
    settings->resPath = pattern.arg(QLatin1String("ch"), QLatin1String("tidy"), QLatin1String("v1"),
                                    QLatin1String("res"));
    settings->proxyEnabled = false;
    settings->proxyType = 0;
    return settings;
}

QString updateDataPath()
{
    return commonDataPath() + QDir::separator() + QLatin1String("updatedata");
}

// A missing file, a decryption failure or a parse failure all give false with settings unchanged.
bool loadStoredSettings(Settings &settings)
{
    QFile file(updateDataPath());
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray data = file.readAll();
    if (!unprotectData(data))
        return false;
    return parseSettings(data, settings);
}

bool loadSettings(const QString &cfgPath, Settings &settings)
{
    QFile file(cfgPath);
    if (!file.open(QIODevice::ReadOnly))
        return loadStoredSettings(settings);
    const QByteArray raw = file.readAll();
    file.close();

    QString message;
    if (parseSettings(raw, settings, &message)) {
        // The file is used once: its encrypted copy stands in afterwards. It
        // is only deleted once that copy is safely written.
        QByteArray encrypted = raw;
        if (!protectData(encrypted)) {
            error(QStringLiteral("Settings encryption error"));
        } else if (!writeFileAtomically(updateDataPath(), encrypted)) {
            error(QStringLiteral("Settings file open for writing error: %1")
                      .arg(QDir::toNativeSeparators(updateDataPath())));
        } else {
            QFile::remove(cfgPath);
        }
        return true;
    }
    error(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(cfgPath), message));
    // When the stored copy loads, the broken file is kept and parsed again on the next run.
    if (loadStoredSettings(settings))
        return true;
    QFile::remove(cfgPath);
    return false;
}

bool saveSettings(const Settings &settings)
{
    QByteArray data = settingsXml(settings);
    if (!protectData(data)) {
        error(QStringLiteral("Settings encryption error"));
        return false;
    }
    const QString path = updateDataPath();
    // The data goes to path + ".zzz" first, so a failed write never touches the existing
    // updatedata.
    const QString temporary = path + QLatin1String(".zzz");
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error(QStringLiteral("Settings file open for writing error: %1")
                  .arg(QDir::toNativeSeparators(temporary)));
        return false;
    }
    const bool written = file.write(data) == data.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(temporary);
        error(QStringLiteral("Settings file open for writing error: %1")
                  .arg(QDir::toNativeSeparators(temporary)));
        return false;
    }
    // QFile::rename does not overwrite an existing file, so the old one is removed first.
    QFile::remove(path);
    return QFile::rename(temporary, path);
}

bool protectData(QByteArray &data)
{
    // Passes the platform function through transform; on failure data stays unchanged.
    return transform(data, &platform::protectData);
}

bool unprotectData(QByteArray &data)
{
    return transform(data, &platform::unprotectData);
}

} // namespace Update
} // namespace Tidy
