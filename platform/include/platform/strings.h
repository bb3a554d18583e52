// UTF-16 helpers shared by the backends.
#pragma once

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

std::u16string fromUtf8(std::string_view text);
std::string toUtf8(std::u16string_view text);

} // namespace platform
