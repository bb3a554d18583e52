// Upper-casing of UTF-16 units and the UTF-8 conversions.
#include "plain_check.h"

#include "platform/strings.h"

using namespace platform;

namespace {
test::Checker t;
#define CHECK(c) PP_CHECK(t, c)
#define EQUAL(a, b) PP_EQUAL(t, a, b)

void upcaseTable()
{
    t.group("upcase");
    struct Row {
        char16_t in, out;
    };
    const Row rows[] = {
        {u'a', u'A'}, {u'z', u'Z'}, {u'A', u'A'}, {u'_', u'_'}, {u'{', u'{'}, {u'`', u'`'},
        {0x00E9, 0x00C9},  // é
        {0x00FF, 0x0178},  // ÿ -> Ÿ, outside Latin-1
        {0x00DF, 0x00DF},  // ß: upper case is two letters, stays
        {0x0149, 0x0149},  // ŉ: likewise
        {0x00D7, 0x00D7},  // ×: no case
        {0x0130, 0x0130},  // İ is upper already
        {0x0436, 0x0416},  // Cyrillic zhe
        {0x0561, 0x0531},  // Armenian
        {0x1F00, 0x1F08},  // Greek extended
        // Windows' map, not Unicode's: these have a simple upper case but stay.
        {0x00B5, 0x00B5},  // micro sign
        {0x0131, 0x0131},  // dotless i
        {0x017F, 0x017F},  // long s
        {0x01C5, 0x01C5},  // title-case Dž
        {0x03C2, 0x03C2},  // final sigma
        {0x03D0, 0x03D0},  // beta symbol
        {0x1C80, 0x1C80},  // rounded ve
        {0x1C88, 0x1C88},  // unblended uk
        {0x1E9B, 0x1E9B},  // long s with dot above
        {0x1FBE, 0x1FBE},  // prosgegrammeni
        // ... and these map to their title-case letter, where Unicode has two letters.
        {0x1F80, 0x1F88},
        {0x1F97, 0x1F9F},
        {0x1FA7, 0x1FAF},
        {0x1FB3, 0x1FBC},
        {0x1FC3, 0x1FCC},
        {0x1FF3, 0x1FFC},
        {0x24D0, 0x24B6},  // circled a
        {0xFF41, 0xFF21},  // full-width a
        {0xD801, 0xD801},  // surrogates stay
        {0xDC28, 0xDC28},
        {0x4E2D, 0x4E2D},
        {0xFFFF, 0xFFFF},
    };
    for (const Row &row : rows)
        t.equal(int(upcase(row.in)), int(row.out), "upcase U+" + std::to_string(int(row.in)), __FILE__, __LINE__);
    // Every unit maps into the BMP and upper case is stable.
    bool stable = true;
    for (unsigned c = 0; c < 0x10000; ++c)
        stable = stable && upcase(upcase(char16_t(c))) == upcase(char16_t(c));
    CHECK(stable);
    EQUAL(upcase(std::u16string_view(u"Stra\u00DFe \u00FF")), std::u16string(u"STRA\u00DFE \u0178"));
}

void comparison()
{
    t.group("comparison");
    CHECK(equalsNoCase(u"Software", u"SOFTWARE"));
    CHECK(equalsNoCase(u"\u043A\u043B\u044E\u0447", u"\u041A\u041B\u042E\u0427"));
    CHECK(!equalsNoCase(u"abc", u"abcd"));
    CHECK(!equalsNoCase(u"\u00DF", u"SS"));
    // Names Windows keeps apart, and ones it merges, unlike Unicode case folding.
    CHECK(!equalsNoCase(u"\u017F", u"S"));
    CHECK(!equalsNoCase(u"\u03C2", u"\u03C3"));
    CHECK(!equalsNoCase(u"\u00B5", u"\u03BC"));
    CHECK(equalsNoCase(u"\u1F80", u"\u1F88"));
    CHECK(compareNoCase(u"a", u"B") < 0);
    CHECK(compareNoCase(u"Z", u"_") < 0); // upper-cased: 'Z' < '_'
    CHECK(compareNoCase(u"_", u"a") > 0); // 'A' < '_'
    CHECK(compareNoCase(u"ab", u"AB") == 0);
    CHECK(compareNoCase(u"ab", u"abc") < 0);
    CHECK(compareNoCase(u"abc", u"AB") > 0);
    CHECK(compareNoCase(u"", u"") == 0);
}

void utf8()
{
    t.group("utf8");
    const std::u16string mixed = u"a\u00E9\u4E2D\U0001F30E";
    EQUAL(toUtf8(mixed), std::string("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8C\x8E"));
    EQUAL(fromUtf8(toUtf8(mixed)), mixed);
    struct Row {
        std::string in;
        std::u16string out;
    };
    const Row rows[] = {
        {"plain", u"plain"},
        {"\xE2\x82", u"\uFFFD\uFFFD"},             // truncated at the end
        {"\xE2\x82" "a", u"\uFFFD\uFFFDa"},         // truncated, text follows
        {"\xC0\xAF", u"\uFFFD\uFFFD"},             // overlong '/'
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},   // overlong
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},   // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}, // above U+10FFFF
        {"\xFF" "b", u"\uFFFDb"},
        {"\x80", u"\uFFFD"},
        {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Row &row : rows)
        t.equal(fromUtf8(row.in), row.out, "fromUtf8 of " + std::to_string(row.in.size()) + " bytes", __FILE__,
                __LINE__);
    // Unpaired surrogates become U+FFFD: the output is always valid UTF-8.
    EQUAL(toUtf8(std::u16string(u"a") + char16_t(0xD800) + u"b"), std::string("a\xEF\xBF\xBD" "b"));
    EQUAL(toUtf8(std::u16string(1, char16_t(0xDC00))), std::string("\xEF\xBF\xBD"));
    EQUAL(toUtf8(std::u16string(1, char16_t(0xD83C))), std::string("\xEF\xBF\xBD"));
}
} // namespace

int main()
{
    upcaseTable();
    comparison();
    utf8();
    return t.finish();
}
