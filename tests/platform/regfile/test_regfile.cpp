// The ".reg" reader: a table of files and the registry they leave, a table
// of malformed files and the line each is rejected at (with nothing
// applied), and the checks applyRegFile makes before it changes anything.
#include "plain_check.h"

#include "platform/memory_registry.h"
#include "platform/regfile.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using namespace platform;

namespace {

// One checker collects every result in the file, and main returns its finish() value; CHECK and
// EQUAL report through it with the file and line of the check.
test::Checker t;
#define CHECK(c) PP_CHECK(t, c)
#define EQUAL(a, b) PP_EQUAL(t, a, b)

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;

const std::string H5 = "Windows Registry Editor Version 5.00\r\n";

Bytes utf8(const std::string &s)
{
    // Bytes are copied unchanged and no byte-order mark is added, so a Windows-1252 byte such as
    // "\xE9" stays a single byte.
    return Bytes(s.begin(), s.end());
}

// UTF-16LE with byte-order mark, from UTF-8 text.
Bytes utf16(const std::string &s, bool bom = true)
{
    // Each UTF-16 code unit is written low byte first, so 'A' (0x41) becomes 41,00; with bom false
    // the same units follow with no FF,FE in front.
    Bytes b;
    if (bom)
        b = {0xFF, 0xFE};
    for (char16_t c : fromUtf8(s)) {
        b.push_back(std::uint8_t(c & 0xFF));
        b.push_back(std::uint8_t(c >> 8));
    }
    return b;
}

// Three forms are used. String types with an even byte count become text, with every NUL written
// as \0, so "default" stored with its terminator gives sz:"default\0". A DWORD of exactly four
// bytes is read little-endian into eight lowercase digits, so 2a,00,00,00 gives dword:0000002a.
// Anything else gives hex(type) with the type in decimal, which is why an odd-length string shows
// as hex(1):41,00,42 and a QWORD as hex(11).
std::string render(std::uint32_t type, const Bytes &data)
{
    std::ostringstream out;
    if ((type == regtype::Sz || type == regtype::ExpandSz || type == regtype::MultiSz) && data.size() % 2 == 0) {
        out << (type == regtype::Sz ? "sz" : type == regtype::ExpandSz ? "expand" : "multi") << ":\"";
        std::u16string text;
        for (std::size_t i = 0; i < data.size(); i += 2)
            text.push_back(char16_t(data[i] | (data[i + 1] << 8)));
        std::size_t start = 0;
        // Each NUL ends a piece. For multi data "a\0b\0\0" this prints a\0, b\0 and \0, then an
        // empty remainder.
        for (std::size_t nul; (nul = text.find(u'\0', start)) != std::u16string::npos; start = nul + 1)
            out << toUtf8(std::u16string_view(text).substr(start, nul - start)) << "\\0";
        out << toUtf8(std::u16string_view(text).substr(start));
        out << "\"";
    } else if (type == regtype::Dword && data.size() == 4) {
        // "dword:" plus eight digits plus the terminator needs 15 bytes.
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x",
                      unsigned(data[0] | (data[1] << 8) | (data[2] << 16) | (unsigned(data[3]) << 24)));
        out << buf;
    } else {
        out << "hex(" << type << "):";
        for (std::size_t i = 0; i < data.size(); ++i) {
            // A byte never exceeds 0xff, so two digits and a terminator fit.
            char buf[4];
            std::snprintf(buf, sizeof buf, "%02x", data[i]);
            out << (i ? "," : "") << buf;
        }
    }
    return out.str();
}

// Keys and values below HKEY_CURRENT_USER\T, depth first, one line each.
void dumpKey(Registry &r, RegHandle key, const std::string &path, Lines &out)
{
    // Lines go in this order: the key line, then its values in enumeration order, then each
    // child's subtree. The expected tables therefore follow MemoryRegistry's order, not the order
    // of the file.
    out.push_back("[" + path + "]");
    std::u16string name;
    std::uint32_t type = 0;
    Bytes data;
    // The loop stops at the first result other than Success, which ends the list. An empty name is
    // the default value and is printed as @.
    for (std::uint32_t i = 0; r.enumValue(key, i, name, &type, &data) == err::Success; ++i)
        out.push_back((name.empty() ? std::string("@") : "\"" + toUtf8(name) + "\"") + "=" + render(type, data));
    // All child names are collected before any child is opened, so the index loop over this key
    // runs to its end first.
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
    // A registry with no HKEY_CURRENT_USER\T gives an empty list.
    Lines out;
    ScopedKey k(r);
    if (r.openKey(HKeyCurrentUser, u"T", KeyRead, k.out()) == err::Success)
        dumpKey(r, k.get(), "T", out);
    return out;
}

std::string joined(const Lines &lines)
{
    std::string s;
    // Each line is indented on its own line so a failure message shows the got and expected trees
    // one under the other.
    for (const auto &l : lines)
        s += "\n    " + l;
    return s;
}

// HKEY_CURRENT_USER\T with a value and a subtree that files change.
std::unique_ptr<MemoryRegistry> startRegistry()
{
    // createKey on the four-level path also creates T\Old and T\Old\Deeper, which is why kStart
    // lists both with no values. Every handle is closed so the handle count starts at zero.
    auto r = std::make_unique<MemoryRegistry>();
    RegHandle h = 0;
    r->createKey(HKeyCurrentUser, u"T", KeyAllAccess, h);
    const Bytes d = {1, 0, 0, 0};
    r->setValue(h, u"old", regtype::Dword, d.data(), d.size());
    r->closeKey(h);
    r->createKey(HKeyCurrentUser, u"T\\Old\\Deeper\\Deepest", KeyAllAccess, h);
    r->setValue(h, u"x", regtype::Dword, d.data(), d.size());
    r->closeKey(h);
    return r;
}

// This is the dump of startRegistry() untouched, which is what every file that changes nothing
// must leave.
const Lines kStart = {"[T]", "\"old\"=dword:00000001", "[T\\Old]", "[T\\Old\\Deeper]", "[T\\Old\\Deeper\\Deepest]",
                      "\"x\"=dword:00000001"};

struct Good {
    const char *name;
    Bytes file;
    Lines expect;
};

std::vector<Good> goodFiles()
{
    // The body covers quote and backslash escapes, the default value, an upper-case DWORD and a
    // continued hex line. It also covers multi-string and QWORD bytes, empty data, deleting the
    // value "old", and deleting the whole T\Old subtree.
    const std::string body =
        "\r\n"
        "[HKEY_CURRENT_USER\\T]\r\n"
        "\"str\"=\"a\\\\b\\\"c\"\r\n"
        "@=\"default\"\r\n"
        "\"dw\"=dword:0000002A\r\n"
        "\"bin\"=hex:00,ff,10\r\n"
        "\"old\"=-\r\n"
        "\"exp\"=hex(2):25,00,53,00,59,00,53,00,\\\r\n"
        "  25,00,00,00\r\n"
        "\"multi\"=hex(7):61,00,00,00,62,00,00,00,00,00\r\n"
        "\"q\"=hex(b):01,02,03,04,05,06,07,08\r\n"
        "\"none\"=hex(0):\r\n"
        "\"empty bin\"=hex:\r\n"
        "\r\n"
        "[-HKEY_CURRENT_USER\\T\\Old]\r\n";
    // Neither "old" nor the T\Old subtree appears because the file deletes both. hex: is stored as
    // type 3, and each "..." string gains a trailing NUL. hex(7) data is kept exactly as given.
    const Lines bodyResult = {"[T]",
                              "\"str\"=sz:\"a\\b\"c\\0\"",
                              "@=sz:\"default\\0\"",
                              "\"dw\"=dword:0000002a",
                              "\"bin\"=hex(3):00,ff,10",
                              "\"exp\"=expand:\"%SYS%\\0\"",
                              "\"multi\"=multi:\"a\\0b\\0\\0\"",
                              "\"q\"=hex(11):01,02,03,04,05,06,07,08",
                              "\"none\"=hex(0):",
                              "\"empty bin\"=hex(3):"};
    // Every CR LF becomes LF. The search restarts from the front each time, which ends because
    // "\n" holds no CR LF.
    std::string lfBody = body;
    for (std::size_t p; (p = lfBody.find("\r\n")) != std::string::npos;)
        lfBody.replace(p, 2, "\n");

    // The cases differ only in encoding or features, so the first four share one expected tree.
    return {
        {"UTF-16 with CR LF", utf16(H5 + body), bodyResult},
        {"UTF-16 without byte-order mark", utf16(H5 + body, false), bodyResult},
        {"UTF-8 with LF", utf8("Windows Registry Editor Version 5.00\n" + lfBody), bodyResult},
        {"UTF-8 with byte-order mark", utf8("\xEF\xBB\xBF" + H5 + body), bodyResult},
        {"characters above U+007F",
         utf16(H5 + "[HKEY_CURRENT_USER\\T\\Ключ Ü]\r\n\"Имя ß\"=\"Значение 中 🌎\"\r\n"
                    "\"e\"=hex(2):e9,00,3c,d8,0e,df,00,00\r\n"),
         {"[T]", "\"old\"=dword:00000001", "[T\\Old]", "[T\\Old\\Deeper]", "[T\\Old\\Deeper\\Deepest]",
          "\"x\"=dword:00000001", "[T\\Ключ Ü]", "\"Имя ß\"=sz:\"Значение 中 🌎\\0\"", "\"e\"=expand:\"é🌎\\0\""}},
        {"REGEDIT4 in Windows-1252",
         utf8("REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\T\\caf\xE9]\r\n\"n\xE9\"=\"\x80 \xE9\x9F\"\r\n"
              "\"exp\"=hex(2):25,53,59,53,25,e9,80,00\r\n"
              "\"multi\"=hex(7):61,00,e9,00,00\r\n"
              "\"sz\"=hex(1):41,00\r\n"
              "\"bin\"=hex:e9,80\r\n"),
         {"[T]", "\"old\"=dword:00000001", "[T\\café]", "\"né\"=sz:\"€ éŸ\\0\"", "\"exp\"=expand:\"%SYS%é€\\0\"",
          "\"multi\"=multi:\"a\\0é\\0\\0\"", "\"sz\"=sz:\"A\\0\"", "\"bin\"=hex(3):e9,80", "[T\\Old]",
          "[T\\Old\\Deeper]", "[T\\Old\\Deeper\\Deepest]", "\"x\"=dword:00000001"}},
        {"backslashes other than escapes stay",
         utf8(H5 + "[HKEY_CURRENT_USER\\T]\n\"p\"=\"C:\\Program Files\\n\\\\x\\\\\"\n"
                   "\"dir\\\\name\"=\"\\\\\\\\server\\share\"\n\"q\\t\"=\"\\\"\"\n"),
         {"[T]", "\"old\"=dword:00000001", "\"p\"=sz:\"C:\\Program Files\\n\\x\\\\0\"",
          "\"dir\\name\"=sz:\"\\\\server\\share\\0\"", "\"q\\t\"=sz:\"\"\\0\"", "[T\\Old]", "[T\\Old\\Deeper]",
          "[T\\Old\\Deeper\\Deepest]", "\"x\"=dword:00000001"}},
        {"short root names, comments, spacing, repeated keys",
         utf8(H5 + "; comment\n   ; indented comment\n[HKCU\\T\\A]\n  \"a\" = dword:1 \n\t\"b\"=\"x=y]\"\n"
                   "[hkey_current_user\\t\\a]\n\"a\"=dword:ffffffff\n[HKCU\\T\\Empty]\n"
                   "[-HKCU\\T\\Never]\n[HKCU\\T]\n\"old\"=-\n\"gone\"=-\n"
                   "\"h\"=hex:01,\\\n   02,\\\n\\\n  03\n"),
         {"[T]", "\"h\"=hex(3):01,02,03", "[T\\A]", "\"a\"=dword:ffffffff", "\"b\"=sz:\"x=y]\\0\"", "[T\\Empty]",
          "[T\\Old]", "[T\\Old\\Deeper]", "[T\\Old\\Deeper\\Deepest]", "\"x\"=dword:00000001"}},
        {"header only", utf8(H5), kStart},
        // What the backup writes as bytes for want of an exact text form.
        {"strings and big-endian DWORD as bytes",
         utf8(H5 + "[HKCU\\T]\n\"nul\"=hex(1):61,00,00,00,62,00\n\"odd\"=hex(1):41,00,42\n"
                   "\"be\"=hex(5):01,02,03,04\n"),
         {"[T]", "\"old\"=dword:00000001", "\"nul\"=sz:\"a\\0b\"", "\"odd\"=hex(1):41,00,42",
          "\"be\"=hex(5):01,02,03,04", "[T\\Old]", "[T\\Old\\Deeper]", "[T\\Old\\Deeper\\Deepest]",
          "\"x\"=dword:00000001"}},
        // A backup file that a second run appended to: the second byte-order
        // mark and header are skipped. A value the writer had no text for
        // ("name"=) is skipped as regedit skips it.
        {"appended file, value without data",
         [] {
             // The second byte-order mark and header land in the middle of the file. The "link"
             // value has no data and leaves nothing.
             Bytes b = utf16(H5 + "\r\n[HKEY_CURRENT_USER\\T\\A]\r\n\"a\"=dword:00000001\r\n\"link\"=\r\n\r\n");
             const Bytes more = utf16(H5 + "\r\n[HKEY_CURRENT_USER\\T\\A]\r\n\"b\"=\"x\"\r\n");
             b.insert(b.end(), more.begin(), more.end());
             return b;
         }(),
         {"[T]", "\"old\"=dword:00000001", "[T\\A]", "\"a\"=dword:00000001", "\"b\"=sz:\"x\\0\"", "[T\\Old]",
          "[T\\Old\\Deeper]", "[T\\Old\\Deeper\\Deepest]", "\"x\"=dword:00000001"}},
        {"header with trailing spaces, no final newline", utf8("REGEDIT4  \n[HKCU\\T\\N]"),
         {"[T]", "\"old\"=dword:00000001", "[T\\N]", "[T\\Old]", "[T\\Old\\Deeper]", "[T\\Old\\Deeper\\Deepest]",
          "\"x\"=dword:00000001"}},
    };
}

// A bad file is described by the line the error must name and a fragment its message must contain.
struct Bad {
    const char *name;
    Bytes file;
    int line;
    const char *message; // part of the message
};

std::vector<Bad> badFiles()
{
    const std::string key = "[HKEY_CURRENT_USER\\T\\New]\r\n\"ok\"=dword:1\r\n";
    return {
        {"no header", utf8("[HKEY_CURRENT_USER\\T]\r\n"), 1, "not a registry file"},
        {"wrong version", utf8("Windows Registry Editor Version 4.00\r\n"), 1, "not a registry file"},
        {"empty file", {}, 1, "not a registry file"},
        {"value before any key", utf8(H5 + "\"a\"=dword:1\r\n"), 2, "outside a key"},
        {"key without closing bracket", utf8(H5 + key + "[HKEY_CURRENT_USER\\T\r\n"), 4, "\"]\""},
        {"unknown root", utf8(H5 + key + "[HKEY_SOMEWHERE\\T]\r\n"), 4, "unknown root key \"HKEY_SOMEWHERE\""},
        {"empty key", utf8(H5 + "[]\r\n"), 2, "empty key name"},
        {"deleting a root", utf8(H5 + "[-HKEY_CURRENT_USER]\r\n"), 2, "root key cannot be deleted"},
        {"deleting a root with backslash", utf8(H5 + "[-HKCU\\]\r\n"), 2, "root key cannot be deleted"},
        {"name without closing quote", utf8(H5 + key + "\"a=dword:1\r\n"), 4, "closing quote"},
        {"no equals sign", utf8(H5 + key + "\"a\" dword:1\r\n"), 4, "\"=\""},
        {"string without closing quote", utf8(H5 + key + "\"a\"=\"text\r\n"), 4, "closing quote"},
        {"escaped closing quote", utf8(H5 + key + "\"a\"=\"text\\\"\r\n"), 4, "closing quote"},
        {"text after the string", utf8(H5 + key + "\"a\"=\"x\" y\r\n"), 4, "after the string"},
        {"dword too long", utf8(H5 + key + "\"a\"=dword:123456789\r\n"), 4, "dword"},
        {"dword not hex", utf8(H5 + key + "\"a\"=dword:12g4\r\n"), 4, "dword"},
        {"dword empty", utf8(H5 + key + "\"a\"=dword:\r\n"), 4, "dword"},
        {"hex byte not hex", utf8(H5 + key + "\"a\"=hex:01,zz\r\n"), 4, "invalid byte \"zz\""},
        {"hex byte too long", utf8(H5 + key + "\"a\"=hex:01,123\r\n"), 4, "invalid byte"},
        {"hex byte missing", utf8(H5 + key + "\"a\"=hex:01,,02\r\n"), 4, "empty byte"},
        {"hex type not hex", utf8(H5 + key + "\"a\"=hex(xyz):01\r\n"), 4, "hex(N)"},
        {"hex type unclosed", utf8(H5 + key + "\"a\"=hex(2:01\r\n"), 4, "hex(N)"},
        {"hex without colon", utf8(H5 + key + "\"a\"=hex 01\r\n"), 4, "\":\""},
        {"bad byte on a continuation line", utf8(H5 + key + "\"a\"=hex:01,\\\r\n  02,\\\r\n  0x\r\n"), 6,
         "invalid byte"},
        {"continuation past the end", utf8(H5 + key + "\"a\"=hex:01,\\\r\n"), 4, "past the end"},
        {"continuation without comma", utf8(H5 + key + "\"a\"=hex:01\\\r\n  02\r\n"), 4, "\",\""},
        {"unknown data form", utf8(H5 + key + "\"a\"=str(2):\"x\"\r\n"), 4, "unknown value data"},
        {"stray text", utf8(H5 + key + "hello\r\n"), 4, "unexpected text"},
        {"UTF-16 with an odd byte", [] { Bytes b = utf16(H5 + "[HKCU\\T]\r\n"); b.push_back('x'); return b; }(), 3,
         "middle of a UTF-16 character"},
        {"UTF-16 big-endian", Bytes{0xFE, 0xFF, 0, 'W'}, 1, "big-endian"},
        {"invalid UTF-8", utf8(H5 + key + "\"a\"=\"\xC3\x28\"\r\n"), 4, "invalid UTF-8"},
        {"REGEDIT4 bad line", utf8("REGEDIT4\n\n[HKCU\\T\\New]\n\"\xE9\"=dword:xyz\n"), 4, "dword"},
    };
}

// Each case gets a fresh registry. A parse failure skips the apply and the dump for that case
// only.
void good()
{
    for (const Good &g : goodFiles()) {
        t.group(g.name);
        auto r = startRegistry();
        RegFile file;
        std::string error;
        const bool parsed = parseRegFile(g.file, file, error);
        if (!t.check(parsed, "parse failed: " + error, __FILE__, __LINE__))
            continue;
        // The dump is compared even when apply reports failure, so the message shows what was
        // left.
        const bool applied = applyRegFile(*r, file, error);
        t.check(applied, "apply failed: " + error, __FILE__, __LINE__);
        const Lines got = dump(*r);
        t.check(got == g.expect, "registry after the import:" + joined(got) + "\n  expected:" + joined(g.expect),
                __FILE__, __LINE__);
        // After the apply and both dumps, every handle opened must have been closed again.
        EQUAL(r->openHandleCount(), std::size_t(0));
    }
}

void bad()
{
    for (const Bad &b : badFiles()) {
        t.group(b.name);
        RegFile file;
        // Three stale entries go in so the check below can show that a failed parse clears the
        // output rather than leaving it half filled.
        file.keys.resize(3); // must come back empty
        std::string error;
        CHECK(!parseRegFile(b.file, file, error));
        CHECK(file.keys.empty());
        // rfind with position 0 is a prefix test: the error must begin "line N: ".
        const std::string line = "line " + std::to_string(b.line) + ": ";
        t.check(error.rfind(line, 0) == 0 && error.find(b.message) != std::string::npos,
                "error \"" + error + "\" should start with \"" + line + "\" and name \"" + b.message + "\"", __FILE__,
                __LINE__);
    }
}

// Files on disk: nothing changes when one is malformed or names a root that
// is missing; a failing key does not stop the others.
void import()
{
    // A random number makes the directory name differ between runs. The error_code overloads
    // report failure in ec instead of throwing.
    t.group("import");
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = fs::temp_directory_path(ec) / ("pp-regfile-" + std::to_string(std::random_device()()));
    CHECK(fs::create_directories(dir, ec));
    const std::string path = (dir / "file.reg").u8string();
    // Each write truncates the same path, so every import reads only the latest bytes.
    auto write = [&](const Bytes &bytes) {
        std::ofstream out(fs::u8path(path), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    };
    auto r = startRegistry();
    std::string error;

    write(utf16(H5 + "[HKCU\\T\\A]\r\n\"v\"=dword:1\r\n[-HKCU\\T\\Old]\r\n\"w\"=hex:zz\r\n"));
    CHECK(!importRegFile(*r, path, error));
    EQUAL(error, std::string("line 5: invalid byte \"zz\" in hex data"));
    EQUAL(dump(*r), kStart);

    // HKEY_CURRENT_CONFIG has no key behind it in an empty store.
    write(utf16(H5 + "[HKCU\\T\\A]\r\n\"v\"=dword:1\r\n[-HKCU\\T\\Old]\r\n[HKEY_CURRENT_CONFIG\\Software]\r\n"));
    CHECK(!importRegFile(*r, path, error));
    CHECK(error.rfind("line 5: ", 0) == 0 && error.find("HKEY_CURRENT_CONFIG") != std::string::npos);
    EQUAL(dump(*r), kStart);

    r->setAccessDenied(HKeyCurrentUser, u"T\\Old\\Deeper", true);
    write(utf16(H5 + "[HKCU\\T\\Old\\Deeper\\New]\r\n[HKCU\\T\\B]\r\n\"v\"=dword:2\r\n[-HKCU\\T\\Old]\r\n"
                     "[HKCU\\T\\C]\r\n"));
    CHECK(!importRegFile(*r, path, error));
    CHECK(error.rfind("line 2: cannot create", 0) == 0 && error.find("(and 1 more failure)") != std::string::npos);
    const Lines afterDenied = {"[T]", "\"old\"=dword:00000001", "[T\\B]", "\"v\"=dword:00000002", "[T\\C]",
                               "[T\\Old]", "[T\\Old\\Deeper]", "[T\\Old\\Deeper\\Deepest]", "\"x\"=dword:00000001"};
    EQUAL(dump(*r), afterDenied);
    EQUAL(r->openHandleCount(), std::size_t(0));

    // When the file cannot be read, the error names its path.
    CHECK(!importRegFile(*r, (dir / "missing.reg").u8string(), error));
    CHECK(error.find("missing.reg") != std::string::npos);
    fs::remove_all(dir, ec);
}

void roots()
{
    t.group("root names");
    // A handle of 0 is what rootFromName returns for anything that is not exactly a root name.
    struct Row {
        std::u16string_view name;
        RegHandle handle;
    };
    // Long and short names match in any case ("HkLm"). The performance roots have only long names
    // here, so HKPD gives 0, as do a path with a subkey, a bare prefix and the empty name.
    const Row rows[] = {
        {u"HKEY_CLASSES_ROOT", HKeyClassesRoot}, {u"hkcr", HKeyClassesRoot},
        {u"HKEY_CURRENT_USER", HKeyCurrentUser}, {u"HKCU", HKeyCurrentUser},
        {u"HKEY_LOCAL_MACHINE", HKeyLocalMachine}, {u"HkLm", HKeyLocalMachine},
        {u"HKEY_USERS", HKeyUsers}, {u"HKU", HKeyUsers},
        {u"HKEY_CURRENT_CONFIG", HKeyCurrentConfig}, {u"HKCC", HKeyCurrentConfig},
        {u"HKEY_PERFORMANCE_DATA", HKeyPerformanceData}, {u"HKEY_PERFORMANCE_TEXT", HKeyPerformanceText},
        {u"HKEY_PERFORMANCE_NLSTEXT", HKeyPerformanceNlsText},
        {u"HKEY_LOCAL_MACHINE\\Software", 0}, {u"HKEY", 0}, {u"", 0}, {u"HKPD", 0},
    };
    for (const Row &row : rows)
        t.equal(rootFromName(row.name), row.handle, "rootFromName(\"" + toUtf8(row.name) + "\")", __FILE__, __LINE__);
    // rootName gives the long form, and an unknown handle gives an empty string.
    EQUAL(rootName(HKeyLocalMachine), std::u16string(u"HKEY_LOCAL_MACHINE"));
    EQUAL(rootName(HKeyPerformanceNlsText), std::u16string(u"HKEY_PERFORMANCE_NLSTEXT"));
    EQUAL(rootName(0x1234), std::u16string());
}

// What the parser keeps of a file, beyond its effect.
void parsedForm()
{
    // parseRegText reads UTF-16 text directly. REGEDIT4 gives version 4, and key paths are kept as
    // written (HKLM\A, not expanded).
    t.group("parsed form");
    RegFile file;
    std::string error;
    CHECK(parseRegText(u"REGEDIT4\n[HKLM\\A]\n[-HKEY_USERS\\B]\n\"x\"=dword:1\n\n[HKCU\\C]\n@=-\n", file, error));
    EQUAL(file.version, 4);
    CHECK(file.keys.size() == 3);
    if (file.keys.size() == 3) {
        EQUAL(file.keys[0].path, std::u16string(u"HKLM\\A"));
        CHECK(!file.keys[0].remove && file.keys[0].line == 2);
        CHECK(file.keys[1].remove && file.keys[1].path == u"HKEY_USERS\\B" && file.keys[1].values.size() == 1);
        CHECK(file.keys[2].values.size() == 1 && file.keys[2].values[0].remove
              && file.keys[2].values[0].name.empty() && file.keys[2].values[0].line == 7);
    }
    // Values under a key being deleted are read but not applied.
    MemoryRegistry r;
    CHECK(applyRegFile(r, file, error));
    RegHandle h = 0;
    EQUAL(r.openKey(HKeyUsers, u"B", KeyRead, h), err::FileNotFound);
    EQUAL(r.openKey(HKeyLocalMachine, u"A", KeyRead, h), err::Success);
    r.closeKey(h);
}

} // namespace

// The sections run in this order, and the exit status comes from the checker.
int main()
{
    good();
    bad();
    import();
    roots();
    parsedForm();
    return t.finish();
}
