// A small JSON writer that keeps object members in the order they are
// written, for the machine-readable output of the command-line program.
#pragma once

#include <QList>
#include <QString>

namespace Cli {

// A JSON string literal with its quotes. Characters are kept as they are
// (the caller writes the result as UTF-8); quotes, backslashes and control
// characters are escaped, and so is any lone UTF-16 surrogate, so that
// registry names that are not valid Unicode survive exactly.
QString jsonString(const QString &text);

// Builds one JSON text without whitespace. Call in document order:
//   JsonWriter w; w.beginObject(); w.key("a"); w.value(1); w.endObject();
// Commas are placed automatically.
class JsonWriter
{
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The member name of the next value inside an object.
    void key(const QString &name);

    void value(const QString &text);
    void value(const char *text) { value(QString::fromUtf8(text)); }
    void value(qint64 number);
    void value(int number) { value(qint64(number)); }
    void value(bool flag);
    void null();
    // key(name) then value(v).
    template <typename T>
    void member(const QString &name, const T &v)
    {
        key(name);
        value(v);
    }

    const QString &text() const { return m_text; }

private:
    void beforeValue();

    QString m_text;
    // One entry per open container: true once it holds a member.
    QList<bool> m_hasMembers;
    bool m_afterKey = false;
};

} // namespace Cli
