/*
 * Reads registry files in the two regedit text formats and writes their contents into a Registry.
 * detectEncoding picks UTF-16LE, UTF-8 or Windows-1252 and finds where the text starts. LineSource
 * then decodes one line at a time for Parser, which checks the header, reads key and value lines,
 * and hands each finished key to a sink. collect gathers the keys into a RegFile. applyRegFile
 * first checks that every root key opens, then deletes, links or creates each key and sets or
 * deletes its values, going on past failures; importRegFile reads a file from disk and runs both
 * steps.
 */
#include "platform/regfile.h"

#include "platform/strings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

namespace platform {

namespace {

// An empty shortName means the root has no abbreviation and matches only by its full name.
struct RootEntry {
    std::u16string_view name;
    std::u16string_view shortName;
    RegHandle handle;
};

// Searched in order by rootFromName and rootName; the three performance roots can only be named in
// full.
constexpr RootEntry kRoots[] = {
    {u"HKEY_CLASSES_ROOT", u"HKCR", HKeyClassesRoot},
    {u"HKEY_CURRENT_USER", u"HKCU", HKeyCurrentUser},
    {u"HKEY_LOCAL_MACHINE", u"HKLM", HKeyLocalMachine},
    {u"HKEY_USERS", u"HKU", HKeyUsers},
    {u"HKEY_CURRENT_CONFIG", u"HKCC", HKeyCurrentConfig},
    {u"HKEY_PERFORMANCE_DATA", u"", HKeyPerformanceData},
    {u"HKEY_PERFORMANCE_TEXT", u"", HKeyPerformanceText},
    {u"HKEY_PERFORMANCE_NLSTEXT", u"", HKeyPerformanceNlsText},
};

// The only two first lines accepted; with kHeader4, string types given as hex bytes are widened in
// hexValue.
constexpr std::u16string_view kHeader5 = u"Windows Registry Editor Version 5.00";
constexpr std::u16string_view kHeader4 = u"REGEDIT4";

// Windows-1252 for 0x80..0x9F; the five unassigned bytes map to the C1
// control of the same number, as Windows' own conversion does.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t fromCp1252(std::uint8_t b)
{
    // Bytes below 0x80 or from 0xA0 up keep their value as the code point; only 0x80..0x9F go
    // through the table, e.g. 0x85 is read from index 5, while 0xE9 becomes U+00E9 directly.
    return (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : char16_t(b);
}

std::string lineError(int line, const std::string &what)
{
    return "line " + std::to_string(line) + ": " + what;
}

std::string quote(std::u16string_view text)
{
    // Quotes inside the text are not escaped; this is only for messages.
    return "\"" + toUtf8(text) + "\"";
}

bool isSpace(char16_t c)
{
    // Only space and tab count as blanks; LineSource has already removed the CR of a CRLF ending.
    return c == u' ' || c == u'\t';
}

std::u16string_view trimLeft(std::u16string_view s)
{
    while (!s.empty() && isSpace(s.front()))
        s.remove_prefix(1);
    return s;
}

std::u16string_view trimRight(std::u16string_view s)
{
    while (!s.empty() && isSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

std::u16string_view trim(std::u16string_view s)
{
    return trimRight(trimLeft(s));
}

bool startsWithNoCase(std::u16string_view s, std::u16string_view prefix)
{
    // Case-insensitive, so "DWORD:" and "Hex" are accepted as well as the lower-case forms.
    return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// Parses 1 to maxDigits hex digits making up all of s.
bool parseHex(std::u16string_view s, std::size_t maxDigits, std::uint32_t &value)
{
    // At most maxDigits digits, so with 8 the shifts fill 32 bits exactly and cannot overflow;
    // e.g. "1F" gives 0x1F, and "" fails.
    if (s.empty() || s.size() > maxDigits)
        return false;
    value = 0;
    for (char16_t c : s) {
        const int d = hexDigit(c);
        if (d < 0)
            return false;
        value = (value << 4) | std::uint32_t(d);
    }
    return true;
}

void appendUtf16(std::vector<std::uint8_t> &out, std::u16string_view text)
{
    // Each code unit is written low byte first (UTF-16LE); no terminator is added here.
    for (char16_t c : text) {
        out.push_back(std::uint8_t(c & 0xFF));
        out.push_back(std::uint8_t(c >> 8));
    }
}

// A quoted string starting at pos (the opening quote). "\\" and "\"" are
// escapes; any other backslash stays as it is. pos ends after the closing
// quote.
bool parseQuoted(std::u16string_view line, std::size_t &pos, std::u16string &out)
{
    out.clear();
    // pos must be at the opening quote, which is skipped here. For the text "C:\dir" the result
    // keeps the backslash, and an escaped quote becomes a bare quote.
    ++pos;
    while (pos < line.size()) {
        const char16_t c = line[pos];
        // An escape needs a character after the backslash, so a backslash at the very end stays
        // literal and the string then has no closing quote.
        if (c == u'\\' && pos + 1 < line.size() && (line[pos + 1] == u'\\' || line[pos + 1] == u'"')) {
            out.push_back(line[pos + 1]);
            pos += 2;
        } else if (c == u'"') {
            ++pos;
            return true;
        } else {
            out.push_back(c);
            ++pos;
        }
    }
    // Running off the end of the line without a closing quote fails, with pos equal to
    // line.size().
    return false;
}

// Strict UTF-8 check; offset of the first bad byte or npos.
std::size_t invalidUtf8At(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto c = std::uint8_t(bytes[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t len;
        std::uint32_t cp;
        std::uint32_t min;
        // The lead byte fixes the sequence length, its payload bits and the smallest code point
        // that length may encode; any other lead byte (a stray continuation byte or F8..FF) is
        // bad.
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
        else return i;
        // A sequence cut off by the end of the buffer is reported at its lead byte.
        if (i + len > bytes.size())
            return i;
        for (std::size_t k = 1; k < len; ++k) {
            const auto b = std::uint8_t(bytes[i + k]);
            if ((b & 0xC0) != 0x80)
                return i;
            cp = (cp << 6) | (b & 0x3F);
        }
        // Rejects overlong forms (e.g. C0 80 decodes to 0, below 0x80), values past U+10FFFF and
        // surrogate code points; the offset reported is the lead byte's.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
            return i;
        i += len;
    }
    return std::string::npos;
}

// The lines of a file, decoded one at a time: the file is never held
// decoded as a whole. A line loses its LF and the CR before it.
class LineSource
{
public:
    // Utf16 reads two-byte little-endian units, Utf8 checks each line before decoding, and Cp1252
    // maps each byte on its own.
    enum class Encoding { Utf16, Utf8, Cp1252, Text };

    // Text: units are char16_t of an already decoded text.
    LineSource(const std::uint8_t *bytes, std::size_t size, std::size_t start, Encoding encoding)
        : m_bytes(bytes), m_size(size), m_pos(start), m_encoding(encoding)
    {
    }
    // Keeps only a view, so the text must outlive the LineSource.
    explicit LineSource(std::u16string_view text)
        : m_text(text), m_size(text.size()), m_encoding(Encoding::Text)
    {
    }

    // False at the end, or (with error set) on a line that cannot be decoded.
    bool next(std::u16string &line, int &number, std::string &error)
    {
        line.clear();
        if (m_done)
            return false;
        // unit is the width of one character in the scan, so m_pos and end always stay on
        // character boundaries.
        const std::size_t unit = m_encoding == Encoding::Utf16 ? 2 : 1;
        std::size_t end = m_pos;
        while (end + unit <= m_size && !isLineFeed(end))
            end += unit;
        // last means no line feed was found. E.g. with "a\nb" the first call stops at the LF (end
        // 1, not last) and returns "a"; the second reaches end 3, is last, and returns "b".
        const bool last = end + unit > m_size;
        // On a decode failure, m_pos and m_number are left as they were.
        if (!decode(m_pos, end, line, error))
            return false;
        if (!line.empty() && line.back() == u'\r')
            line.pop_back();
        // Skips past the line feed, or to the end when this was the last line.
        m_pos = last ? m_size : end + unit;
        if (last) {
            m_done = true;
            // A file ending in a line feed has no further (empty) line.
            if (line.empty())
                return false;
        }
        // Numbers start at 1 and count blank and comment lines, so messages point at the line as
        // it stands in the file.
        number = ++m_number;
        return true;
    }

private:
    bool isLineFeed(std::size_t at) const
    {
        switch (m_encoding) {
        case Encoding::Utf16:
            // A UTF-16LE line feed is the byte pair 0A 00; at + 1 is in range because the scan
            // only tests whole units.
            return m_bytes[at] == '\n' && m_bytes[at + 1] == 0;
        case Encoding::Text:
            return m_text[at] == u'\n';
        default:
            return m_bytes[at] == '\n';
        }
    }

    bool decode(std::size_t from, std::size_t to, std::u16string &line, std::string &error)
    {
        switch (m_encoding) {
        case Encoding::Utf16:
            line.reserve((to - from) / 2);
            // Each little-endian byte pair becomes one unit; surrogate pairs pass through as two
            // units.
            for (std::size_t i = from; i + 1 < to; i += 2)
                line.push_back(char16_t(m_bytes[i] | (m_bytes[i + 1] << 8)));
            return true;
        case Encoding::Cp1252:
            line.reserve(to - from);
            for (std::size_t i = from; i < to; ++i)
                line.push_back(fromCp1252(m_bytes[i]));
            return true;
        case Encoding::Text:
            line.assign(m_text.substr(from, to - from));
            return true;
        case Encoding::Utf8: {
            const std::string_view text(reinterpret_cast<const char *>(m_bytes) + from, to - from);
            if (invalidUtf8At(text) != std::string::npos) {
                // m_number is the last line returned, so the line that fails to decode is the one
                // after it.
                error = lineError(m_number + 1, "invalid UTF-8 text");
                return false;
            }
            line = fromUtf8(text);
            return true;
        }
        }
        return false;
    }

    const std::uint8_t *m_bytes = nullptr;
    std::u16string_view m_text;
    std::size_t m_size = 0;
    // Where the next line starts: a byte offset, or a char16_t index for Text.
    std::size_t m_pos = 0;
    Encoding m_encoding;
    // Number of the last line returned.
    int m_number = 0;
    // Set once the final line has been read; later calls return false with no error.
    bool m_done = false;
};

// How the bytes are encoded, and where the text starts.
bool detectEncoding(const std::uint8_t *bytes, std::size_t n, LineSource::Encoding &encoding,
                    std::size_t &start, std::string &error)
{
    using Encoding = LineSource::Encoding;
    start = 0;
    auto utf16 = [&](std::size_t from) {
        start = from;
        encoding = Encoding::Utf16;
        // An odd byte count after the start leaves a dangling byte. The loop counts the LF units
        // before it, so the message names the line where the file stops.
        if ((n - from) % 2) {
            int line = 1;
            for (std::size_t i = from; i + 2 <= n - 1; i += 2) {
                if (bytes[i] == '\n' && bytes[i + 1] == 0)
                    ++line;
            }
            error = lineError(line, "the file ends in the middle of a UTF-16 character");
            return false;
        }
        return true;
    };
    // FF FE is the UTF-16LE byte-order mark; the text starts after it.
    if (n >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE)
        return utf16(2);
    if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        error = lineError(1, "UTF-16 big-endian files are not supported");
        return false;
    }
    // UTF-16LE without a byte-order mark: the header's first letter and a
    // zero byte.
    if (n >= 2 && bytes[0] != 0 && bytes[0] < 0x80 && bytes[1] == 0)
        return utf16(0);
    // A UTF-8 byte-order mark is skipped, so start becomes 3.
    if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        start = 3;
    static const char kRegedit4[] = "REGEDIT4";
    // Only an unmarked file beginning with the exact bytes REGEDIT4 is read as Windows-1252.
    // Anything else, including a marked UTF-8 file, is read as UTF-8 and checked line by line.
    encoding = start == 0 && n >= 8 && std::memcmp(bytes, kRegedit4, 8) == 0 ? Encoding::Cp1252
                                                                               : Encoding::Utf8;
    return true;
}

// The relative part of a key path (after the root name and its backslash).
std::u16string_view relativePart(std::u16string_view path)
{
    const std::size_t cut = path.find(u'\\');
    // E.g. "HKCU\Software\X" gives "Software\X", while a bare "HKCU" gives an empty view.
    return cut == std::u16string_view::npos ? std::u16string_view() : path.substr(cut + 1);
}

std::u16string_view rootPart(std::u16string_view path)
{
    // E.g. "HKCU\Software" gives "HKCU"; a path with no backslash is returned whole.
    return path.substr(0, std::min(path.find(u'\\'), path.size()));
}

// The current key is held in m_key until the next key line or the end of input, then passed to the
// sink with the version; value lines attach to the held key.
class Parser {
public:
    Parser(LineSource &lines, const RegKeySink &sink, std::string &error)
        : m_lines(lines), m_sink(sink), m_error(error) {}

    // 5 until the header says otherwise.
    int version() const { return m_version; }

    bool run()
    {
        std::u16string first;
        int number = 0;
        // An empty input is not an error from next, so it falls through to the header check and
        // fails there as not a registry file.
        if (!m_lines.next(first, number, m_error)) {
            if (!m_error.empty())
                return false;
            first.clear();
        }
        if (!header(first))
            return fail(1, "not a registry file: the first line must be \"Windows Registry Editor "
                           "Version 5.00\" or \"REGEDIT4\"");
        std::u16string line;
        while (m_lines.next(line, number, m_error)) {
            std::u16string_view text = trim(line);
            // A byte-order mark and header inside the file: another file
            // appended to this one (two backups written in the same second).
            if (!text.empty() && text.front() == 0xFEFF)
                text = trim(text.substr(1));
            // Blank lines, comments and repeated headers are skipped; a repeated header does not
            // change the version set by the first line.
            if (text.empty() || text.front() == u';' || text == kHeader5 || text == kHeader4)
                continue;
            if (text.front() == u'[') {
                if (!keyLine(text, number))
                    return false;
            } else if (text.front() == u'"' || text.front() == u'@') {
                if (!valueLine(trimLeft(line), number))
                    return false;
            } else {
                // Any other line stops the parse; the text shown is cut at 40 characters.
                return fail(number, "unexpected text " + quote(text.substr(0, 40)));
            }
        }
        // next returned false with an error set: a line could not be decoded, which is not the
        // normal end of the input.
        if (!m_error.empty())
            return false;
        // The last key has no key line after it, so it is handed over here.
        return emitKey();
    }

private:
    bool fail(int line, const std::string &what)
    {
        m_error = lineError(line, what);
        return false;
    }

    // Hands the key read so far to the sink.
    bool emitKey()
    {
        if (!m_haveKey)
            return true;
        // Cleared before the sink runs, so a key is never passed twice. If the sink returns false,
        // the parse stops with no error text set by the parser.
        m_haveKey = false;
        return m_sink(std::move(m_key), m_version);
    }

    bool header(std::u16string_view first)
    {
        // A U+FEFF still at the start of decoded text is ignored before matching.
        if (!first.empty() && first.front() == 0xFEFF)
            first.remove_prefix(1);
        first = trim(first);
        // The match is exact and case-sensitive once blanks are trimmed.
        if (first == kHeader5) {
            m_version = 5;
            return true;
        }
        if (first == kHeader4) {
            m_version = 4;
            return true;
        }
        return false;
    }

    bool keyLine(std::u16string_view text, int number)
    {
        if (text.size() < 2 || text.back() != u']')
            return fail(number, "the key line does not end with \"]\"");
        // Drops the brackets, e.g. "[-HKCU\Software\X]" becomes a removal of "HKCU\Software\X".
        std::u16string_view path = text.substr(1, text.size() - 2);
        RegFileKey key;
        key.line = number;
        if (!path.empty() && path.front() == u'-') {
            key.remove = true;
            path.remove_prefix(1);
        }
        if (path.empty())
            return fail(number, "empty key name");
        const std::u16string_view root = rootPart(path);
        if (!rootFromName(root))
            return fail(number, "unknown root key " + quote(root));
        // A removal whose relative part is empty or only backslashes, e.g. "[-HKLM\]", would name
        // the root itself, so it is refused.
        if (key.remove && relativePart(path).find_first_not_of(u'\\') == std::u16string_view::npos)
            return fail(number, "a root key cannot be deleted");
        key.path = std::u16string(path);
        // The previous key is handed over before the new one takes its place, so the sink receives
        // keys in file order.
        if (!emitKey())
            return false;
        m_key = std::move(key);
        m_haveKey = true;
        return true;
    }

    bool valueLine(std::u16string_view text, int number)
    {
        if (!m_haveKey)
            return fail(number, "value outside a key");
        RegFileValue value;
        value.line = number;
        std::size_t pos = 0;
        if (text.front() == u'@') {
            // The default value: value.name stays empty, and messages show it as @.
            pos = 1;
        } else if (!parseQuoted(text, pos, value.name)) {
            return fail(number, "the value name has no closing quote");
        }
        while (pos < text.size() && isSpace(text[pos]))
            ++pos;
        if (pos >= text.size() || text[pos] != u'=')
            return fail(number, "expected \"=\" after the value name");
        ++pos;
        while (pos < text.size() && isSpace(text[pos]))
            ++pos;
        const std::u16string_view data = text.substr(pos);
        // "name"=- deletes the value; its type and data stay unset.
        if (trimRight(data) == u"-") {
            value.remove = true;
        } else if (!data.empty() && data.front() == u'"') {
            std::size_t end = 0;
            std::u16string str;
            if (!parseQuoted(data, end, str))
                return fail(number, "the string has no closing quote");
            if (!trim(data.substr(end)).empty())
                return fail(number, "unexpected text after the string");
            // Stored as UTF-16LE plus a two-byte terminator in both versions, e.g. "ab" gives 61
            // 00 62 00 00 00.
            value.type = regtype::Sz;
            appendUtf16(value.data, str);
            value.data.push_back(0);
            value.data.push_back(0);
        } else if (startsWithNoCase(data, u"dword:")) {
            std::uint32_t v = 0;
            // E.g. dword:0000002a gives 2a 00 00 00, least significant byte first.
            if (!parseHex(trimRight(data.substr(6)), 8, v))
                return fail(number, "a dword value needs 1 to 8 hex digits");
            for (int i = 0; i < 4; ++i)
                value.data.push_back(std::uint8_t(v >> (8 * i)));
            value.type = regtype::Dword;
        } else if (startsWithNoCase(data, u"hex")) {
            // substr(3) drops "hex", leaving "(N):..." or ":...".
            if (!hexValue(data.substr(3), number, value))
                return false;
        } else if (trimRight(data).empty()) {
            // "name"= with nothing after it: a value of a type the writer
            // has no text for. Regedit skips such a line; so does the reader.
            return true;
        } else {
            return fail(number, "unknown value data " + quote(trimRight(data).substr(0, 40)));
        }
        // The value joins the key held since the last key line.
        m_key.values.push_back(std::move(value));
        return true;
    }

    // data: what follows "hex" ("(N):..." or ":...").
    bool hexValue(std::u16string_view data, int number, RegFileValue &value)
    {
        // A plain "hex:" means REG_BINARY. "hex(N):" takes N as a hex type number, e.g. hex(7):
        // gives type 7; an empty N, a non-hex N or more than eight digits fails.
        std::uint32_t type = regtype::Binary;
        if (!data.empty() && data.front() == u'(') {
            const std::size_t close = data.find(u')');
            if (close == std::u16string_view::npos || !parseHex(data.substr(1, close - 1), 8, type))
                return fail(number, "invalid type in \"hex(N):\"");
            data.remove_prefix(close + 1);
        }
        if (data.empty() || data.front() != u':')
            return fail(number, "expected \":\" after \"hex\"");
        data.remove_prefix(1);
        value.type = type;

        // The byte list, with continuation lines (a trailing backslash).
        int lineNumber = number;
        for (;;) {
            std::u16string_view part = trimRight(data);
            bool continued = false;
            // A trailing backslash continues the list on the next line, and the last byte before
            // it must be followed by a comma: "01,02,\" is valid, "01,02\" is not.
            if (!part.empty() && part.back() == u'\\') {
                continued = true;
                part = trimRight(part.substr(0, part.size() - 1));
                if (!part.empty() && part.back() != u',')
                    return fail(lineNumber, "expected \",\" before the line continuation");
            }
            std::size_t pos = 0;
            while (pos < part.size()) {
                std::size_t comma = part.find(u',', pos);
                if (comma == std::u16string_view::npos)
                    comma = part.size();
                const std::u16string_view token = trim(part.substr(pos, comma - pos));
                // A comma with no byte before it fails only when more follows: "01,02," ends the
                // loop at the end of the part, while "01,,02" fails.
                if (token.empty()) {
                    // Only the end of the data may follow a comma without a byte.
                    if (comma < part.size())
                        return fail(lineNumber, "empty byte in hex data");
                } else {
                    std::uint32_t b = 0;
                    // One or two hex digits per byte, so "f" gives 0x0f.
                    if (!parseHex(token, 2, b))
                        return fail(lineNumber, "invalid byte " + quote(token.substr(0, 10)) + " in hex data");
                    value.data.push_back(std::uint8_t(b));
                }
                pos = comma + 1;
            }
            if (!continued)
                break;
            // Continuation lines come from the same LineSource, so the loop in run resumes after
            // them; lineNumber moves with them so errors name the continuation line.
            if (!m_lines.next(m_continuation, lineNumber, m_error)) {
                if (!m_error.empty())
                    return false;
                return fail(lineNumber, "the hex data continue past the end of the file");
            }
            // data now views m_continuation, which must not change until this part has been
            // parsed.
            data = trimLeft(m_continuation);
        }
        // REGEDIT4 keeps string types as 8-bit text; stored as UTF-16.
        if (m_version == 4
            && (type == regtype::Sz || type == regtype::ExpandSz || type == regtype::MultiSz)) {
            // REGEDIT4 string types are widened byte by byte through Windows-1252, e.g. the bytes
            // 41 00 become 41 00 00 00, so the terminator is widened too.
            std::vector<std::uint8_t> wide;
            wide.reserve(value.data.size() * 2);
            for (std::uint8_t b : value.data) {
                const char16_t c = fromCp1252(b);
                wide.push_back(std::uint8_t(c & 0xFF));
                wide.push_back(std::uint8_t(c >> 8));
            }
            value.data = std::move(wide);
        }
        return true;
    }

    LineSource &m_lines;
    const RegKeySink &m_sink;
    std::string &m_error;
    int m_version = 5;
    RegFileKey m_key;
    bool m_haveKey = false;
    std::u16string m_continuation;
};

bool collect(LineSource &lines, RegFile &file, std::string &error)
{
    // file is reset first, and keys go into a separate RegFile that replaces it only on success,
    // so a failed parse leaves file empty.
    file = RegFile();
    RegFile parsed;
    const RegKeySink sink = [&parsed](RegFileKey &&key, int version) {
        parsed.version = version;
        parsed.keys.push_back(std::move(key));
        return true;
    };
    Parser parser(lines, sink, error);
    if (!parser.run())
        return false;
    // Taken from the parser so that a file with a header but no keys still reports its version.
    parsed.version = parser.version();
    file = std::move(parsed);
    return true;
}

// Deletes a key and everything below it; a missing key is no error.
Status deleteTree(Registry &registry, RegHandle parent, std::u16string_view subKey)
{
    ScopedKey key(registry);
    Status st = registry.openKey(parent, subKey, KeyAllAccess, key.out());
    // A failed open, including a missing key, is returned as is; callers accept FileNotFound.
    if (st != err::Success)
        return st;
    std::vector<std::u16string> names;
    // All subkey names are gathered before any is deleted, so deleting does not shift the indices
    // that enumKey walks.
    for (std::uint32_t i = 0;; ++i) {
        std::u16string name;
        st = registry.enumKey(key.get(), i, name);
        if (st == err::NoMoreItems)
            break;
        if (st != err::Success)
            return st;
        names.push_back(std::move(name));
    }
    for (const auto &name : names) {
        st = deleteTree(registry, key.get(), name);
        // A subkey that is already gone counts as deleted.
        if (st != err::Success && st != err::FileNotFound)
            return st;
    }
    // The handle on the key is given up before the key itself is deleted.
    key.reset();
    return registry.deleteKey(parent, subKey);
}

// Creates a key whose path may be longer than one create call takes: in
// pieces of whole components, each relative to the key made before.
Status createKeyPath(Registry &registry, RegHandle root, std::u16string_view path, RegHandle &result)
{
    // A path within MaxPathLength is created in a single call.
    if (path.size() <= MaxPathLength)
        return registry.createKey(root, path, KeyAllAccess, result);
    ScopedKey current(registry, root);
    while (!path.empty()) {
        std::size_t cut = path.size();
        if (cut > MaxPathLength) {
            // Cuts at the last backslash within the limit. With a limit of 10, "aaaa\bbbb\cccc" is
            // created as "aaaa\bbbb" and then "cccc". A component longer than the limit fails with
            // InvalidParameter.
            cut = path.rfind(u'\\', MaxPathLength);
            if (cut == std::u16string_view::npos || cut == 0)
                return err::InvalidParameter;
        }
        RegHandle next = 0;
        const Status st = registry.createKey(current.get(), path.substr(0, cut), KeyAllAccess, next);
        if (st != err::Success)
            return st;
        current.reset(next);
        // min keeps the last piece, which has no backslash after it, from removing past the end.
        path.remove_prefix(std::min(cut + 1, path.size()));
    }
    result = current.release();
    return err::Success;
}

} // namespace

RegHandle rootFromName(std::u16string_view name)
{
    // Full and short names match case-insensitively; 0 means unknown, and callers treat it as
    // failure.
    for (const auto &root : kRoots) {
        if (equalsNoCase(name, root.name) || (!root.shortName.empty() && equalsNoCase(name, root.shortName)))
            return root.handle;
    }
    return 0;
}

std::u16string rootName(RegHandle root)
{
    // A handle not in kRoots gives an empty string.
    for (const auto &entry : kRoots) {
        if (entry.handle == root)
            return std::u16string(entry.name);
    }
    return {};
}

bool parseRegText(std::u16string_view text, RegFile &file, std::string &error)
{
    error.clear();
    // The text is already decoded, so neither encoding detection nor the UTF-8 check runs.
    LineSource lines(text);
    return collect(lines, file, error);
}

bool parseRegFile(const std::vector<std::uint8_t> &bytes, RegFile &file, std::string &error)
{
    return parseRegBytes(bytes.data(), bytes.size(), file, error);
}

bool parseRegBytes(const std::uint8_t *bytes, std::size_t size, RegFile &file, std::string &error)
{
    error.clear();
    file = RegFile();
    LineSource::Encoding encoding;
    std::size_t start = 0;
    if (!detectEncoding(bytes, size, encoding, start, error))
        return false;
    LineSource lines(bytes, size, start, encoding);
    return collect(lines, file, error);
}

// Streams keys to the caller's sink instead of collecting them. If the sink returns false, the
// result is false and error stays empty.
bool readRegKeys(const std::uint8_t *bytes, std::size_t size, const RegKeySink &sink,
                 std::string &error)
{
    error.clear();
    LineSource::Encoding encoding;
    std::size_t start = 0;
    if (!detectEncoding(bytes, size, encoding, start, error))
        return false;
    LineSource lines(bytes, size, start, encoding);
    return Parser(lines, sink, error).run();
}

bool applyRegFile(Registry &registry, const RegFile &file, std::string &error)
{
    error.clear();
    // Every root must be there before anything changes.
    std::set<RegHandle> checked;
    // Each distinct root is opened once for reading and then closed. An unknown or unavailable
    // root stops the apply before any key is changed.
    for (const auto &key : file.keys) {
        const std::u16string_view root = rootPart(key.path);
        const RegHandle handle = rootFromName(root);
        if (!handle) {
            error = lineError(key.line, "unknown root key " + quote(root));
            return false;
        }
        if (!checked.insert(handle).second)
            continue;
        RegHandle h = 0;
        const Status st = registry.openKey(handle, u"", KeyRead, h);
        if (st != err::Success) {
            error = lineError(key.line, "the root key " + quote(root) + " is not available (error "
                                            + std::to_string(st) + ")");
            return false;
        }
        registry.closeKey(h);
    }

    int failures = 0;
    // Only the first failure's message is kept; later ones are only counted, and applying goes on
    // with the next key or value.
    auto failed = [&](int line, const std::string &what) {
        if (failures++ == 0)
            error = lineError(line, what);
    };
    for (const auto &key : file.keys) {
        // Nonzero here, since the first loop checked every key's root.
        const RegHandle root = rootFromName(rootPart(key.path));
        const std::u16string_view rel = relativePart(key.path);
        if (key.remove) {
            const Status st = deleteTree(registry, root, rel);
            // A key that is already gone counts as deleted.
            if (st != err::Success && st != err::FileNotFound)
                failed(key.line, "cannot delete " + quote(key.path) + " (error " + std::to_string(st) + ")");
            continue;
        }
        // A block whose only value is a REG_LINK "SymbolicLinkValue" is a
        // link key (as our backups write links): it is made a link again.
        if (key.values.size() == 1 && !key.values[0].remove && key.values[0].type == regtype::Link
            && equalsNoCase(key.values[0].name, LinkValueName)) {
            // The target is the REG_LINK data read as UTF-16LE with trailing NULs dropped, e.g. 41
            // 00 42 00 00 00 gives "AB"; an odd last byte is ignored.
            std::u16string target;
            const std::vector<std::uint8_t> &data = key.values[0].data;
            for (std::size_t i = 0; i + 1 < data.size(); i += 2)
                target.push_back(char16_t(data[i] | (data[i + 1] << 8)));
            while (!target.empty() && target.back() == u'\0')
                target.pop_back();
            const Status st = registry.createLink(root, rel, target);
            if (st != err::Success)
                failed(key.line, "cannot create the link " + quote(key.path) + " (error "
                                     + std::to_string(st) + ")");
            continue;
        }
        ScopedKey handle(registry);
        const Status st = createKeyPath(registry, root, rel, handle.out());
        if (st != err::Success) {
            failed(key.line, "cannot create " + quote(key.path) + " (error " + std::to_string(st) + ")");
            continue;
        }
        for (const auto &value : key.values) {
            Status vs;
            if (value.remove) {
                vs = registry.deleteValue(handle.get(), value.name);
                // Deleting a value that does not exist counts as success, as with a missing key.
                if (vs == err::FileNotFound)
                    vs = err::Success;
            } else {
                vs = registry.setValue(handle.get(), value.name, value.type, value.data.data(), value.data.size());
            }
            if (vs != err::Success)
                failed(value.line, std::string(value.remove ? "cannot delete" : "cannot set") + " the value "
                                       + (value.name.empty() ? std::string("@") : quote(value.name))
                                       + " (error " + std::to_string(vs) + ")");
        }
    }
    // E.g. three failures give the first message followed by " (and 2 more failures)".
    if (failures > 1)
        error += " (and " + std::to_string(failures - 1) + (failures == 2 ? " more failure)" : " more failures)");
    // On false, the changes made before and after each failure stay in the registry.
    return failures == 0;
}

bool importRegFile(Registry &registry, const std::string &path, std::string &error)
{
    error.clear();
    // The path string is taken as UTF-8.
    std::ifstream in(std::filesystem::u8path(path), std::ios::binary);
    if (!in) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching end of file is the normal way the read ends; only a stream error counts as a
    // failure.
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    RegFile file;
    if (!parseRegFile(bytes, file, error))
        return false;
    return applyRegFile(registry, file, error);
}

} // namespace platform
