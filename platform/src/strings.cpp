/*
 * Converts between UTF-8 and UTF-16 and upper-cases UTF-16 code units for case-insensitive
 * comparison. Decoding runs through decodeUtf8 one code point at a time, which both fromUtf8 and
 * isValidUtf8 drive, and encoding into UTF-16 goes through appendUtf16. Case mapping works per
 * code unit through a lookup table, so upcase keeps the string length and comparisons stay unit by
 * unit.
 */
#include "platform/strings.h"

namespace platform {

namespace {
#include "upcase_table.inc"

// ASCII is mapped directly ('a' 0x61 becomes 0x41); other units add a delta chosen by their high
// byte (the page) and low byte, wrapping in 16 bits.
inline char16_t upcaseUnit(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    return char16_t(c + kUpcasePages[kUpcasePageIndex[c >> 8]][c & 0xFF]);
}

inline bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c < 0xDC00; }
inline bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c < 0xE000; }
} // namespace

char16_t upcase(char16_t c)
{
    return upcaseUnit(c);
}

std::u16string upcase(std::u16string_view text)
{
    std::u16string out(text);
    for (auto &c : out)
        c = upcaseUnit(c);
    return out;
}

// Compares upcased code units numerically, not by locale; when one string is a prefix of the other
// the shorter sorts first, so "ab" against "ABC" gives -1.
int compareNoCase(std::u16string_view a, std::u16string_view b)
{
    const size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        const char16_t x = upcaseUnit(a[i]), y = upcaseUnit(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b)
{
    return a.size() == b.size() && compareNoCase(a, b) == 0;
}

// Malformed sequences (bad lead or continuation bytes, truncated
// sequences, overlong forms, encoded surrogates, code points above
// U+10FFFF) each become one U+FFFD; decoding resumes at the next byte.
bool decodeUtf8(std::string_view text, size_t &i, char32_t &cp)
{
    const size_t size = text.size();
    // On failure i and cp are left unchanged, so the caller decides how far to skip; on success i
    // moves past the whole sequence.
    if (i >= size)
        return false;
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
        cp = c;
        ++i;
        return true;
    }
    char32_t value;
    size_t len;
    char32_t min;
    // Continuation bytes (0x80 to 0xBF) and bytes 0xF8 and above match none of these patterns and
    // fail as lead bytes.
    if ((c & 0xE0) == 0xC0) { value = c & 0x1F; len = 2; min = 0x80; }
    else if ((c & 0xF0) == 0xE0) { value = c & 0x0F; len = 3; min = 0x800; }
    else if ((c & 0xF8) == 0xF0) { value = c & 0x07; len = 4; min = 0x10000; }
    else return false;
    if (size - i < len)
        return false;
    for (size_t k = 1; k < len; ++k) {
        const unsigned char cc = static_cast<unsigned char>(text[i + k]);
        if ((cc & 0xC0) != 0x80)
            return false;
        value = (value << 6) | (cc & 0x3F);
    }
    // The min check rejects overlong forms: C0 80 decodes to 0, below 0x80. E2 82 AC passes as
    // U+20AC.
    if (value < min || value > 0x10FFFF || (value >= 0xD800 && value < 0xE000))
        return false;
    cp = value;
    i += len;
    return true;
}

bool isValidUtf8(std::string_view text)
{
    char32_t cp;
    for (size_t i = 0; i < text.size();) {
        if (!decodeUtf8(text, i, cp))
            return false;
    }
    return true;
}

void appendUtf16(std::u16string &out, char32_t cp)
{
    // Expects a scalar value no higher than U+10FFFF, as decodeUtf8 yields. U+1F600 becomes 0xF600
    // after the subtraction, giving D83D then DE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(char16_t(cp));
    }
}

std::u16string fromUtf8(std::string_view text)
{
    std::u16string out;
    // Each byte produces at most one UTF-16 unit (a four-byte sequence gives two), so the
    // reservation is an upper bound.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        if (decodeUtf8(text, i, cp)) {
            appendUtf16(out, cp);
        } else {
            out.push_back(0xFFFD);
            ++i;
        }
    }
    return out;
}

// Unpaired surrogates become U+FFFD so that the result is valid UTF-8.
std::string toUtf8(std::u16string_view text)
{
    std::string out;
    // Only a lower bound: units above 0x7F take two or three bytes each.
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (isHighSurrogate(cp) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            // D83D DE00 combines to U+1F600, which the branches below encode as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (isHighSurrogate(cp) || isLowSurrogate(cp)) {
            cp = 0xFFFD;
        }
        if (cp < 0x80) {
            out.push_back(char(cp));
        } else if (cp < 0x800) {
            out.push_back(char(0xC0 | (cp >> 6)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(char(0xE0 | (cp >> 12)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (cp >> 18)));
            out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace platform
