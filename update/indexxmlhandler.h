// The update index ("index.xml"): the server-relative path and MD5 checksum
// of every file of one update, under a root element "files".
#pragma once

#include <QMap>
#include <QString>
#include <QtCore5Compat/QXmlDefaultHandler>

namespace Tidy {
namespace Update {

class IndexXmlHandler : public QXmlDefaultHandler
{
public:
    // Every (path, checksum) pair goes into files.
    explicit IndexXmlHandler(QMap<QString, QString> &files);

    bool startElement(const QString &namespaceURI, const QString &localName,
                      const QString &qName, const QXmlAttributes &attributes) override;
    bool endElement(const QString &namespaceURI, const QString &localName,
                    const QString &qName) override;
    bool characters(const QString &text) override;
    QString errorString() const override;

private:
    QMap<QString, QString> &m_files;
    bool m_started = false;
    QString m_text;
    QString m_path;
    QString m_error;
};

// Parses index XML into files (cleared first). On failure error, when
// given, gets the reason.
bool parseIndex(const QByteArray &xml, QMap<QString, QString> &files, QString *error = nullptr);

// Whether an index path stays inside the folder it is installed into: not
// empty, relative, no "." or ".." component, no empty component, no
// backslash or colon.
bool isSafeIndexPath(const QString &path);

} // namespace Update
} // namespace Tidy
