/*
 * Runs a table of named cases, each a list of steps, against whatever Registry the caller's
 * factory supplies, and counts the steps that give what the table expects. For each case the
 * driver creates a fresh key below HKEY_CURRENT_USER under a per-run random name and hands its
 * handle to a Runner as slot R. It runs every step in order, then closes and deletes the whole key
 * tree and checks that it is gone. Steps refer to handles only by slot number: Open, Create and
 * OpenViaUsers steps store new handles in slots that later steps read, so the order of steps
 * within a case matters. Each failure is written to the stream with the case name, the 1-based
 * step number and a description, and the return value is the failure count.
 */
#include "registry_conformance.h"

#include "platform/strings.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <sstream>
#include <vector>

namespace platform::conformance {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Expected status that only has to be a failure.
constexpr Status AnyError = -1;
// Handle slots: 0 is the case's own key; the others are filled by steps.
constexpr int R = 0;
// Steps use slots 0 to Slots-1. The Runner keeps Slots+1 handles so that index Slots can hold
// Bogus, while m_open tracks only 0 to Slots-1.
constexpr int Slots = 10;
// A slot whose handle was never valid.
constexpr int Bogus = Slots;
// Wildcard for Step::created: left at this value, the runner skips the new-or-existing check. It
// shares -1 with AnyError, but the two are compared in different fields.
constexpr int Any = -1;

// Every operation the runner knows. Runner::run switches on it, and describe turns it into the
// operation name in failure lines.
enum class Op {
    Open,
    Create,
    Close,
    EnumKey,      // one index: status and name
    EnumKeys,     // all subkeys in order, then NoMoreItems
    EnumValue,    // one index: status only
    EnumValues,   // all value names, in any order, with their data
    Set,
    Query,
    QueryType,    // type without data
    DeleteValue,
    DeleteKey,
    Info,
    SamePlace,    // canonicalPath of two slots equal (or not), without case
    PlaceTail,    // canonicalPath of a slot is the case key's path plus a tail, case kept
    OpenViaUsers, // opens the case key by its path below HKEY_USERS
};

// One row of a case: the operation, the slot whose handle it acts on, the status it should return
// and what it should yield. Only the fields an Op reads matter. The builders below set those, and
// the rest keep their defaults. path is also the value name for value steps, the expected name for
// EnumKey and the expected tail for PlaceTail.
struct Step {
    explicit Step(Op o) : op(o) {}
    Op op;
    // Defaults to R so that steps on the case's own key need no slot argument.
    int slot = R;
    std::u16string path; // subkey path or value name
    // Compared through statusMatches, so AnyError accepts any status other than Success.
    Status expect = err::Success;
    // Open and Create store the handle only when this is above zero; otherwise the runner closes
    // the new handle at once. Slot R is therefore never overwritten by those steps.
    int out = -1;                 // slot that receives the handle
    // 1 expects a newly made key and 0 an existing one. It is checked only when the call succeeds.
    int created = Any;            // Create: 0 or 1 when checked
    std::uint32_t access = KeyAllAccess;
    std::uint32_t index = 0;
    // For Set, the type to store; for Query and QueryType, the type expected back.
    std::uint32_t type = 0;
    Bytes data;
    std::vector<std::u16string> names;
    // When empty, EnumValues compares names only and ignores the data returned.
    std::vector<Bytes> datas;     // EnumValues: data per name
    // Only the five counters set by info() are compared; lastWriteTime here is never read.
    KeyInfo info;
    // When true, the returned lastWriteTime must be nonzero; its actual value is not compared.
    bool checkTime = false;
    int other = R; // SamePlace: the second slot
};

// Builds an Open step relative to the parent slot's handle. A positive out receives the new handle
// for later steps.
Step open(int parent, std::u16string path, Status expect, int out = -1, std::uint32_t access = KeyAllAccess)
{
    Step s(Op::Open);
    s.slot = parent;
    s.path = std::move(path);
    s.expect = expect;
    s.out = out;
    s.access = access;
    return s;
}

// Reuses open's field setup and changes only op and created, so Open and Create steps differ in
// nothing else.
Step create(int parent, std::u16string path, Status expect, int out = -1, int created = Any,
            std::uint32_t access = KeyAllAccess)
{
    Step s = open(parent, std::move(path), expect, out, access);
    s.op = Op::Create;
    s.created = created;
    return s;
}

Step close(int slot, Status expect = err::Success)
{
    Step s(Op::Close);
    s.slot = slot;
    s.expect = expect;
    return s;
}

// An empty name means only the status is checked. A nonempty one must equal the returned name
// exactly, case included.
Step enumKey(int slot, std::uint32_t index, Status expect, std::u16string name = {})
{
    Step s(Op::EnumKey);
    s.slot = slot;
    s.index = index;
    s.expect = expect;
    s.path = std::move(name);
    return s;
}

// names is the full expected list in enumeration order. It is compared exactly, and the walk must
// end with NoMoreItems.
Step enumKeys(int slot, std::vector<std::u16string> names)
{
    Step s(Op::EnumKeys);
    s.slot = slot;
    s.names = std::move(names);
    return s;
}

// Checks the status only; the runner never compares the name it gets back.
Step enumValue(int slot, std::uint32_t index, Status expect)
{
    Step s(Op::EnumValue);
    s.slot = slot;
    s.index = index;
    s.expect = expect;
    return s;
}

// names may come in any order. datas, when given, pairs with names by position, so datas[i] is the
// data of names[i].
Step enumValues(int slot, std::vector<std::u16string> names, std::vector<Bytes> datas = {})
{
    Step s(Op::EnumValues);
    s.slot = slot;
    s.names = std::move(names);
    s.datas = std::move(datas);
    return s;
}

Step set(int slot, std::u16string name, std::uint32_t type, Bytes data, Status expect = err::Success)
{
    Step s(Op::Set);
    s.slot = slot;
    s.path = std::move(name);
    s.type = type;
    s.data = std::move(data);
    s.expect = expect;
    return s;
}

// type and data are the expected results. They are not examined when the expected status is a
// failure.
Step query(int slot, std::u16string name, Status expect, std::uint32_t type = 0, Bytes data = {})
{
    Step s(Op::Query);
    s.slot = slot;
    s.path = std::move(name);
    s.expect = expect;
    s.type = type;
    s.data = std::move(data);
    return s;
}

// Same as query, but the runner passes no data buffer, so only the type is compared.
Step queryType(int slot, std::u16string name, Status expect, std::uint32_t type = 0)
{
    Step s = query(slot, std::move(name), expect, type);
    s.op = Op::QueryType;
    return s;
}

Step deleteValue(int slot, std::u16string name, Status expect)
{
    Step s(Op::DeleteValue);
    s.slot = slot;
    s.path = std::move(name);
    s.expect = expect;
    return s;
}

// An empty path deletes the handle's own key, as the delete keys case shows.
Step deleteKey(int slot, std::u16string path, Status expect)
{
    Step s(Op::DeleteKey);
    s.slot = slot;
    s.path = std::move(path);
    s.expect = expect;
    return s;
}

// The numeric arguments map in order onto subKeys, maxSubKeyLength, values, maxValueNameLength and
// maxValueDataLength. Their zero defaults also suit failure cases, where they are not read.
Step info(int slot, Status expect, std::uint32_t subKeys = 0, std::uint32_t maxSubKey = 0,
          std::uint32_t values = 0, std::uint32_t maxValueName = 0, std::uint32_t maxValueData = 0,
          bool checkTime = false)
{
    Step s(Op::Info);
    s.slot = slot;
    s.expect = expect;
    s.info.subKeys = subKeys;
    s.info.maxSubKeyLength = maxSubKey;
    s.info.values = values;
    s.info.maxValueNameLength = maxValueName;
    s.info.maxValueDataLength = maxValueData;
    s.checkTime = checkTime;
    return s;
}

// Data builders.
Bytes utf16(std::u16string_view text)
{
    // Little-endian UTF-16 with no terminator, low byte first. For example, u"ab" gives 61 00 62
    // 00, which is four bytes.
    Bytes b;
    for (char16_t c : text) {
        b.push_back(std::uint8_t(c & 0xFF));
        b.push_back(std::uint8_t(c >> 8));
    }
    return b;
}

// A string with its terminating NUL, as programs usually store it.
Bytes sz(std::u16string_view text)
{
    // For example, sz(u"text") is 8 bytes of text plus 00 00, 10 bytes in all. That is why the key
    // information case expects 10 as the longest data for sz(u"1234").
    Bytes b = utf16(text);
    b.push_back(0);
    b.push_back(0);
    return b;
}

// Each item carries its own NUL, and one more NUL ends the list. multiSz({u"a", u"b"}) gives 61 00
// 00 00 62 00 00 00 00 00, 10 bytes.
Bytes multiSz(std::initializer_list<std::u16string_view> items)
{
    Bytes b;
    for (auto item : items) {
        Bytes s = sz(item);
        b.insert(b.end(), s.begin(), s.end());
    }
    b.push_back(0);
    b.push_back(0);
    return b;
}

// Little-endian, so dword(7) is 07 00 00 00 and dword(0xDEADBEEF) is EF BE AD DE.
Bytes dword(std::uint32_t v)
{
    return {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16), std::uint8_t(v >> 24)};
}

// Little-endian over eight bytes, so qword(0x0102030405060708) gives 08 07 06 05 04 03 02 01.
Bytes qword(std::uint64_t v)
{
    Bytes b;
    for (int i = 0; i < 8; ++i)
        b.push_back(std::uint8_t(v >> (8 * i)));
    return b;
}

// Byte i is (i*7+3) mod 256, so pattern(3) is 03 0A 11. Because 7 is odd, the sequence repeats
// only every 256 bytes, so a shifted or truncated copy of the 300000-byte value does not compare
// equal.
Bytes pattern(std::size_t size)
{
    Bytes b(size);
    for (std::size_t i = 0; i < size; ++i)
        b[i] = std::uint8_t((i * 7 + 3) & 0xFF);
    return b;
}

// The length check comes first so that substr never runs past the end; the prefix itself is
// compared without case.
bool startsWithNoCase(std::u16string_view text, std::u16string_view prefix)
{
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// Reuses expect as a flag. Success asks for canonical paths that are equal without case, and
// AnyError asks for paths that differ.
Step samePlace(int a, int b, bool same)
{
    Step s(Op::SamePlace);
    s.slot = a;
    s.other = b;
    s.expect = same ? err::Success : AnyError;
    return s;
}

// tail is what the slot's canonical path must add to the case key's path. An empty tail means the
// two paths are identical.
Step placeTail(int slot, std::u16string tail)
{
    Step s(Op::PlaceTail);
    s.slot = slot;
    s.path = std::move(tail);
    return s;
}

// Takes no slot. The runner reopens the case key (slot R) through HKEY_USERS and stores the handle
// in out.
Step openViaUsers(int out)
{
    Step s(Op::OpenViaUsers);
    s.out = out;
    return s;
}

std::u16string repeat(char16_t c, std::size_t n)
{
    return std::u16string(n, c);
}

// name is what the filter matches against and what starts every failure line of the case.
struct Case {
    const char *name;
    std::vector<Step> steps;
};

// The tables --------------------------------------------------------------------

std::vector<Case> cases()
{
    // 255 units is the longest key name the table expects to work; info then reports 255 as the
    // longest subkey name.
    const std::u16string name255 = repeat(u'k', 255);
    const std::u16string valueName1000 = repeat(u'v', 1000);
    // Each case starts on an empty key, so every expected list and count begins from nothing.
    // Worked numbers: in default value, the longest name is 5 ("first") and the longest data is 16
    // (sz(u"default") is 7 units plus a NUL, times 2 bytes). In key information, the root has 2
    // subkeys, the longest being "abcd" at 4, and 3 values, the longest name being "longname" at
    // 8; "abcd" itself has one subkey, "deeper name", 11 units long. The sorting case expects "10"
    // before "9" and "~" (0x7E) before "Éa" (0xC9).
    return {
        {"create and open",
         {
             create(R, u"a", err::Success, 1, 1),
             create(R, u"a", err::Success, 2, 0),
             open(R, u"a", err::Success, 3),
             open(R, u"missing", err::FileNotFound),
             open(R, u"a\\missing", err::FileNotFound),
             open(R, u"missing\\a", err::FileNotFound),
             create(R, u"a\\b\\c", err::Success, 4, 1),
             open(R, u"a\\b", err::Success, 5),
             open(1, u"b\\c", err::Success, 6),
             enumKeys(5, {u"c"}),
             enumKeys(R, {u"a"}),
             close(1),
             close(2),
             open(3, u"b", err::Success, 7),
         }},
        {"empty subkey opens the key itself",
         {
             open(R, u"", err::Success, 1),
             set(1, u"v", regtype::Dword, dword(7)),
             query(R, u"v", err::Success, regtype::Dword, dword(7)),
             create(R, u"", err::Success, 2, 0),
             query(2, u"v", err::Success, regtype::Dword, dword(7)),
             close(1),
             close(2),
             query(R, u"v", err::Success, regtype::Dword, dword(7)),
         }},
        {"path separators",
         {
             create(R, u"t\\", err::Success, 1, 1),
             enumKeys(R, {u"t"}),
             open(R, u"t\\", err::Success, 2),
             create(R, u"t\\u\\", err::Success, 3, 1),
             open(R, u"t\\u", err::Success, 4),
             open(R, u"\\t", err::BadPathname),
             create(R, u"\\t", AnyError),
             // Slashes are ordinary characters in key names.
             create(R, u"x/y", err::Success, 5, 1),
             enumKeys(R, {u"t", u"x/y"}),
         }},
        {"names are case-insensitive and keep their case",
         {
             create(R, u"MixedCase", err::Success, 1, 1),
             open(R, u"mixedcase", err::Success, 2),
             open(R, u"MIXEDCASE", err::Success, 3),
             create(R, u"mIXEDcASE", err::Success, 4, 0),
             enumKeys(R, {u"MixedCase"}),
             create(R, u"\u00C9t\u00E9", err::Success, 5, 1),
             open(R, u"\u00E9T\u00C9", err::Success, 6),
             create(R, u"\u041A\u043B\u044E\u0447", err::Success, 7, 1),
             open(R, u"\u043A\u041B\u042E\u0427", err::Success, 8),
             enumKeys(R, {u"MixedCase", u"\u00C9t\u00E9", u"\u041A\u043B\u044E\u0447"}),
             set(R, u"Value", regtype::Dword, dword(1)),
             query(R, u"VALUE", err::Success, regtype::Dword, dword(1)),
             // Setting again under another case replaces the value and
             // keeps the stored name.
             set(R, u"vALUE", regtype::Dword, dword(2)),
             enumValues(R, {u"Value"}, {dword(2)}),
             deleteValue(R, u"value", err::Success),
             enumValues(R, {}),
             deleteKey(R, u"MIXEDCASE", err::Success),
             open(R, u"MixedCase", err::FileNotFound),
         }},
        {"subkeys enumerate sorted by name without case",
         {
             create(R, u"b", err::Success),
             create(R, u"\u00C9a", err::Success),
             create(R, u"A", err::Success),
             create(R, u"~", err::Success),
             create(R, u"a1", err::Success),
             create(R, u"z", err::Success),
             create(R, u"C", err::Success),
             create(R, u"10", err::Success),
             create(R, u"9", err::Success),
             enumKeys(R, {u"10", u"9", u"A", u"a1", u"b", u"C", u"z", u"~", u"\u00C9a"}),
             enumKey(R, 0, err::Success, u"10"),
             enumKey(R, 8, err::Success, u"\u00C9a"),
             enumKey(R, 9, err::NoMoreItems),
             enumKey(R, 1000, err::NoMoreItems),
             deleteKey(R, u"a1", err::Success),
             enumKeys(R, {u"10", u"9", u"A", u"b", u"C", u"z", u"~", u"\u00C9a"}),
         }},
        {"value data round trip",
         {
             set(R, u"sz", regtype::Sz, sz(u"text")),
             query(R, u"sz", err::Success, regtype::Sz, sz(u"text")),
             set(R, u"unterminated", regtype::Sz, utf16(u"text")),
             query(R, u"unterminated", err::Success, regtype::Sz, utf16(u"text")),
             set(R, u"odd", regtype::Sz, {'a', 'b', 'c'}),
             query(R, u"odd", err::Success, regtype::Sz, {'a', 'b', 'c'}),
             set(R, u"inner nul", regtype::Sz, sz(std::u16string(u"a\0b", 3))),
             query(R, u"inner nul", err::Success, regtype::Sz, sz(std::u16string(u"a\0b", 3))),
             set(R, u"empty sz", regtype::Sz, {}),
             query(R, u"empty sz", err::Success, regtype::Sz, {}),
             set(R, u"expand", regtype::ExpandSz, sz(u"%SystemRoot%\\x")),
             query(R, u"expand", err::Success, regtype::ExpandSz, sz(u"%SystemRoot%\\x")),
             set(R, u"multi", regtype::MultiSz, multiSz({u"a", u"b"})),
             query(R, u"multi", err::Success, regtype::MultiSz, multiSz({u"a", u"b"})),
             set(R, u"binary", regtype::Binary, {0, 1, 0xFF}),
             query(R, u"binary", err::Success, regtype::Binary, {0, 1, 0xFF}),
             set(R, u"empty binary", regtype::Binary, {}),
             query(R, u"empty binary", err::Success, regtype::Binary, {}),
             set(R, u"dword", regtype::Dword, dword(0xDEADBEEF)),
             query(R, u"dword", err::Success, regtype::Dword, dword(0xDEADBEEF)),
             set(R, u"short dword", regtype::Dword, {1, 2}),
             query(R, u"short dword", err::Success, regtype::Dword, {1, 2}),
             set(R, u"big endian", regtype::DwordBigEndian, {0, 0, 0, 5}),
             query(R, u"big endian", err::Success, regtype::DwordBigEndian, {0, 0, 0, 5}),
             set(R, u"qword", regtype::Qword, qword(0x0102030405060708ull)),
             query(R, u"qword", err::Success, regtype::Qword, qword(0x0102030405060708ull)),
             set(R, u"none", regtype::None, {9}),
             query(R, u"none", err::Success, regtype::None, {9}),
             set(R, u"resource list", regtype::ResourceList, {1, 2, 3}),
             query(R, u"resource list", err::Success, regtype::ResourceList, {1, 2, 3}),
             set(R, u"own type", 100, {4, 5}),
             query(R, u"own type", err::Success, 100, {4, 5}),
             set(R, u"large", regtype::Binary, pattern(300000)),
             query(R, u"large", err::Success, regtype::Binary, pattern(300000)),
             queryType(R, u"qword", err::Success, regtype::Qword),
             // A value set again changes type and data.
             set(R, u"sz", regtype::Binary, {7}),
             query(R, u"sz", err::Success, regtype::Binary, {7}),
             query(R, u"missing", err::FileNotFound),
             queryType(R, u"missing", err::FileNotFound),
         }},
        {"value names",
         {
             set(R, u"back\\slash", regtype::Dword, dword(1)),
             query(R, u"back\\slash", err::Success, regtype::Dword, dword(1)),
             set(R, u"\u00FCml\u00E4ut \u4E2D", regtype::Dword, dword(2)),
             query(R, u"\u00DCML\u00C4UT \u4E2D", err::Success, regtype::Dword, dword(2)),
             set(R, valueName1000, regtype::Dword, dword(3)),
             query(R, valueName1000, err::Success, regtype::Dword, dword(3)),
             set(R, u" ", regtype::Dword, dword(4)),
             query(R, u" ", err::Success, regtype::Dword, dword(4)),
             enumValues(R, {u"back\\slash", u"\u00FCml\u00E4ut \u4E2D", valueName1000, u" "},
                        {dword(1), dword(2), dword(3), dword(4)}),
             // A value and a subkey of the same name are unrelated.
             create(R, u"back\\slash", err::Success, 1, 1),
             query(R, u"back\\slash", err::Success, regtype::Dword, dword(1)),
             open(R, u"back", err::Success, 2),
             enumValues(2, {}),
         }},
        {"default value",
         {
             query(R, u"", err::FileNotFound),
             deleteValue(R, u"", err::FileNotFound),
             set(R, u"first", regtype::Dword, dword(1)),
             set(R, u"", regtype::Sz, sz(u"default")),
             query(R, u"", err::Success, regtype::Sz, sz(u"default")),
             enumValues(R, {u"first", u""}, {dword(1), sz(u"default")}),
             info(R, err::Success, 0, 0, 2, 5, 16),
             deleteValue(R, u"", err::Success),
             query(R, u"", err::FileNotFound),
             enumValues(R, {u"first"}),
         }},
        {"delete values",
         {
             set(R, u"a", regtype::Dword, dword(1)),
             set(R, u"b", regtype::Dword, dword(2)),
             set(R, u"c", regtype::Dword, dword(3)),
             deleteValue(R, u"B", err::Success),
             deleteValue(R, u"b", err::FileNotFound),
             query(R, u"b", err::FileNotFound),
             enumValues(R, {u"a", u"c"}, {dword(1), dword(3)}),
             enumValue(R, 2, err::NoMoreItems),
             set(R, u"b", regtype::Dword, dword(4)),
             enumValues(R, {u"a", u"b", u"c"}, {dword(1), dword(4), dword(3)}),
         }},
        {"long key names",
         {
             create(R, name255, err::Success, 1, 1),
             open(R, name255, err::Success, 2),
             enumKeys(R, {name255}),
             info(R, err::Success, 1, 255, 0, 0, 0),
             create(1, name255, err::Success, 3, 1),
             open(R, name255 + u"\\" + name255, err::Success, 4),
         }},
        {"delete keys",
         {
             create(R, u"p\\q\\r", err::Success),
             deleteKey(R, u"p", err::AccessDenied),
             deleteKey(R, u"p\\q", err::AccessDenied),
             open(R, u"p\\q", err::Success, 1),
             deleteKey(1, u"R", err::Success),
             enumKeys(1, {}),
             deleteKey(1, u"r", err::FileNotFound),
             deleteKey(R, u"p\\q", err::Success),
             deleteKey(R, u"missing", err::FileNotFound),
             deleteKey(R, u"p", err::Success),
             open(R, u"p", err::FileNotFound),
             enumKeys(R, {}),
             // A key is created again after its deletion, empty.
             create(R, u"p", err::Success, 2, 1),
             enumValues(2, {}),
             // An empty path deletes the key of the handle.
             create(R, u"self", err::Success, 3, 1),
             deleteKey(3, u"", err::Success),
             open(R, u"self", err::FileNotFound),
         }},
        {"handle on a deleted key",
         {
             create(R, u"gone", err::Success, 1, 1),
             open(R, u"gone", err::Success, 2),
             set(1, u"v", regtype::Dword, dword(1)),
             deleteKey(R, u"gone", err::Success),
             enumKey(1, 0, err::KeyDeleted),
             enumValue(1, 0, err::KeyDeleted),
             query(1, u"v", err::KeyDeleted),
             set(1, u"v", regtype::Dword, dword(2), err::KeyDeleted),
             deleteValue(1, u"v", err::KeyDeleted),
             info(1, err::KeyDeleted),
             open(1, u"", err::KeyDeleted),
             open(1, u"x", err::KeyDeleted),
             create(1, u"x", err::KeyDeleted),
             deleteKey(1, u"", err::KeyDeleted),
             query(2, u"v", err::KeyDeleted),
             // A new key of the same name is a different key.
             create(R, u"gone", err::Success, 3, 1),
             query(3, u"v", err::FileNotFound),
             query(2, u"v", err::KeyDeleted),
             close(1),
             close(2),
             close(1, err::InvalidHandle),
         }},
        {"invalid handles",
         {
             enumKey(Bogus, 0, err::InvalidHandle),
             query(Bogus, u"v", err::InvalidHandle),
             open(Bogus, u"x", err::InvalidHandle),
             close(Bogus, err::InvalidHandle),
             open(R, u"", err::Success, 1),
             close(1),
             enumKey(1, 0, err::InvalidHandle),
             enumValue(1, 0, err::InvalidHandle),
             set(1, u"v", regtype::Dword, dword(1), err::InvalidHandle),
             info(1, err::InvalidHandle),
             close(1, err::InvalidHandle),
         }},
        {"access rights of a handle",
         {
             set(R, u"v", regtype::Dword, dword(1)),
             create(R, u"sub", err::Success),
             open(R, u"", err::Success, 1, KeyRead),
             query(1, u"v", err::Success, regtype::Dword, dword(1)),
             enumKeys(1, {u"sub"}),
             set(1, u"w", regtype::Dword, dword(2), err::AccessDenied),
             deleteValue(1, u"v", err::AccessDenied),
             open(R, u"", err::Success, 2, keyaccess::SetValue),
             query(2, u"v", err::AccessDenied),
             enumKey(2, 0, err::AccessDenied),
             set(2, u"w", regtype::Dword, dword(2)),
             query(R, u"w", err::Success, regtype::Dword, dword(2)),
         }},
        {"two handles on one key",
         {
             create(R, u"shared", err::Success, 1, 1),
             open(R, u"SHARED", err::Success, 2),
             set(1, u"v", regtype::Sz, sz(u"one")),
             query(2, u"v", err::Success, regtype::Sz, sz(u"one")),
             set(2, u"v", regtype::Sz, sz(u"two")),
             query(1, u"v", err::Success, regtype::Sz, sz(u"two")),
             create(1, u"child", err::Success, 3, 1),
             enumKeys(2, {u"child"}),
             deleteValue(2, u"v", err::Success),
             query(1, u"v", err::FileNotFound),
             deleteKey(2, u"child", err::Success),
             enumKeys(1, {}),
             query(3, u"x", err::KeyDeleted),
         }},
        {"canonical path of a key",
         {
             create(R, u"Mixed\\Inner", err::Success, 1, 1),
             open(R, u"MIXED\\inner", err::Success, 2, KeyRead),
             placeTail(1, u"\\Mixed\\Inner"),
             placeTail(2, u"\\Mixed\\Inner"),
             samePlace(1, 2, true),
             open(2, u"", err::Success, 3),
             samePlace(3, 1, true),
             // HKEY_CURRENT_USER is a key of HKEY_USERS: both paths reach it.
             openViaUsers(4),
             samePlace(4, R, true),
             samePlace(4, 1, false),
             create(R, u"Mixed\\Other", err::Success, 5),
             samePlace(5, 1, false),
             placeTail(R, u""),
         }},
        {"key information",
         {
             info(R, err::Success, 0, 0, 0, 0, 0, true),
             create(R, u"ab", err::Success),
             create(R, u"abcd", err::Success),
             create(R, u"abcd\\deeper name", err::Success),
             set(R, u"x", regtype::Dword, dword(1)),
             set(R, u"longname", regtype::Sz, sz(u"1234")),
             set(R, u"", regtype::Binary, pattern(3)),
             info(R, err::Success, 2, 4, 3, 8, 10, true),
             open(R, u"ab", err::Success, 1),
             // Subkeys are not counted as values.
             info(1, err::Success, 0, 0, 0, 0, 0, true),
             open(R, u"abcd", err::Success, 2),
             info(2, err::Success, 1, 11, 0, 0, 0, true),
         }},
    };
}

// The runner ------------------------------------------------------------------

std::string text(std::u16string_view s)
{
    // Long strings are cut to their first 20 units plus the total length, so failure lines stay
    // readable. The 1000-unit value name prints as 20 'v's followed by "...(1000 units)".
    if (s.size() > 40)
        return toUtf8(s.substr(0, 20)) + "...(" + std::to_string(s.size()) + " units)";
    return toUtf8(s);
}

// Builds the operation part of a failure line: the operation name, the acting slot as hN, and, for
// steps that take a key path or value name, that string quoted.
std::string describe(const Step &s)
{
    std::ostringstream d;
    switch (s.op) {
    case Op::Open: d << "openKey"; break;
    case Op::Create: d << "createKey"; break;
    case Op::Close: d << "closeKey"; break;
    case Op::EnumKey: d << "enumKey #" << s.index; break;
    case Op::EnumKeys: d << "enumKey (all)"; break;
    case Op::EnumValue: d << "enumValue #" << s.index; break;
    case Op::EnumValues: d << "enumValue (all)"; break;
    case Op::Set: d << "setValue"; break;
    case Op::Query: d << "queryValue"; break;
    case Op::QueryType: d << "queryValue (type only)"; break;
    case Op::DeleteValue: d << "deleteValue"; break;
    case Op::DeleteKey: d << "deleteKey"; break;
    case Op::Info: d << "queryInfo"; break;
    case Op::SamePlace: d << "canonicalPath of h" << s.slot << " and h" << s.other; break;
    case Op::PlaceTail: d << "canonicalPath"; break;
    case Op::OpenViaUsers: d << "openKey below HKEY_USERS"; break;
    }
    d << " on h" << s.slot;
    // EnumKey's expected name and PlaceTail's tail also sit in path but are left out, because
    // these ops are not in the list.
    if (s.op == Op::Open || s.op == Op::Create || s.op == Op::Set || s.op == Op::Query
        || s.op == Op::QueryType || s.op == Op::DeleteValue || s.op == Op::DeleteKey)
        d << " \"" << text(s.path) << "\"";
    return d.str();
}

// AnyError prints as "an error", since -1 stands for no particular code.
std::string status(Status st)
{
    return st == AnyError ? std::string("an error") : std::to_string(st);
}

// Prints the byte count first, then at most 12 bytes in hex, with " ..." when there are more. For
// example, {0, 1, 0xFF} prints "3 bytes [0 1 ff]", and the 300000-byte value shows its size even
// though only its start is listed.
std::string bytesText(const Bytes &b)
{
    std::ostringstream d;
    d << b.size() << " bytes";
    if (!b.empty()) {
        d << " [";
        for (std::size_t i = 0; i < b.size() && i < 12; ++i)
            d << (i ? " " : "") << std::hex << int(b[i]) << std::dec;
        d << (b.size() > 12 ? " ...]" : "]");
    }
    return d.str();
}

std::string namesText(const std::vector<std::u16string> &names)
{
    std::string out = "{";
    for (std::size_t i = 0; i < names.size(); ++i)
        out += (i ? ", \"" : "\"") + text(names[i]) + "\"";
    return out + "}";
}

// AnyError matches any status other than Success; any other expectation must match exactly.
bool statusMatches(Status expected, Status got)
{
    return expected == AnyError ? got != err::Success : expected == got;
}

// Deletes subKey of parent with everything below it, children first, since the table expects
// deleteKey to refuse a key that still has subkeys (AccessDenied). It returns the first failing
// status, or else the result of the final deleteKey.
Status deleteTree(Registry &registry, RegHandle parent, const std::u16string &subKey)
{
    RegHandle key = 0;
    Status st = registry.openKey(parent, subKey, KeyAllAccess, key);
    if (st != err::Success)
        return st;
    // All child names are collected before any is deleted, because deleting while enumerating by
    // index would shift the later indexes and skip keys.
    std::vector<std::u16string> names;
    for (std::uint32_t i = 0;; ++i) {
        std::u16string name;
        st = registry.enumKey(key, i, name);
        // The walk stops at NoMoreItems or at any other error, and st keeps that status for the
        // check at the end.
        if (st != err::Success)
            break;
        names.push_back(name);
    }
    // Each child is removed recursively through this key's handle, stopping at the first failure.
    for (const auto &name : names) {
        st = deleteTree(registry, key, name);
        if (st != err::Success)
            break;
    }
    // The handle is closed before the key itself is deleted, and on the failure path too, so that
    // no handle is left open.
    registry.closeKey(key);
    // st is NoMoreItems when there were no children, Success after the last child was deleted, or
    // the first error. Only the first two go on to delete the key.
    return st == err::Success || st == err::NoMoreItems ? registry.deleteKey(parent, subKey) : st;
}

// Holds the handle slots for one case and runs steps against the registry. Slot R is the case key
// and belongs to the caller. Slots 1 to Slots-1 are filled by steps and closed by the runner. Slot
// Bogus holds a handle that was never opened. m_open records which slots the runner still has to
// close.
class Runner {
public:
    Runner(Registry &registry, RegHandle root) : m_registry(registry)
    {
        // Slots+1 entries, so that index Bogus (equal to Slots) fits. Unfilled slots hold 0.
        m_slots.assign(Slots + 1, 0);
        m_slots[R] = root;
        // Never a valid handle: predefined values are taken, and backends
        // hand out small multiples of four.
        m_slots[Bogus] = RegHandle(0x7FFF0003);
    }

    // Closes only slots 1 to Slots-1 that are still marked open. Slot R is closed by
    // runRegistryConformance after the runner is gone, and Bogus is never closed.
    ~Runner()
    {
        for (int i = 1; i < Slots; ++i) {
            if (m_slots[i] && m_open[i])
                m_registry.closeKey(m_slots[i]);
        }
    }

    // Empty when the step gave what the table expects.
    std::string run(const Step &s)
    {
        // The handle of the step's slot. For Open and Create it is the parent the path is resolved
        // against.
        const RegHandle h = m_slots[s.slot];
        std::ostringstream why;
        switch (s.op) {
        case Op::Open:
        case Op::Create: {
            RegHandle out = 0;
            bool created = false;
            // Only createKey reports, through created, whether the key was made new.
            const Status st = s.op == Op::Open ? m_registry.openKey(h, s.path, s.access, out)
                                               : m_registry.createKey(h, s.path, s.access, out, &created);
            // The handle is kept or closed whenever the call succeeded, even if success was not
            // what the step expected, so a failing step leaks no handle.
            if (st == err::Success) {
                if (s.out > 0)
                    keep(s.out, out);
                else
                    m_registry.closeKey(out);
            }
            if (!statusMatches(s.expect, st))
                return "expected " + status(s.expect) + ", got " + status(st);
            // The new-or-existing check applies only after a success, and only when the step sets
            // created to 0 or 1.
            if (st == err::Success && s.created != Any && created != (s.created == 1))
                return std::string("expected the key to be ") + (s.created ? "new" : "existing");
            return {};
        }
        // The slot is marked closed whatever the call returns, so neither keep nor the destructor
        // closes it again. Slot R and Bogus are outside the tracked range.
        case Op::Close: {
            const Status st = m_registry.closeKey(h);
            if (s.slot > 0 && s.slot < Slots)
                m_open[s.slot] = false;
            return statusMatches(s.expect, st) ? std::string() : "expected " + status(s.expect) + ", got " + status(st);
        }
        case Op::EnumKey: {
            std::u16string name;
            const Status st = m_registry.enumKey(h, s.index, name);
            if (!statusMatches(s.expect, st))
                return "expected " + status(s.expect) + ", got " + status(st);
            // An empty expected name skips the comparison. Otherwise the match is exact, which
            // checks that the stored case of the name is kept.
            if (st == err::Success && !s.path.empty() && name != s.path)
                return "expected \"" + text(s.path) + "\", got \"" + text(name) + "\"";
            return {};
        }
        // Walks indexes from 0 up to the first status other than Success. The cap of 100000 stops
        // a registry that never ends enumeration; a walk that reaches the cap ends on Success and
        // fails the check below. The names must equal the expected list in the same order.
        case Op::EnumKeys: {
            std::vector<std::u16string> names;
            Status st = err::Success;
            for (std::uint32_t i = 0; i < 100000; ++i) {
                std::u16string name;
                st = m_registry.enumKey(h, i, name);
                if (st != err::Success)
                    break;
                names.push_back(name);
            }
            if (st != err::NoMoreItems)
                return "enumeration ended with " + status(st) + " instead of 259";
            if (names != s.names)
                return "expected " + namesText(s.names) + ", got " + namesText(names);
            return {};
        }
        case Op::EnumValue: {
            std::u16string name;
            // Only the status is compared; the returned name is not checked.
            const Status st = m_registry.enumValue(h, s.index, name);
            return statusMatches(s.expect, st) ? std::string() : "expected " + status(s.expect) + ", got " + status(st);
        }
        // Collects the name and data at every index. Both lists are sorted before comparison, so
        // enumeration order does not matter, but the case of the names does.
        case Op::EnumValues: {
            std::vector<std::pair<std::u16string, Bytes>> got;
            Status st = err::Success;
            for (std::uint32_t i = 0; i < 100000; ++i) {
                std::u16string name;
                std::uint32_t type = 0;
                Bytes data;
                st = m_registry.enumValue(h, i, name, &type, &data);
                if (st != err::Success)
                    break;
                got.emplace_back(name, data);
            }
            if (st != err::NoMoreItems)
                return "enumeration ended with " + status(st) + " instead of 259";
            std::vector<std::pair<std::u16string, Bytes>> want;
            // Pairs names with datas by position; a name with no data entry gets empty data.
            for (std::size_t i = 0; i < s.names.size(); ++i)
                want.emplace_back(s.names[i], i < s.datas.size() ? s.datas[i] : Bytes());
            // With no expected data given, the data returned is cleared, so only the names are
            // compared.
            if (s.datas.empty()) {
                for (auto &g : got)
                    g.second.clear();
            }
            std::sort(got.begin(), got.end());
            std::sort(want.begin(), want.end());
            if (got != want) {
                std::vector<std::u16string> gotNames;
                for (const auto &g : got)
                    gotNames.push_back(g.first);
                return "expected " + namesText(s.names) + " with their data, got " + namesText(gotNames);
            }
            return {};
        }
        case Op::Set: {
            // data() of an empty vector may be null; the call then receives a size of 0, as the
            // empty sz and empty binary rows need.
            const Status st = m_registry.setValue(h, s.path, s.type, s.data.data(), s.data.size());
            return statusMatches(s.expect, st) ? std::string() : "expected " + status(s.expect) + ", got " + status(st);
        }
        case Op::Query:
        case Op::QueryType: {
            // Starts the type at all ones, so a call that never writes the type fails the
            // comparison unless 0xFFFFFFFF was expected.
            std::uint32_t type = 0xFFFFFFFF;
            Bytes data;
            // QueryType passes a null data pointer, which asks for the type alone.
            const Status st = m_registry.queryValue(h, s.path, &type, s.op == Op::Query ? &data : nullptr);
            if (!statusMatches(s.expect, st))
                return "expected " + status(s.expect) + ", got " + status(st);
            // When a failure was expected and happened, neither type nor data is examined.
            if (st != err::Success)
                return {};
            if (type != s.type)
                return "expected type " + std::to_string(s.type) + ", got " + std::to_string(type);
            if (s.op == Op::Query && data != s.data)
                return "expected " + bytesText(s.data) + ", got " + bytesText(data);
            return {};
        }
        case Op::DeleteValue: {
            const Status st = m_registry.deleteValue(h, s.path);
            return statusMatches(s.expect, st) ? std::string() : "expected " + status(s.expect) + ", got " + status(st);
        }
        case Op::DeleteKey: {
            const Status st = m_registry.deleteKey(h, s.path);
            return statusMatches(s.expect, st) ? std::string() : "expected " + status(s.expect) + ", got " + status(st);
        }
        // Compares the five counters exactly. lastWriteTime is checked only when the step asks,
        // and then only for being nonzero.
        case Op::Info: {
            KeyInfo got;
            const Status st = m_registry.queryInfo(h, got);
            if (!statusMatches(s.expect, st))
                return "expected " + status(s.expect) + ", got " + status(st);
            if (st != err::Success)
                return {};
            const KeyInfo &w = s.info;
            if (got.subKeys != w.subKeys || got.maxSubKeyLength != w.maxSubKeyLength || got.values != w.values
                || got.maxValueNameLength != w.maxValueNameLength || got.maxValueDataLength != w.maxValueDataLength) {
                why << "expected subkeys/longest/values/longest name/longest data " << w.subKeys << "/"
                    << w.maxSubKeyLength << "/" << w.values << "/" << w.maxValueNameLength << "/"
                    << w.maxValueDataLength << ", got " << got.subKeys << "/" << got.maxSubKeyLength << "/"
                    << got.values << "/" << got.maxValueNameLength << "/" << got.maxValueDataLength;
                return why.str();
            }
            if (s.checkTime && got.lastWriteTime == 0)
                return "the last write time is zero";
            return {};
        }
        // Gets the canonical paths of both slots, stopping at the first failure, then compares
        // them without case. An expect of Success wants equal paths; any other expect wants
        // different ones.
        case Op::SamePlace: {
            std::u16string a, b;
            Status st = m_registry.canonicalPath(h, a);
            if (st == err::Success)
                st = m_registry.canonicalPath(m_slots[s.other], b);
            if (st != err::Success)
                return "canonicalPath failed with " + status(st);
            if (equalsNoCase(a, b) != (s.expect == err::Success))
                return "\"" + text(a) + "\" and \"" + text(b) + "\" should "
                    + (s.expect == err::Success ? "" : "not ") + "name one key";
            return {};
        }
        case Op::PlaceTail: {
            std::u16string path, base;
            Status st = m_registry.canonicalPath(h, path);
            if (st == err::Success)
                st = m_registry.canonicalPath(m_slots[R], base);
            if (st != err::Success)
                return "canonicalPath failed with " + status(st);
            std::u16string user;
            // The status of this call is not checked; the prefix test below works on whatever text
            // it returns.
            m_registry.canonicalPath(HKeyCurrentUser, user);
            if (!startsWithNoCase(base, u"\\REGISTRY\\USER\\") || !startsWithNoCase(base, user + u"\\"))
                return "\"" + text(base) + "\" is not a path below HKEY_CURRENT_USER (\"" + text(user) + "\")";
            if (path != base + s.path)
                return "expected \"" + text(base + s.path) + "\", got \"" + text(path) + "\"";
            return {};
        }
        case Op::OpenViaUsers: {
            std::u16string base;
            Status st = m_registry.canonicalPath(m_slots[R], base);
            if (st != err::Success)
                return "canonicalPath failed with " + status(st);
            const std::u16string prefix = u"\\REGISTRY\\USER\\";
            if (!startsWithNoCase(base, prefix))
                return "\"" + text(base) + "\" is not below HKEY_USERS";
            RegHandle out = 0;
            st = m_registry.openKey(HKeyUsers, base.substr(prefix.size()), KeyRead, out);
            if (st != err::Success)
                return "openKey failed with " + status(st);
            // Unlike Open and Create, the handle is stored without an out > 0 test, so the step
            // must name a real slot.
            keep(s.out, out);
            return {};
        }
        }
        // Reached only for an Op value that none of the cases above handles.
        return "unknown step";
    }

private:
    // Closes any handle the runner still owns in the slot before replacing it, so a slot reused by
    // a later step does not leak its old handle. The slot must be below Slots, the size of m_open.
    void keep(int slot, RegHandle h)
    {
        if (m_slots[slot] && m_open[slot])
            m_registry.closeKey(m_slots[slot]);
        m_slots[slot] = h;
        m_open[slot] = true;
    }

    Registry &m_registry;
    std::vector<RegHandle> m_slots;
    // Indexed 0 to Slots-1. The table's steps never store into slot R, so its entry stays false
    // and the case key is never closed by the runner.
    bool m_open[Slots] = {};
};

// Returns 12 lowercase hex digits taken from the low 48 bits of one 64-bit draw, lowest nibble
// first. The draw is seeded from random_device mixed with the steady clock, so keys from separate
// runs are unlikely to meet a leftover key of the same name.
std::u16string nonce()
{
    std::random_device device;
    std::mt19937_64 gen(device() ^ std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()));
    const char16_t *digits = u"0123456789abcdef";
    std::u16string out;
    std::uint64_t v = gen();
    for (int i = 0; i < 12; ++i, v >>= 4)
        out.push_back(digits[v & 15]);
    return out;
}

} // namespace

// Asks the factory for a registry once per case; the factory may hand back the same object every
// time. Only cases whose names contain filter run, and an empty filter runs them all.
int runRegistryConformance(const RegistryFactory &makeRegistry, std::ostream &out, const std::string &filter)
{
    int passed = 0;
    int failed = 0;
    // Each case key is this prefix plus the case index: case 3, for example, uses prefix + "3", so
    // cases within one run never share a key.
    const std::u16string prefix = u"PeakPaceConformance-" + nonce() + u"-";
    const auto table = cases();
    for (std::size_t c = 0; c < table.size(); ++c) {
        const Case &testCase = table[c];
        if (!filter.empty() && std::string(testCase.name).find(filter) == std::string::npos)
            continue;
        std::shared_ptr<Registry> registry = makeRegistry();
        if (!registry) {
            out << testCase.name << ": no registry to test\n";
            ++failed;
            continue;
        }
        const std::u16string keyName = prefix + fromUtf8(std::to_string(c));
        RegHandle root = 0;
        bool created = false;
        // created must be true. The cases expect an empty key, so a key that already exists counts
        // as a failure and the case is skipped.
        Status st = registry->createKey(HKeyCurrentUser, keyName, KeyAllAccess, root, &created);
        if (st != err::Success || !created) {
            out << testCase.name << ": cannot create a fresh test key (error " << st << ")\n";
            ++failed;
            // createKey succeeded on an existing key here, and its handle is closed before the
            // case is skipped.
            if (st == err::Success)
                registry->closeKey(root);
            continue;
        }
        {
            // The runner lives in its own block so that its destructor closes the step handles
            // before the case key is closed and deleted.
            Runner runner(*registry, root);
            for (std::size_t i = 0; i < testCase.steps.size(); ++i) {
                const std::string why = runner.run(testCase.steps[i]);
                if (why.empty()) {
                    ++passed;
                } else {
                    ++failed;
                    // Steps are numbered from 1 in the output, with describe naming the operation
                    // and slot.
                    out << testCase.name << ", step " << (i + 1) << ", " << describe(testCase.steps[i]) << ": "
                        << why << "\n";
                }
            }
        }
        // The case key's handle is closed first; deleteTree then reopens the key by name.
        registry->closeKey(root);
        st = deleteTree(*registry, HKeyCurrentUser, keyName);
        RegHandle check = 0;
        // Confirms the key is really gone by trying to open it. Anything but FileNotFound counts
        // as a failure, and a handle from an unexpected success is closed.
        const Status gone = registry->openKey(HKeyCurrentUser, keyName, KeyRead, check);
        if (gone == err::Success)
            registry->closeKey(check);
        // Cleanup is a check of its own, one per case, and is counted as a pass or a failure
        // beside the steps.
        if (st != err::Success || gone != err::FileNotFound) {
            out << testCase.name << ": the test key was not removed (error " << st << ", open gives " << gone
                << ")\n";
            ++failed;
        } else {
            ++passed;
        }
    }
    // The total line covers only this call. The failure count is returned so that a caller can add
    // up several runs.
    out << passed << " passed, " << failed << " failed\n";
    return failed;
}

} // namespace platform::conformance
