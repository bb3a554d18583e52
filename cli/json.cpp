/*
 * Builds compact JSON by hand: jsonString quotes and escapes one string, and JsonWriter appends
 * tokens to m_text. The writer keeps one flag per open object or array in m_hasMembers to know
 * when a comma is due. Callers must balance each begin with its end and call key() before every
 * object member, since the writer only follows the calls it gets.
 */
#include "cli/json.h"

namespace Cli {

QString jsonString(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        switch (u) {
        case u'"':
            out += QLatin1String("\\\"");
            continue;
        case u'\\':
            out += QLatin1String("\\\\");
            continue;
        case u'\b':
            out += QLatin1String("\\b");
            continue;
        case u'\f':
            out += QLatin1String("\\f");
            continue;
        case u'\n':
            out += QLatin1String("\\n");
            continue;
        case u'\r':
            out += QLatin1String("\\r");
            continue;
        case u'\t':
            out += QLatin1String("\\t");
            continue;
        default:
            break;
        }
        if (u < 0x20 || QChar::isSurrogate(u) || u == 0x7f)
            out += QStringLiteral("\\u%1").arg(uint(u), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// Decides the comma. Right after a key, nothing is added; at the top level, with no open
// container, nothing either. Otherwise a comma goes in when the container already holds something.
// Tracing {"a":1,"b":2}: key a adds no comma and marks the object as having members; 1 follows the
// key with no comma; key b then adds the comma.
void JsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasMembers.isEmpty()) {
        if (m_hasMembers.last())
            m_text += QLatin1Char(',');
        m_hasMembers.last() = true;
    }
}

void JsonWriter::beginObject()
{
    beforeValue();
    m_text += QLatin1Char('{');
    m_hasMembers.append(false);
}

void JsonWriter::endObject()
{
    m_hasMembers.removeLast();
    m_text += QLatin1Char('}');
}

void JsonWriter::beginArray()
{
    beforeValue();
    m_text += QLatin1Char('[');
    m_hasMembers.append(false);
}

void JsonWriter::endArray()
{
    m_hasMembers.removeLast();
    m_text += QLatin1Char(']');
}

void JsonWriter::key(const QString &name)
{
    beforeValue();
    m_text += jsonString(name);
    m_text += QLatin1Char(':');
    m_afterKey = true;
}

void JsonWriter::value(const QString &text)
{
    beforeValue();
    m_text += jsonString(text);
}

void JsonWriter::value(qint64 number)
{
    beforeValue();
    m_text += QString::number(number);
}

void JsonWriter::value(bool flag)
{
    beforeValue();
    m_text += flag ? QLatin1String("true") : QLatin1String("false");
}

void JsonWriter::null()
{
    beforeValue();
    m_text += QLatin1String("null");
}

} // namespace Cli
