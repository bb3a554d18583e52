/*
 * Reads an update index with the Qt 5 compatible SAX reader. parseIndex feeds the XML to an
 * IndexXmlHandler, which collects element text, remembers the latest path and stores each checksum
 * under it in the caller's map. isSafeIndexPath is a separate check that each resulting path stays
 * relative and inside its folder.
 */
#include "update/indexxmlhandler.h"

#include <QtCore5Compat/QXmlInputSource>
#include <QtCore5Compat/QXmlSimpleReader>

namespace Tidy {
namespace Update {

namespace {
const QString kNotIndex = QStringLiteral("The file is not an update index file.");
}

IndexXmlHandler::IndexXmlHandler(QMap<QString, QString> &files)
    : m_files(files)
{
}

bool IndexXmlHandler::startElement(const QString &, const QString &, const QString &qName,
                                   const QXmlAttributes &attributes)
{
    // Only the first element is checked; returning false makes the reader stop, with m_error as
    // the reason.
    if (!m_started) {
        m_started = true;
        if (qName != QLatin1String("files")) {
            m_error = kNotIndex;
            return false;
        }
    }
    if (qName == QLatin1String("checksum"))
        (void)attributes.value(QStringLiteral("algorithm")); // always MD5
    // Text is gathered afresh from each element start, so a path or checksum gets only its own
    // text.
    m_text.clear();
    return true;
}

bool IndexXmlHandler::endElement(const QString &, const QString &, const QString &qName)
{
    const QString text = m_text.trimmed();
    m_text.clear();
    // Each checksum pairs with the most recent path and is lower-cased to match fileChecksum's
    // hex. A repeated path keeps its last checksum, and a checksum before any path is stored under
    // an empty path, which isSafeIndexPath refuses.
    if (qName == QLatin1String("path"))
        m_path = text;
    else if (qName == QLatin1String("checksum"))
        m_files.insert(m_path, text.toLower());
    return true;
}

bool IndexXmlHandler::characters(const QString &text)
{
    m_text += text;
    return true;
}

QString IndexXmlHandler::errorString() const
{
    return m_error;
}

bool parseIndex(const QByteArray &xml, QMap<QString, QString> &files, QString *error)
{
    files.clear();
    IndexXmlHandler handler(files);
    QXmlInputSource source;
    source.setData(xml);
    QXmlSimpleReader reader;
    reader.setContentHandler(&handler);
    reader.setErrorHandler(&handler);
    if (!reader.parse(&source, false)) {
        if (error)
            *error = handler.errorString().isEmpty() ? kNotIndex : handler.errorString();
        files.clear();
        return false;
    }
    return true;
}

bool isSafeIndexPath(const QString &path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\'))
        || path.contains(QLatin1Char(':')))
        return false;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        // Splitting keeps empty components, so "a//b" and a trailing "/" are refused here.
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String(".."))
            return false;
    }
    return true;
}

} // namespace Update
} // namespace Tidy
