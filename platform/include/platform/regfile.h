// Reader for registry editor files (".reg"): "Windows Registry Editor
// Version 5.00" (UTF-16LE with byte-order mark, or UTF-8) and "REGEDIT4"
// (8-bit text, read as Windows-1252). A file is parsed whole before
// anything is applied; a malformed file is rejected with a message that
// names the line.
//
// As the registry editor reads them: in quoted names and strings only "\\"
// and "\"" are escapes, any other backslash stays; a string value gets a
// terminating NUL; in REGEDIT4 files hex(1), hex(2) and hex(7) data are
// 8-bit text and become UTF-16. A value line with nothing after "=" (a type
// the writer had no text for) and a repeated header line (a file appended
// to another) are skipped. Values listed under a [-key] section are read
// but not applied. Short root names (HKLM, HKCU, HKCR, HKU, HKCC) are
// accepted as well.
#pragma once

#include "platform/registry.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct RegFileValue {
    std::u16string name; // empty = default value ("@")
    bool remove = false; // "name"=-
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    int line = 0;
};

struct RegFileKey {
    std::u16string path; // full path, root name first, as written
    bool remove = false; // [-path]
    std::vector<RegFileValue> values;
    int line = 0;
};

struct RegFile {
    int version = 5; // 5 or 4 (REGEDIT4)
    std::vector<RegFileKey> keys;
};

// Root handle of a root name ("HKEY_LOCAL_MACHINE", also the short forms
// "HKLM", "HKCU", "HKCR", "HKU", "HKCC"), compared case-insensitively; 0 if
// none.
RegHandle rootFromName(std::u16string_view name);
// Full root name of a predefined handle; empty for any other handle.
std::u16string rootName(RegHandle root);

// Parses file content. error gets "line N: what is wrong".
bool parseRegFile(const std::vector<std::uint8_t> &bytes, RegFile &file, std::string &error);
bool parseRegBytes(const std::uint8_t *bytes, std::size_t size, RegFile &file, std::string &error);
bool parseRegText(std::u16string_view text, RegFile &file, std::string &error);

// Receives each key of a file with its values, in file order, as soon as
// the key is read whole; version is 5 or 4. Returning false stops the
// reading (the reader then returns false with whatever error the sink set).
using RegKeySink = std::function<bool(RegFileKey &&key, int version)>;
// Reads file content key by key, decoding one line at a time, so that
// nothing but the current key is held: for files of any size. Keys before
// a malformed line have been handed over when it is found.
bool readRegKeys(const std::uint8_t *bytes, std::size_t size, const RegKeySink &sink,
                 std::string &error);

// Applies a parsed file: creates keys, sets and deletes values, deletes
// subtrees. Every root is checked before the first change. A key whose
// only value is "SymbolicLinkValue" of type REG_LINK is created as a link
// key to that target. Keys are created whatever the length of their path.
bool applyRegFile(Registry &registry, const RegFile &file, std::string &error);
// Reads, parses and applies a file; nothing changes when it is malformed.
bool importRegFile(Registry &registry, const std::string &path, std::string &error);

} // namespace platform
