/*
 * Reads and writes Wine's text registry files. For parsing, Lines splits the text and Parser
 * builds RegNode children below a caller's root, reusing the path of the previous key line;
 * normalise then sorts each child list by upper-cased name and folds duplicate keys into one node.
 * Writing walks the tree depth first with siblings in wineLess order, emits a section for each key
 * that writesSection selects, serialises values with appendValue and escapes all text with
 * appendEscaped. The lower-case table behind wineLess and lowcase is built once and shared by
 * both.
 */
#include "wine_registry_format.h"

#include "platform/strings.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace platform::winereg {

namespace {

// Must be the first line of every file; run checks it and writeHive writes it first.
constexpr std::string_view VersionLine = "WINE REGISTRY Version 2";
// Read only before the first key line, and written by writeHive with the path escaped as a key
// name.
constexpr std::string_view RelativeToPrefix = ";; All keys relative to ";

// --- case ------------------------------------------------------------------

const std::array<char16_t, 0x10000> &lowcaseTable()
{
    // Built once, on the first call, by a static local's initialiser; it starts as the identity so
    // units without case map to themselves.
    static const std::array<char16_t, 0x10000> table = [] {
        std::array<char16_t, 0x10000> t{};
        for (std::size_t c = 0; c < t.size(); ++c)
            t[c] = static_cast<char16_t>(c);
        // The lower-case form of an upper-case unit is the first unit that
        // upcases to it.
        for (std::size_t c = 0; c < t.size(); ++c) {
            const char16_t up = upcase(static_cast<char16_t>(c));
            // t[up] == up means the slot is still unclaimed; since c ascends, the lowest such unit
            // keeps it and later ones are skipped.
            if (up != c && t[up] == up)
                t[up] = static_cast<char16_t>(c);
        }
        return t;
    }();
    return table;
}

// --- lines -----------------------------------------------------------------

class Lines {
public:
    // Splits text on '\n' without copying; each returned view points into text, so text must
    // outlive the Lines object.
    explicit Lines(std::string_view text) : m_text(text) {}
    // Next line without its line break (and without a trailing '\r').
    bool next(std::string_view &line)
    {
        // Returns false only once all text is consumed, so a text ending in '\n' yields no empty
        // last line.
        if (m_pos >= m_text.size())
            return false;
        const std::size_t end = m_text.find('\n', m_pos);
        std::size_t stop = end == std::string_view::npos ? m_text.size() : end;
        // A last line without '\n' is still returned but marked unterminated, which the parser
        // rejects as a truncated file.
        m_terminated = end != std::string_view::npos;
        line = m_text.substr(m_pos, stop - m_pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        m_pos = m_terminated ? end + 1 : m_text.size();
        // Counts lines returned, starting at 1, so it names the line being parsed in errors.
        ++m_number;
        return true;
    }
    int number() const { return m_number; }
    // Whether the line last returned ended with a line break.
    bool terminated() const { return m_terminated; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_number = 0;
    // Starts true so terminated() holds before any line is read.
    bool m_terminated = true;
};

// Only space and tab count as blanks; '\r' is stripped by Lines, not here.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

void skipBlanks(std::string_view s, std::size_t &i)
{
    while (i < s.size() && isBlank(s[i]))
        ++i;
}

// Takes i by value, so the caller's position is unchanged.
bool restIsBlank(std::string_view s, std::size_t i)
{
    skipBlanks(s, i);
    return i == s.size();
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Expects i <= s.size(); the remaining length is checked before comparing so a short tail returns
// false.
bool startsWith(std::string_view s, std::size_t i, std::string_view prefix)
{
    return s.size() - i >= prefix.size() && s.compare(i, prefix.size(), prefix) == 0;
}

// Reads up to maxDigits hex digits (at least one) into value.
bool readHex(std::string_view s, std::size_t &i, std::size_t maxDigits, std::uint64_t &value)
{
    // Stops at the first non-hex character or after maxDigits, leaving i on it: "1234abcx" with
    // maxDigits 4 gives 0x1234 with i on 'a'. With no digit it returns false, value 0 and i
    // unchanged.
    std::size_t n = 0;
    value = 0;
    while (i < s.size() && n < maxDigits) {
        const int d = hexDigit(s[i]);
        if (d < 0)
            break;
        value = value << 4 | static_cast<unsigned>(d);
        ++i;
        ++n;
    }
    return n > 0;
}

// Reads escaped text from s[i] up to the unescaped delimiter close; i ends
// after the delimiter.
// With toEnd the text runs to the end of s and close is not used.
bool readEscaped(std::string_view s, std::size_t &i, char close, std::u16string &out,
                 std::string &what, bool toEnd = false)
{
    // out is cleared first so one buffer can be reused; the parser passes m_text again and again.
    out.clear();
    while (i < s.size()) {
        const char c = s[i];
        // With toEnd the close byte is an ordinary character; the relative-to line passes 0 here.
        if (c == close && !toEnd) {
            ++i;
            return true;
        }
        // Non-ASCII bytes are decoded as UTF-8 and stored as UTF-16, never taken as single-byte
        // characters.
        if (static_cast<unsigned char>(c) >= 0x80) {
            char32_t cp;
            if (!decodeUtf8(s, i, cp)) {
                what = "invalid UTF-8 byte in text";
                return false;
            }
            appendUtf16(out, cp);
            continue;
        }
        ++i;
        if (c != '\\') {
            out.push_back(static_cast<char16_t>(c));
            continue;
        }
        if (i >= s.size()) {
            what = "backslash at the end of the line";
            return false;
        }
        const char e = s[i++];
        switch (e) {
        case 'a': out.push_back(7); break;
        case 'b': out.push_back(8); break;
        case 't': out.push_back(9); break;
        case 'n': out.push_back(10); break;
        case 'v': out.push_back(11); break;
        case 'f': out.push_back(12); break;
        case 'r': out.push_back(13); break;
        case 'e': out.push_back(27); break;
        // Up to four hex digits: "\x41" gives 'A' and "\x00e9a" gives U+00E9 followed by 'a'; with
        // no digit the 'x' is kept literally.
        case 'x': {
            std::uint64_t v;
            if (readHex(s, i, 4, v))
                out.push_back(static_cast<char16_t>(v));
            else
                out.push_back(u'x');
            break;
        }
        default:
            // Octal takes one to three digits: "\101" gives 'A' (65) and "\0" a null unit. Any
            // other ASCII escape, such as "\\" or "\"", stands for the character itself; for a
            // non-ASCII byte, stepping back lets the next pass decode the whole UTF-8 sequence.
            if (e >= '0' && e <= '7') {
                unsigned v = static_cast<unsigned>(e - '0');
                for (int n = 1; n < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7'; ++n)
                    v = v * 8 + static_cast<unsigned>(s[i++] - '0');
                out.push_back(static_cast<char16_t>(v));
            } else if (static_cast<unsigned char>(e) >= 0x80) {
                --i; // an escaped non-ASCII character stands for itself
            } else {
                out.push_back(static_cast<char16_t>(e));
            }
        }
    }
    // Only toEnd may stop at the end of s; otherwise running out means the delimiter is missing,
    // and the message names a bracket when close is ']' and a quote otherwise.
    if (toEnd && i == s.size())
        return true;
    what = close == ']' ? "missing ']' at the end of the key name"
                        : "missing '\"' at the end of the text";
    return false;
}

// Stores each UTF-16 unit low byte first; the two extra bytes reserved cover the null terminator
// readValue pushes next.
void appendUtf16Bytes(std::vector<std::uint8_t> &data, std::u16string_view text)
{
    data.reserve(data.size() + text.size() * 2 + 2);
    for (char16_t c : text) {
        data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
}

// --- parser ----------------------------------------------------------------

class Parser {
public:
    // root, header and error are written through references, so all three must outlive the parser;
    // rootDepth only feeds the depth limit.
    Parser(std::string_view text, RegNode &root, HiveHeader &header, ParseError &error,
           std::size_t rootDepth = 0)
        : m_lines(text), m_root(root), m_header(header), m_error(error), m_rootDepth(rootDepth)
    {
    }

    // The version line must come first with only blanks after it, and every line must end in '\n',
    // so a last line without a line break fails as cut off. Blank lines are skipped. With
    // headerOnly the run ends successfully at the first '[' and fails on a value line.
    bool run(bool headerOnly)
    {
        std::string_view line;
        if (!m_lines.next(line))
            return fail("the file is empty (expected \"WINE REGISTRY Version 2\")");
        if (line.substr(0, VersionLine.size()) != VersionLine || !restIsBlank(line, VersionLine.size()))
            return fail("not a Wine registry file (expected \"WINE REGISTRY Version 2\")");
        if (!m_lines.terminated())
            return fail("the line is cut off (the file is truncated)");
        while (m_lines.next(line)) {
            if (!m_lines.terminated())
                return fail("the line is cut off (the file is truncated)");
            std::size_t i = 0;
            skipBlanks(line, i);
            if (i == line.size())
                continue;
            const char c = line[i];
            // Semicolon lines are comments; only one before the first key that starts with the
            // relative-to prefix is read, and a later such line replaces an earlier one.
            if (c == ';') {
                if (!m_current && startsWith(line, i, RelativeToPrefix) && !readRelativeTo(line, i))
                    return false;
                continue;
            }
            if (c == '[') {
                if (headerOnly)
                    return true;
                if (!readKey(line, i))
                    return false;
                continue;
            }
            if (c == '#') {
                if (!readOption(line, i))
                    return false;
                continue;
            }
            if (c == '"' || c == '@') {
                if (headerOnly)
                    return fail("value before the first key");
                if (!readValue(line, i))
                    return false;
                continue;
            }
            return fail("unrecognised line");
        }
        return true;
    }

private:
    bool fail(std::string what)
    {
        m_error.line = std::max(m_lines.number(), 1);
        m_error.what = std::move(what);
        return false;
    }

    // Trailing blanks are trimmed, then the rest is unescaped to the end of the line;
    // relativeToLine records where it was found.
    bool readRelativeTo(std::string_view line, std::size_t i)
    {
        i += RelativeToPrefix.size();
        while (line.size() > i && isBlank(line.back()))
            line.remove_suffix(1);
        std::string what;
        if (!readEscaped(line, i, 0, m_text, what, true))
            return fail(what);
        m_header.relativeTo = m_text;
        m_header.relativeToLine = m_lines.number();
        return true;
    }

    // #time, #class and #link apply to the current key and fail before any key; #arch is taken
    // only before the first key; any other option, and #arch after a key, is accepted and ignored.
    bool readOption(std::string_view line, std::size_t i)
    {
        ++i; // '#'
        if (startsWith(line, i, "time=")) {
            if (!m_current)
                return fail("#time before the first key");
            i += 5;
            std::uint64_t t;
            if (!readHex(line, i, 16, t) || !restIsBlank(line, i))
                return fail("bad #time");
            // #time gives a FILETIME in up to 16 hex digits and overrides the seconds on the key
            // line, for the key and for the ancestors that key line created.
            m_current->modified = t;
            for (RegNode *n : m_implied)
                n->modified = t;
            return true;
        }
        if (startsWith(line, i, "class=")) {
            if (!m_current)
                return fail("#class before the first key");
            i += 6;
            if (i >= line.size() || line[i] != '"')
                return fail("bad #class (expected a quoted text)");
            ++i;
            std::string what;
            if (!readEscaped(line, i, '"', m_text, what))
                return fail(what);
            if (!restIsBlank(line, i))
                return fail("unexpected text after the class");
            m_current->className = m_text;
            return true;
        }
        // #link must stand alone on its line; "#linkx" falls through to the ignored options.
        if (startsWith(line, i, "link") && restIsBlank(line, i + 4)) {
            if (!m_current)
                return fail("#link before the first key");
            m_current->flags |= RegNode::Link;
            return true;
        }
        if (startsWith(line, i, "arch=") && !m_current) {
            std::string_view arch = line.substr(i + 5);
            while (!arch.empty() && isBlank(arch.back()))
                arch.remove_suffix(1);
            m_header.arch = std::string(arch);
            return true;
        }
        return true; // options this reader does not know are ignored, as Wine does
    }

    // A key line is "[name] seconds", with the seconds optional and read as up to 20 decimal
    // digits. The name is unescaped into m_text before splitting at single backslashes, so the
    // doubled backslash that separates names in the file has already become one.
    bool readKey(std::string_view line, std::size_t i)
    {
        ++i; // '['
        std::string what;
        if (!readEscaped(line, i, ']', m_text, what))
            return fail(what);
        skipBlanks(line, i);
        std::uint64_t seconds = 0;
        if (i < line.size()) {
            const std::size_t start = i;
            while (i < line.size() && line[i] >= '0' && line[i] <= '9' && i - start < 20)
                seconds = seconds * 10 + static_cast<unsigned>(line[i++] - '0');
            if (i == start || !restIsBlank(line, i))
                return fail("bad key line (expected \"[name] seconds\")");
        }

        // Split into names and walk down from the longest prefix shared with
        // the previous key (files list keys depth first, so that is where a
        // new key usually continues).
        m_names.clear();
        // An empty name, "[]", leaves m_names empty, and the walk below then selects root, the
        // hive's own key.
        if (!m_text.empty()) {
            std::size_t start = 0;
            for (;;) {
                const std::size_t sep = m_text.find(u'\\', start);
                const std::size_t end = sep == std::u16string::npos ? m_text.size() : sep;
                if (end == start)
                    return fail("empty key name in the path");
                // The registry creates no longer names, so none is loaded.
                if (end - start > MaxKeyNameLength)
                    return fail("key name longer than " + std::to_string(MaxKeyNameLength) + " characters");
                // Names are kept as (offset, length) pairs into m_text, which stays unchanged
                // until the walk below is done.
                m_names.emplace_back(start, end - start);
                if (sep == std::u16string::npos)
                    break;
                start = sep + 1;
            }
        }
        // Depth counts from \Registry: with rootDepth 2, a key "A\B\C" sits at level 5.
        if (m_rootDepth + m_names.size() > MaxKeyDepth)
            return fail("keys nested deeper than " + std::to_string(MaxKeyDepth) + " levels (this key is at level "
                        + std::to_string(m_rootDepth + m_names.size()) + " below \\Registry)");

        // Key-line seconds are Unix time turned into FILETIME ticks; with no number seconds is 0
        // and the time is UnixEpochFileTime.
        const std::uint64_t time = seconds * FileTimeTicksPerSecond + UnixEpochFileTime;
        std::size_t depth = 0;
        m_implied.clear();
        for (const auto &[start, length] : m_names) {
            std::u16string upper = upcase(std::u16string_view(m_text).substr(start, length));
            // m_stack holds root and then the nodes of the previous key's path, so m_stack[depth +
            // 1] is the previous key's name at this level: after "[A\B\C]", a line "[A\B\D]"
            // reuses A and B and creates only D.
            if (depth + 1 < m_stack.size() && m_stack[depth + 1]->upper == upper) {
                ++depth;
                continue;
            }
            // The first differing name cuts the stack back to the parent; a key repeated later in
            // the file, away from its first copy, becomes a second node that normalise merges
            // afterwards.
            m_stack.resize(depth + 1);
            RegNode *parent = m_stack.back();
            auto node = std::make_shared<RegNode>();
            node->name = m_text.substr(start, length);
            node->upper = std::move(upper);
            node->parent = parent;
            node->modified = time;
            parent->children.push_back(node);
            m_stack.push_back(node.get());
            // Each node created here is recorded so a following #time can set its time as well.
            m_implied.push_back(node.get());
            ++depth;
        }
        // Also needed when every name matched, as for a repeated key or a prefix of the previous
        // key: it drops the previous key's deeper levels.
        m_stack.resize(depth + 1);
        m_current = m_stack.back();
        // m_implied keeps only the ancestors created by this line; the key itself gets the time
        // directly below.
        if (!m_implied.empty())
            m_implied.pop_back(); // the key itself
        m_current->modified = time;
        return true;
    }

    // A value line is a quoted name or '@' for the default value (empty name), then '=', then
    // data: a bare quote, "str:" or "str(N):" for text, "dword:" with up to 8 hex digits, "hex:"
    // for binary or "hex(N):" for type N, both as byte lists.
    bool readValue(std::string_view line, std::size_t i)
    {
        if (!m_current)
            return fail("value before the first key");
        RegValue value;
        std::string what;
        if (line[i] == '@') {
            ++i;
        } else {
            ++i;
            if (!readEscaped(line, i, '"', value.name, what))
                return fail(what);
            if (value.name.size() > MaxValueNameLength)
                return fail("value name longer than " + std::to_string(MaxValueNameLength) + " characters");
        }
        skipBlanks(line, i);
        if (i >= line.size() || line[i] != '=')
            return fail("expected '=' after the value name");
        ++i;
        skipBlanks(line, i);

        bool isString = false;
        if (i < line.size() && line[i] == '"') {
            value.type = regtype::Sz;
            isString = true;
        } else if (startsWith(line, i, "str:")) {
            value.type = regtype::Sz;
            i += 4;
            isString = true;
        } else if (startsWith(line, i, "str(")) {
            i += 4;
            if (!readType(line, i, value.type))
                return fail("bad type in str(...)");
            isString = true;
        } else if (startsWith(line, i, "dword:")) {
            i += 6;
            std::uint64_t v;
            if (!readHex(line, i, 8, v) || !restIsBlank(line, i))
                return fail("bad dword value (expected 8 hex digits)");
            value.type = regtype::Dword;
            // Little-endian: "dword:00000010" stores 10 00 00 00.
            for (int k = 0; k < 4; ++k)
                value.data.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
        } else if (startsWith(line, i, "hex:")) {
            i += 4;
            value.type = regtype::Binary;
            if (!readHexData(line, i, value.data))
                return false;
        } else if (startsWith(line, i, "hex(")) {
            i += 4;
            if (!readType(line, i, value.type))
                return fail("bad type in hex(...)");
            if (!readHexData(line, i, value.data))
                return false;
        } else {
            return fail("unrecognised value data");
        }

        // String data is stored as UTF-16LE with a two-byte null terminator, whatever type str(N)
        // gave.
        if (isString) {
            if (i >= line.size() || line[i] != '"')
                return fail("expected a quoted text");
            ++i;
            if (!readEscaped(line, i, '"', m_text, what))
                return fail(what);
            if (!restIsBlank(line, i))
                return fail("unexpected text after the closing quote");
            appendUtf16Bytes(value.data, m_text);
            value.data.push_back(0);
            value.data.push_back(0);
        }
        MemoryRegistry::putValue(*m_current, std::move(value));
        return true;
    }

    // "N):" with N in hex.
    bool readType(std::string_view line, std::size_t &i, std::uint32_t &type)
    {
        // "2):" reads type 2 and leaves i after the colon; without "):" right after the digits it
        // fails.
        std::uint64_t v;
        if (!readHex(line, i, 8, v) || !startsWith(line, i, "):"))
            return false;
        i += 2;
        type = static_cast<std::uint32_t>(v);
        return true;
    }

    // Comma-separated bytes; a backslash at the end of a line continues the
    // list on the next line.
    bool readHexData(std::string_view line, std::size_t &i, std::vector<std::uint8_t> &data)
    {
        // Bytes take one or two hex digits ("a" gives 0x0a) and a trailing comma is allowed. A
        // backslash with only blanks after it pulls the next line from m_lines, which keeps error
        // line numbers right; the end of a line without it ends the data.
        for (;;) {
            skipBlanks(line, i);
            if (i == line.size())
                return true;
            if (line[i] == '\\' && restIsBlank(line, i + 1)) {
                if (!m_lines.next(line))
                    return fail("the file ends inside hex data (the file is truncated)");
                if (!m_lines.terminated())
                    return fail("the line is cut off (the file is truncated)");
                i = 0;
                continue;
            }
            const int hi = hexDigit(line[i]);
            if (hi < 0)
                return fail("bad hex data");
            ++i;
            int byte = hi;
            if (i < line.size() && hexDigit(line[i]) >= 0)
                byte = byte * 16 + hexDigit(line[i++]);
            data.push_back(static_cast<std::uint8_t>(byte));
            skipBlanks(line, i);
            if (i < line.size() && line[i] == ',')
                ++i;
            else if (i < line.size() && line[i] != '\\')
                return fail("bad hex data (expected ',')");
        }
    }

    Lines m_lines;
    RegNode &m_root;
    HiveHeader &m_header;
    ParseError &m_error;
    // Null until the first key line; options and values that need a key fail while it is null.
    RegNode *m_current = nullptr;
    // Path of the latest key from root down, used to place the next key line.
    std::vector<RegNode *> m_stack{&m_root};
    std::size_t m_rootDepth = 0; // levels of the hive's key below \Registry
    // Ancestors created by the latest key line, for #time.
    std::vector<RegNode *> m_implied;
    std::vector<std::pair<std::size_t, std::size_t>> m_names;
    // Scratch buffer for unescaped text, reused by every read.
    std::u16string m_text;
};

// Takes over values and attributes of from (which wins) and appends its
// children to into.
void absorb(RegNode &into, RegNode &from)
{
    // from's values go in after into's own through putValue; from's value list and index are
    // cleared afterwards.
    for (RegValue &v : from.values)
        MemoryRegistry::putValue(into, std::move(v));
    from.values.clear();
    from.valueIndex.clear();
    if (!from.className.empty())
        into.className = std::move(from.className);
    // A zero time in from counts as unset and leaves into's time.
    if (from.modified)
        into.modified = from.modified;
    // Only the Link flag is carried over; into's other flags stay as they were.
    into.flags |= from.flags & RegNode::Link;
    // Children are moved, not merged, so into may now hold two children of one name, which
    // normalise folds together.
    for (auto &child : from.children) {
        child->parent = &into;
        into.children.push_back(std::move(child));
    }
    from.children.clear();
}

bool upperLess(const std::shared_ptr<RegNode> &a, const std::shared_ptr<RegNode> &b)
{
    return a->upper < b->upper;
}

// Sorts every child list by upper-cased name and merges keys that occur
// more than once (the later one wins).
void normalise(RegNode &root)
{
    // Iterative depth-first walk, so deep trees need no recursion.
    std::vector<RegNode *> work{&root};
    while (!work.empty()) {
        RegNode *node = work.back();
        work.pop_back();
        auto &kids = node->children;
        bool ordered = true;
        // Strict < makes equal neighbours count as unordered and triggers the merge; a list
        // already strictly sorted is left untouched.
        for (std::size_t k = 1; k < kids.size() && ordered; ++k)
            ordered = kids[k - 1]->upper < kids[k]->upper;
        if (!ordered) {
            // stable_sort keeps duplicates in file order, so absorbing each later one into the
            // first kept one lets the later one win: children B, A, b become A and B with b merged
            // in.
            std::stable_sort(kids.begin(), kids.end(), upperLess);
            std::size_t out = 0;
            for (std::size_t k = 0; k < kids.size(); ++k) {
                if (out > 0 && kids[out - 1]->upper == kids[k]->upper) {
                    absorb(*kids[out - 1], *kids[k]);
                    // The merged node is marked Deleted and detached, and resize below drops it
                    // from the list.
                    kids[k]->flags |= RegNode::Deleted;
                    kids[k]->parent = nullptr;
                    continue;
                }
                if (out != k)
                    kids[out] = std::move(kids[k]);
                ++out;
            }
            kids.resize(out);
        }
        // Children merged in by absorb are visited too, so their own duplicates are folded when
        // their parent is popped.
        for (auto &child : kids)
            work.push_back(child.get());
    }
}

// --- writer ----------------------------------------------------------------

bool isHexChar(char16_t c)
{
    // appendEscaped uses this to see whether the next unit would extend a \x escape.
    return c < 0x80 && hexDigit(static_cast<char>(c)) >= 0;
}

void appendUnsignedHex(std::string &out, std::uint64_t v, int minDigits)
{
    char buf[24];
    // Pads to minDigits; with 1 the number takes as few digits as it needs.
    const int n = std::snprintf(buf, sizeof buf, "%0*llx", minDigits, static_cast<unsigned long long>(v));
    out.append(buf, static_cast<std::size_t>(n));
}

// column is the line position before the first byte. Each byte adds two digits and each comma one;
// once a comma takes the column past 76, a backslash, line break and two blanks follow and
// counting restarts at 2. After "@=hex:" (column 6) the first break comes after the 24th byte's
// comma, at column 78.
void appendHexBytes(std::string &out, const std::vector<std::uint8_t> &data, std::size_t column)
{
    static const char digits[] = "0123456789abcdef";
    for (std::size_t k = 0; k < data.size(); ++k) {
        out.push_back(digits[data[k] >> 4]);
        out.push_back(digits[data[k] & 15]);
        column += 2;
        if (k + 1 < data.size()) {
            out.push_back(',');
            if (++column > 76) {
                out.append("\\\n  ");
                column = 2;
            }
        }
    }
}

// column tracks the position on the output line so hex data wraps at the right place.
void appendValue(std::string &out, const RegValue &v)
{
    std::size_t column;
    if (v.name.empty()) {
        out.append("@=");
        column = 2;
    } else {
        out.push_back('"');
        // appendEscaped returns the bytes it wrote; the 3 adds the opening quote, closing quote
        // and '='.
        column = appendEscaped(out, v.name, Quote::String) + 3;
        out.append("\"=");
    }
    const std::size_t size = v.data.size();
    switch (v.type) {
    case regtype::Sz:
    case regtype::ExpandSz:
    case regtype::MultiSz:
        // Only properly terminated strings are written as text.
        if (size >= 2 && size % 2 == 0 && v.data[size - 1] == 0 && v.data[size - 2] == 0) {
            // Sz needs no prefix since a bare quoted string reads back as Sz. The text is rebuilt
            // from little-endian byte pairs and its final null dropped, so embedded nulls, as in
            // MultiSz, come out as octal escapes.
            if (v.type == regtype::ExpandSz)
                out.append("str(2):");
            else if (v.type == regtype::MultiSz)
                out.append("str(7):");
            std::u16string text(size / 2, u'\0');
            for (std::size_t k = 0; k < text.size(); ++k)
                text[k] = static_cast<char16_t>(v.data[2 * k] | v.data[2 * k + 1] << 8);
            text.pop_back();
            out.push_back('"');
            appendEscaped(out, text, Quote::String);
            out.append("\"\n");
            return;
        }
        break;
    // Dword needs exactly 4 bytes; any other size falls through to hex(N).
    case regtype::Dword:
        if (size == 4) {
            out.append("dword:");
            appendUnsignedHex(out, static_cast<std::uint32_t>(v.data[0] | v.data[1] << 8 | v.data[2] << 16)
                                       | static_cast<std::uint32_t>(v.data[3]) << 24,
                              8);
            out.push_back('\n');
            return;
        }
        break;
    default:
        break;
    }
    // Unterminated strings, wrong-sized dwords and all other types end here. Binary uses "hex:",
    // the rest "hex(N):" with N in minimal hex digits, and the prefix length is added to column so
    // wrapping accounts for it.
    const std::size_t before = out.size();
    if (v.type == regtype::Binary) {
        out.append("hex:");
    } else {
        out.append("hex(");
        appendUnsignedHex(out, v.type, 1);
        out.append("):");
    }
    appendHexBytes(out, v.data, column + (out.size() - before));
    out.push_back('\n');
}

// A key needs a section when it holds values, a class or the Link flag, or when none of its
// children are written, since only a written child implies its parent; a key with no children, or
// only volatile ones, still gets a section.
bool writesSection(const RegNode &node)
{
    if (!node.values.empty() || !node.className.empty() || (node.flags & RegNode::Link))
        return true;
    for (const auto &child : node.children)
        if (!(child->flags & RegNode::Volatile))
            return false;
    return true;
}

// The key line carries whole Unix seconds cut to 32 bits; the exact FILETIME follows as #time,
// high part in minimal hex and low part in 8 digits, so 0x1d9a0000beef gives "#time=1d9a0000beef",
// which readOption reads back with up to 16 digits.
void appendSection(std::string &out, const RegNode &node, std::string_view path)
{
    out.append("\n[");
    out.append(path);
    out.append("] ");
    const auto seconds = static_cast<std::uint32_t>(
        static_cast<std::int64_t>(node.modified - UnixEpochFileTime)
        / static_cast<std::int64_t>(FileTimeTicksPerSecond));
    out.append(std::to_string(seconds));
    out.append("\n#time=");
    appendUnsignedHex(out, node.modified >> 32, 1);
    appendUnsignedHex(out, node.modified & 0xFFFFFFFFu, 8);
    out.push_back('\n');
    if (!node.className.empty()) {
        out.append("#class=\"");
        appendEscaped(out, node.className, Quote::String);
        out.append("\"\n");
    }
    if (node.flags & RegNode::Link)
        out.append("#link\n");
    // Values in Wine's order (the server keeps them sorted by name).
    bool ordered = true;
    // The check uses !wineLess(next, prev), so equal neighbours pass; only an unordered list costs
    // a sorted copy of pointers, and the const node is never reordered.
    for (std::size_t k = 1; k < node.values.size() && ordered; ++k)
        ordered = !wineLess(node.values[k].name, node.values[k - 1].name);
    if (ordered) {
        for (const RegValue &v : node.values)
            appendValue(out, v);
        return;
    }
    std::vector<const RegValue *> sorted;
    sorted.reserve(node.values.size());
    for (const RegValue &v : node.values)
        sorted.push_back(&v);
    std::stable_sort(sorted.begin(), sorted.end(), [](const RegValue *a, const RegValue *b) {
        return wineLess(a->name, b->name);
    });
    for (const RegValue *v : sorted)
        appendValue(out, *v);
}

} // namespace

// Uses the shared table, so the first call builds it.
char16_t lowcase(char16_t c)
{
    return lowcaseTable()[c];
}

// Compares unit by unit after lower-casing, then by length: "abc" < "ABD" and "ab" < "AB1", while
// "AB" and "ab" are equal, so stable sorts keep their order.
bool wineLess(std::u16string_view a, std::u16string_view b)
{
    const auto &table = lowcaseTable();
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t k = 0; k < n; ++k) {
        const char16_t x = table[a[k]];
        const char16_t y = table[b[k]];
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

// Units above 127 become \x escapes, zero-padded to four digits when the next unit is a hex digit,
// since the reader takes up to four: U+00E9 then 'a' is written "\x00e9a", because "\xe9a" would
// read back as U+0E9A. Control units without a named escape get octal, padded to three digits
// before an octal digit: unit 1 then '5' becomes "\0015".
std::size_t appendEscaped(std::string &out, std::u16string_view text, Quote quote)
{
    const std::size_t before = out.size();
    char buf[16];
    for (std::size_t k = 0; k < text.size(); ++k) {
        const char16_t c = text[k];
        const bool nextHex = k + 1 < text.size() && isHexChar(text[k + 1]);
        if (c > 127) {
            const int n = std::snprintf(buf, sizeof buf, nextHex ? "\\x%04x" : "\\x%x", static_cast<unsigned>(c));
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        switch (c) {
        case 7: out.append("\\a"); continue;
        case 8: out.append("\\b"); continue;
        case 9: out.append("\\t"); continue;
        case 10: out.append("\\n"); continue;
        case 11: out.append("\\v"); continue;
        case 12: out.append("\\f"); continue;
        case 13: out.append("\\r"); continue;
        case 27: out.append("\\e"); continue;
        case u'\\': out.append("\\\\"); continue;
        // Quotes are escaped only in strings and brackets only in key names; otherwise they are
        // written unchanged.
        case u'"':
            if (quote == Quote::String) {
                out.append("\\\"");
                continue;
            }
            break;
        case u'[':
        case u']':
            if (quote == Quote::KeyName) {
                out.push_back('\\');
                out.push_back(static_cast<char>(c));
                continue;
            }
            break;
        default:
            break;
        }
        if (c < 32) {
            const bool nextOctal = k + 1 < text.size() && text[k + 1] >= u'0' && text[k + 1] <= u'7';
            const int n = std::snprintf(buf, sizeof buf, nextOctal ? "\\%03o" : "\\%o", static_cast<unsigned>(c));
            out.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        out.push_back(static_cast<char>(c));
    }
    // The count is in bytes of out, which appendValue uses as a column width.
    return out.size() - before;
}

// The scratch root gets no keys because the run stops at the first key line; header and error
// carry the results.
bool parseHeader(std::string_view text, HiveHeader &header, ParseError &error)
{
    RegNode scratch;
    return Parser(text, scratch, header, error).run(true);
}

// Sorting and merging run only after a successful parse; on failure root keeps the keys read
// before the error.
bool parseHive(std::string_view text, RegNode &root, HiveHeader &header, ParseError &error,
               std::size_t rootDepth)
{
    if (!Parser(text, root, header, error, rootDepth).run(false))
        return false;
    normalise(root);
    return true;
}

// normalise after absorb folds from's children into same-named children of into.
void mergeTree(RegNode &into, RegNode &from)
{
    absorb(into, from);
    normalise(into);
}

// The relative-to path is written with key-name escaping even when empty.
void writeHive(const RegNode &root, const HiveHeader &header, std::string &out)
{
    out.append(VersionLine);
    out.append("\n");
    out.append(RelativeToPrefix);
    appendEscaped(out, header.relativeTo, Quote::KeyName);
    out.append("\n");
    if (!header.arch.empty()) {
        // #arch is written after a blank line; the parser takes it only before the first key.
        out.append("\n#arch=");
        out.append(header.arch);
        out.append("\n");
    }

    // The hive's own key has a section only when it holds something.
    if (!root.values.empty() || !root.className.empty())
        appendSection(out, root, {});

    struct Frame {
        std::vector<const RegNode *> children; // in Wine's order
        std::size_t next = 0;
        std::size_t pathLength = 0; // of the path of the frame's node
    };
    auto childrenOf = [](const RegNode &node) {
        std::vector<const RegNode *> list;
        list.reserve(node.children.size());
        for (const auto &child : node.children)
            if (!(child->flags & RegNode::Volatile))
                list.push_back(child.get());
        std::stable_sort(list.begin(), list.end(), [](const RegNode *a, const RegNode *b) {
            return wineLess(a->name, b->name);
        });
        return list;
    };

    std::string path;
    std::vector<Frame> stack;
    // Each frame lists a node's written children in wineLess order; root's children start from an
    // empty path with no leading separator.
    stack.push_back({childrenOf(root), 0, 0});
    while (!stack.empty()) {
        Frame &top = stack.back();
        if (top.next == top.children.size()) {
            stack.pop_back();
            continue;
        }
        const RegNode &node = *top.children[top.next++];
        // Cuts path back to the parent's path before adding this child, dropping the previous
        // sibling's tail.
        path.resize(top.pathLength);
        // Names are joined by an escaped backslash, two backslash characters, which readKey turns
        // back into one before splitting.
        if (stack.size() > 1)
            path.append("\\\\");
        appendEscaped(path, node.name, Quote::KeyName);
        // A key without a section still gets a frame, so its children are written with the full
        // path.
        if (writesSection(node))
            appendSection(out, node, path);
        const std::size_t length = path.size();
        stack.push_back({childrenOf(node), 0, length});
    }
}

} // namespace platform::winereg
