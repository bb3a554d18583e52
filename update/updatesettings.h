// Update settings: where updates come from (server base addresses in
// fail-over order, the server paths of resource and binary updates) and
// the proxy. They are read from the XML update configuration: once from
// "update.cfg" beside the program, then from its encrypted copy
// "updatedata" in the common data folder, which a newer configuration
// from the server replaces.
#pragma once

#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <QtCore5Compat/QXmlDefaultHandler>

namespace Tidy {
namespace Update {

class SettingsData : public QSharedData
{
public:
    // Base addresses, in fail-over order; the first also serves the
    // configuration.
    QStringList urls;
    // "/" id "/" name "/" version "/" bin "/"
    QString binPath;
    // "/" id "/" name "/" version "/" res "/"
    QString resPath;
    // 0 none, 1 SOCKS 5, 2 HTTP
    int proxyType = 0;
    QString proxyHost;
    quint16 proxyPort = 0;
    QString proxyUser;
    QString proxyPassword;
    bool proxyEnabled = false;

    bool operator==(const SettingsData &other) const;
    bool operator!=(const SettingsData &other) const { return !(*this == other); }
};

// The implicitly shared handle; it detaches before every change.
class Settings
{
public:
    Settings();

    const SettingsData *operator->() const { return d.constData(); }
    SettingsData *operator->() { return d.data(); }
    const SettingsData &data() const { return *d; }

    bool operator==(const Settings &other) const { return *d == *other.d; }
    bool operator!=(const Settings &other) const { return !(*this == other); }

private:
    QSharedDataPointer<SettingsData> d;
};

// SAX handler of the update configuration. Root element "product" with a
// non-empty "name"; element texts trimmed and stored by element name
// wherever they stand; "proxy" carries "enabled". The paths are built by
// finish() after a successful parse.
class CfgXmlHandler : public QXmlDefaultHandler
{
public:
    explicit CfgXmlHandler(Settings &settings);

    bool startElement(const QString &namespaceURI, const QString &localName,
                      const QString &qName, const QXmlAttributes &attributes) override;
    bool endElement(const QString &namespaceURI, const QString &localName,
                    const QString &qName) override;
    bool characters(const QString &text) override;
    bool endDocument() override;
    QString errorString() const override;

    // Sets binPath and resPath from id, name, version, bin and res.
    void finish();

private:
    Settings &m_settings;
    bool m_started = false;
    QString m_text;
    QString m_error;
    QString m_name;
    QString m_id;
    QString m_version;
    QString m_bin;
    QString m_res;
};

// Parses configuration XML into settings (replaced only on success). On
// failure error, when given, gets the reason.
bool parseSettings(const QByteArray &xml, Settings &settings, QString *error = nullptr);

// The configuration XML of settings, as saveSettings stores it.
QByteArray settingsXml(const Settings &settings);

// The defaults: one base address, paths "/ch/tidy/v1/bin/" and
// "/ch/tidy/v1/res/", no proxy.
Settings defaultSettings();

// commonDataPath(), a separator, "updatedata".
QString updateDataPath();

// The start of an update run: "update.cfg" at cfgPath when it opens and
// parses (then its raw bytes, encrypted, replace updatedata and the file is
// deleted), else updatedata. False when neither gives a configuration; a
// broken "update.cfg" is then deleted. settings change only on success.
bool loadSettings(const QString &cfgPath, Settings &settings);
// Reads updatedata: decrypt and parse.
bool loadStoredSettings(Settings &settings);
// Writes settings, encrypted, to updatedata (through updatedata + ".zzz").
bool saveSettings(const Settings &settings);

// Per-user encryption of data in place; false leaves data unchanged.
bool protectData(QByteArray &data);
bool unprotectData(QByteArray &data);

} // namespace Update
} // namespace Tidy
