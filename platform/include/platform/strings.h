// UTF-16 helpers shared by the backends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// Windows' per-unit upper-casing (RtlUpcaseUnicodeChar): one UTF-16 unit
// maps to one unit, by the table Windows uses (generated from Wine by
// scripts/upcase-oracle.c); units the table does not change stay.
char16_t upcase(char16_t c);
std::u16string upcase(std::u16string_view text);
bool equalsNoCase(std::u16string_view a, std::u16string_view b);
// <0, 0, >0 comparing the upper-cased forms unit by unit.
int compareNoCase(std::u16string_view a, std::u16string_view b);

// Invalid UTF-8 becomes U+FFFD; unpaired surrogates become U+FFFD.
std::u16string fromUtf8(std::string_view text);
std::string toUtf8(std::u16string_view text);

// Decodes the UTF-8 sequence at text[i] and moves i past it. Strict: an
// overlong form, an encoded surrogate, a code point above U+10FFFF or a cut
// sequence gives false and leaves i as it was.
bool decodeUtf8(std::string_view text, std::size_t &i, char32_t &cp);
bool isValidUtf8(std::string_view text);
// Appends a code point as one UTF-16 unit or a surrogate pair.
void appendUtf16(std::u16string &out, char32_t cp);

} // namespace platform
