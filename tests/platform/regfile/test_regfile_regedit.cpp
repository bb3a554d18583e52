// Wine's regedit as the oracle for the ".reg" reader: the same files are
// imported by regedit into a copy of the template prefix and by
// importRegFile into an in-memory registry; regedit's export of the result,
// read back, must match what the reader built.
//
// The files keep to what both agree on. Known differences, left out:
// regedit drops the backslash of an unknown escape ("\P" -> "P") and reads
// "\n" as a line break, where the reader keeps both as written; regedit
// refuses short root names (HKCU) and a continuation line holding only a
// backslash, which the reader accepts.
#include "plain_check.h"

#include "platform/memory_registry.h"
#include "platform/regfile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace platform;
namespace fs = std::filesystem;

namespace {

// One checker collects every comparison, and main returns its finish() value.
test::Checker t;
#define CHECK(c) PP_CHECK(t, c)

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

// Every file here is UTF-16 with a byte-order mark, each code unit written low byte first.
Bytes utf16(const std::string &s)
{
    Bytes b = {0xFF, 0xFE};
    for (char16_t c : fromUtf8(s)) {
        b.push_back(std::uint8_t(c & 0xFF));
        b.push_back(std::uint8_t(c >> 8));
    }
    return b;
}

// Data is always compared as raw bytes, so both trees agree only if types and bytes match exactly.
std::string hex(const Bytes &data)
{
    std::ostringstream out;
    for (std::size_t i = 0; i < data.size(); ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02x", data[i]);
        out << (i ? "," : "") << buf;
    }
    return out.str();
}

// The subtree as lines; values sorted by name within their key (regedit
// exports them in the order Wine keeps them).
void dumpKey(Registry &r, RegHandle key, const std::string &path, Lines &out)
{
    // A value line holds its quoted name, then the decimal type and the bytes, e.g.
    // "dw"=4:2a,00,00,00. Child keys are left in enumeration order, since both trees come from the
    // same MemoryRegistry type.
    out.push_back("[" + path + "]");
    Lines values;
    std::u16string name;
    std::uint32_t type = 0;
    Bytes data;
    for (std::uint32_t i = 0; r.enumValue(key, i, name, &type, &data) == err::Success; ++i)
        values.push_back("\"" + toUtf8(name) + "\"=" + std::to_string(type) + ":" + hex(data));
    std::sort(values.begin(), values.end());
    out.insert(out.end(), values.begin(), values.end());
    std::vector<std::u16string> children;
    for (std::uint32_t i = 0; r.enumKey(key, i, name) == err::Success; ++i)
        children.push_back(name);
    for (const auto &child : children) {
        ScopedKey k(r);
        if (r.openKey(key, child, KeyRead, k.out()) == err::Success)
            dumpKey(r, k.get(), path + "\\" + toUtf8(child), out);
    }
}

Lines dump(Registry &r)
{
    Lines out;
    ScopedKey k(r);
    // Only the PPOracle subtree is compared, since that is all regedit exports here.
    if (r.openKey(HKeyCurrentUser, u"PPOracle", KeyRead, k.out()) == err::Success)
        dumpKey(r, k.get(), "PPOracle", out);
    return out;
}

// Wrapping in single quotes and writing each ' as '\'' passes the text to the shell unchanged, so
// it's becomes 'it'\''s'.
std::string shellQuote(const std::string &s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool writeFile(const fs::path &path, const Bytes &bytes)
{
    // Success is read from the stream state after the write.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    return bool(out);
}

struct Input {
    const char *name;
    Bytes bytes;
};

// The inputs are imported in order into both registries. The second deletes Old and the value
// "gone" that the first created, and removes keys and values that never existed.
std::vector<Input> inputs()
{
    const std::string first =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\PPOracle]\r\n"
        "\"str\"=\"a\\\\b\\\"c\"\r\n"
        "@=\"default\"\r\n"
        "\"dw\"=dword:0000002A\r\n"
        "\"short dw\"=dword:1f\r\n"
        "\"bin\"=hex:00,ff,10\r\n"
        "\"exp\"=hex(2):25,00,53,00,59,00,53,00,\\\r\n"
        "  25,00,00,00\r\n"
        "\"multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        "\"q\"=hex(b):01,02,03,04,05,06,07,08\r\n"
        "\"none\"=hex(0):\r\n"
        "\"empty bin\"=hex:\r\n"
        "\"own type\"=hex(64):01,02\r\n"
        "\"spaced\" = dword:1\r\n"
        "\"path\"=\"C:\\\\Program Files\\\\x.exe\"\r\n"
        "\"quote\"=\"\\\"\"\r\n"
        "\"no data\"=\r\n"
        "\r\n"
        "; a comment\r\n"
        "[HKEY_CURRENT_USER\\PPOracle\\Ключ Ü]\r\n"
        "\"Имя ß\"=\"Значение 中 🌎\"\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\PPOracle\\Old\\Deeper]\r\n"
        "\"x\"=dword:1\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\PPOracle\\Keep]\r\n"
        "\"gone\"=\"x\"\r\n";
    const std::string second =
        "Windows Registry Editor Version 5.00\n\n"
        "[-HKEY_CURRENT_USER\\PPOracle\\Old]\n"
        "[HKEY_CURRENT_USER\\PPOracle\\Keep]\n"
        "\"gone\"=-\n"
        "\"missing\"=-\n"
        "@=\"kept\"\n"
        "[-HKEY_CURRENT_USER\\PPOracle\\Never]\n"
        "[HKEY_CURRENT_USER\\PPOracle\\Keep]\n"
        "\"again\"=hex:01\n";
    const std::string third =
        "REGEDIT4\r\n\r\n"
        "[HKEY_CURRENT_USER\\PPOracle\\caf\xE9]\r\n"
        "\"n\xE9\"=\"\x80 \xE9\x9F\"\r\n"
        "\"exp\"=hex(2):25,53,59,53,25,e9,80,00\r\n"
        "\"multi\"=hex(7):61,00,e9,00,00\r\n"
        "\"sz\"=hex(1):41,00\r\n"
        "\"bin\"=hex:e9,80\r\n";
    // Two files in one, as when a backup run appends to another's file.
    Bytes appended = utf16(first);
    // This second header and byte-order mark land in the middle of the file.
    const Bytes more = utf16("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\PPOracle\\Appended]\r\n"
                             "\"v\"=dword:00000003\r\n");
    appended.insert(appended.end(), more.begin(), more.end());
    return {
        {"UTF-16 file, twice", appended},
        {"deletions", Bytes(second.begin(), second.end())},
        {"REGEDIT4 file", Bytes(third.begin(), third.end())},
    };
}

} // namespace

int main()
{
    // Without a template prefix the test passes with no checks run.
    const char *templ = std::getenv("PP_TEST_WINEPREFIX");
    if (!templ || !fs::exists(fs::path(templ) / "system.reg")) {
        std::cout << "no template Wine prefix in PP_TEST_WINEPREFIX; nothing to compare\n";
        return t.finish();
    }
    std::error_code ec;
    const fs::path work = fs::temp_directory_path() / ("pp-regedit-" + std::to_string(std::random_device()()));
    const fs::path prefix = work / "prefix";
    fs::create_directories(work, ec);
    // The environment unsets LC_ALL, sets a UTF-8 locale, silences Wine's debug output, and points
    // Wine at the copied prefix.
    const std::string env = "env -u LC_ALL LANG=C.UTF-8 WINEDEBUG=-all WINEPREFIX=" + shellQuote(prefix.string()) + " ";
    // The first wineserver found on PATH is used, otherwise the fixed path.
    const std::string server =
        "$(command -v wineserver64 || command -v wineserver || echo /usr/lib/wine/wineserver64)";
    // regedit imports into a copy, so the template itself is never changed.
    CHECK(std::system(("cp -a " + shellQuote(templ) + " " + shellQuote(prefix.string())).c_str()) == 0);

    // Like the prefix, our registry keeps what each earlier input left.
    MemoryRegistry ours;
    for (const Input &input : inputs()) {
        t.group(input.name);
        const fs::path file = work / "in.reg";
        CHECK(writeFile(file, input.bytes));
        std::string error;
        // Any reader error is printed for diagnosis, whether or not the import succeeded.
        CHECK(importRegFile(ours, file.u8string(), error));
        if (!error.empty())
            std::cout << "  reader: " << error << "\n";
        CHECK(std::system((env + "wine regedit /S " + shellQuote(file.string()) + " >/dev/null 2>&1").c_str()) == 0);
    }

    t.group("export");
    const fs::path exported = work / "out.reg";
    // regedit /E writes only the PPOracle subtree to out.reg.
    CHECK(std::system((env + "wine regedit /E " + shellQuote(exported.string())
                       + " 'HKEY_CURRENT_USER\\PPOracle' >/dev/null 2>&1").c_str())
          == 0);
    MemoryRegistry theirs;
    std::string error;
    // The export is read with the same reader, so both trees pass through one parser before they
    // are compared.
    CHECK(importRegFile(theirs, exported.u8string(), error));
    if (!error.empty())
        std::cout << "  reading regedit's export: " << error << "\n";
    const Lines a = dump(ours), b = dump(theirs);
    // More than ten lines are required, so two empty or nearly empty trees cannot match by
    // accident.
    CHECK(a.size() > 10);
    if (!t.check(a == b, "the reader and regedit built different trees", __FILE__, __LINE__)) {
        std::cout << "  reader:\n";
        for (const auto &l : a)
            std::cout << "    " << l << "\n";
        std::cout << "  regedit:\n";
        for (const auto &l : b)
            std::cout << "    " << l << "\n";
    }

    // The wineserver is killed and then waited for before the work directory with the prefix is
    // removed.
    std::system((env + server + " -k >/dev/null 2>&1; " + env + server + " -w >/dev/null 2>&1").c_str());
    fs::remove_all(work, ec);
    return t.finish();
}
