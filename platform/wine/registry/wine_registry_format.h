// Wine's registry file format ("WINE REGISTRY Version 2"): parser and
// writer working on detached RegNode trees.
//
// A file holds one hive: a header, then one section per key that Wine
// writes (keys with values, without subkeys, with a class, or links), in
// depth-first order with siblings sorted the way the Wine server keeps
// them (by lower-cased name). Keys without a section are implied by their
// children.
#pragma once

#include "platform/memory_registry.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::winereg {

// FILETIME of 1970-01-01 (the key lines carry Unix seconds).
inline constexpr std::uint64_t UnixEpochFileTime = 116444736000000000ull;
inline constexpr std::uint64_t FileTimeTicksPerSecond = 10000000ull;

struct HiveHeader {
    // The path after ";; All keys relative to ", unescaped
    // ("REGISTRY\Machine"); empty when the file has no such line.
    std::u16string relativeTo;
    int relativeToLine = 0;
    // The value of "#arch=" ("win64"); empty when absent.
    std::string arch;
};

struct ParseError {
    int line = 0;
    std::string what;
};

// Reads the header lines only (up to the first key line).
bool parseHeader(std::string_view text, HiveHeader &header, ParseError &error);

// Parses a whole file into a detached tree below root (root stands for the
// hive's own key, rootDepth levels below "\Registry"). Children come out
// sorted by RegNode::upper, duplicates merged (the later one wins), value
// indexes built. A key deeper than MaxKeyDepth is an error, so that every
// key loaded can be created again (by a restore) at the same place.
bool parseHive(std::string_view text, RegNode &root, HiveHeader &header, ParseError &error,
               std::size_t rootDepth = 0);

// Serialises the tree below root as Wine writes it: keys and values in
// Wine's order whatever their order in the tree; volatile keys left out.
void writeHive(const RegNode &root, const HiveHeader &header, std::string &out);

// Moves every child, value and attribute of from into into, merging keys of
// the same name (from wins for values and attributes). from is left empty.
void mergeTree(RegNode &into, RegNode &from);

// Pieces, exposed for tests ------------------------------------------------

enum class Quote {
    KeyName, // brackets escaped
    String,  // double quotes escaped
};
// Appends text escaped as Wine escapes names and strings; returns the
// number of characters appended.
std::size_t appendEscaped(std::string &out, std::u16string_view text, Quote quote);
// Order of sibling keys and of values in Wine's files.
bool wineLess(std::u16string_view a, std::u16string_view b);
// Per-unit lower case, the inverse of platform::upcase.
char16_t lowcase(char16_t c);

} // namespace platform::winereg
