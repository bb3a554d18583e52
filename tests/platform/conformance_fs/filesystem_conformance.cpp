/*
 * Runs tables of file system and environment checks against a FileSystem and an Environment,
 * counting passes and failures and printing one line for each failing check. For the file system,
 * each selected case gets its own folder below the given root. The fixture tree is built there
 * through makePath and the caller's FileMaker, and fs.invalidate() is called. runStep then runs
 * each step in order, replacing the leading "@" with the case folder and comparing the call's
 * result with the step's expectation. The environment run compares expand results with patterns
 * filled from env's own variables, then checks limits, well-known variables, special folders and
 * user names. Both runners print a summary and return the failure count.
 */
#include "filesystem_conformance.h"

#include "platform/strings.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

namespace platform::conformance {

namespace {

// ---------------------------------------------------------------------------
// File system

enum class Op {
    // The order of these values must match the names table in describe, which is indexed by the
    // enum's integer value, so adding or moving a value means changing that table too.
    Exists,
    IsDirectory,
    FindPrefix, // a = folder, b = prefix, name = the one expected match (or empty)
    List,       // a = folder, names = every entry, folders marked with a trailing "\"
    MakePath,
    Rename,     // a -> b, no replace
    Replace,    // a -> b, replace
    Remove,
    RoundTrip,  // windowsPath(hostPath(a)) names a again (case-insensitively)
    HostPath,   // hostPath(a) is empty (expect false) or not
};

// One call and its expected outcome. The meaning of b depends on op: it is the target path for
// Rename and Replace and the prefix for FindPrefix. name is used only by FindPrefix and names only
// by List.
struct Step {
    Op op;
    std::u16string a;
    // Compared with the boolean the call returns. RoundTrip never reads it.
    bool expect = true;
    std::u16string b;
    std::u16string name;
    std::vector<std::u16string> names;
};

// Each factory fills only the fields its op reads and leaves the others empty, so describe prints
// a second argument only for findPrefix, rename and replace.
Step exists(std::u16string path, bool expect) { return Step{Op::Exists, std::move(path), expect, {}, {}, {}}; }
Step isDir(std::u16string path, bool expect) { return Step{Op::IsDirectory, std::move(path), expect, {}, {}, {}}; }
// An empty name accepts any match that begins with the prefix. This is needed where several
// entries match, as with "beta", which fits both Beta.TXT and beta.txt2.
Step findPrefix(std::u16string folder, std::u16string prefix, bool expect, std::u16string name = {})
{
    return Step{Op::FindPrefix, std::move(folder), expect, std::move(prefix), std::move(name), {}};
}
// When expect is true and names is left empty, the folder must list nothing at all.
Step list(std::u16string folder, bool expect, std::vector<std::u16string> names = {})
{
    return Step{Op::List, std::move(folder), expect, {}, {}, std::move(names)};
}
Step makePath(std::u16string path, bool expect) { return Step{Op::MakePath, std::move(path), expect, {}, {}, {}}; }
Step rename(std::u16string from, std::u16string to, bool expect)
{
    return Step{Op::Rename, std::move(from), expect, std::move(to), {}, {}};
}
Step replace(std::u16string from, std::u16string to, bool expect)
{
    return Step{Op::Replace, std::move(from), expect, std::move(to), {}, {}};
}
Step remove(std::u16string path, bool expect) { return Step{Op::Remove, std::move(path), expect, {}, {}, {}}; }
// Always built with expect true, because runStep judges a round trip only by the mapped path.
Step roundTrip(std::u16string path) { return Step{Op::RoundTrip, std::move(path), true, {}, {}, {}}; }
Step hostPath(std::u16string path, bool expect) { return Step{Op::HostPath, std::move(path), expect, {}, {}, {}}; }

// The steps of a case share one fixture and run in order, so each step sees every change made by
// the earlier ones.
struct Case {
    // Matched against the filter as a substring and printed at the start of every failure line.
    const char *name;
    std::vector<Step> steps;
};

// Every case starts from this tree below its own folder "@".
const std::vector<std::u16string> &fixtureFolders()
{
    // "@\\Alpha" and "@\\Program Files" are never listed themselves. They exist only because
    // makePath creates every missing parent, which is the behaviour the make path case also
    // expects.
    static const std::vector<std::u16string> folders = {
        u"@\\Alpha\\Gamma", u"@\\Program Files\\App", u"@\\Empty"};
    return folders;
}

const std::vector<std::u16string> &fixtureFiles()
{
    // Created after all folders by the caller's FileMaker. Beta.TXT and beta.txt2 share a
    // case-insensitive prefix, and file.txt sits at the top so that paths through a file can be
    // tried.
    static const std::vector<std::u16string> files = {
        u"@\\Alpha\\Beta.TXT", u"@\\Alpha\\beta.txt2", u"@\\Alpha\\Gamma\\Delta.dll",
        u"@\\Program Files\\App\\App.exe", u"@\\file.txt"};
    return files;
}

// A case's position in this table names its folder ("c" plus the index), so reordering cases moves
// them into different folders. Filtering keeps the index.
std::vector<Case> fileSystemCases()
{
    // The expectations are case-insensitive matching on every component, no match for a partial
    // name or for trailing arguments, and both separators. Doubled separators, "." and ".." must
    // resolve, and trailing dots and spaces must be dropped. A file can never be used as a folder.
    return {
        {"resolve",
         {
             exists(u"@\\Alpha", true),
             isDir(u"@\\Alpha", true),
             exists(u"@\\Alpha\\Beta.TXT", true),
             isDir(u"@\\Alpha\\Beta.TXT", false),
             exists(u"@\\ALPHA\\beta.txt", true),
             exists(u"@\\alpha\\gamma\\DELTA.DLL", true),
             exists(u"@\\PROGRAM FILES\\APP\\APP.EXE", true),
             exists(u"@\\Program Files\\App\\App.exe -quiet", false),
             exists(u"@\\Alpha\\Missing.txt", false),
             exists(u"@\\Missing\\Beta.TXT", false),
             exists(u"@\\Alpha\\Beta", false),
             exists(u"@\\Alpha\\Beta.TX", false),
             exists(u"@\\file.txt\\x", false),
             isDir(u"@\\file.txt\\x", false),
         }},
        {"separators and dots",
         {
             exists(u"@\\Alpha\\", true),
             isDir(u"@\\Alpha\\", true),
             exists(u"@\\Alpha\\Beta.TXT\\", false),
             exists(u"@\\file.txt\\", false),
             exists(u"@/Alpha/Beta.TXT", true),
             exists(u"@\\Alpha\\\\Gamma\\\\Delta.dll", true),
             exists(u"@\\Alpha\\.\\Gamma\\..\\Beta.TXT", true),
             exists(u"@\\Alpha\\Gamma\\..\\..\\file.txt", true),
             exists(u"@\\Alpha\\Beta.TXT.", true),
             exists(u"@\\Alpha\\Beta.TXT  ", true),
             exists(u"@\\Alpha.\\Beta.TXT", true),
         }},
        {"invalid names",
         {
             exists(u"@\\Alpha\\Be*a.TXT", false),
             exists(u"@\\Alpha\\Be?a.TXT", false),
             exists(u"@\\Alpha\\Beta.TXT\"", false),
             exists(u"@\\Alpha\\Beta.TXT|", false),
             exists(u"@\\Alpha\\<Beta.TXT", false),
             exists(u"@\\Alpha\\Beta.TXT:stream", false),
             exists(u"@\\Al\tpha", false),
             makePath(u"@\\Bad?Name", false),
             exists(u"@\\Bad?Name", false),
         }},
        {"list",
         {
             list(u"@\\Alpha", true, {u"Beta.TXT", u"beta.txt2", u"Gamma\\"}),
             list(u"@\\ALPHA\\", true, {u"Beta.TXT", u"beta.txt2", u"Gamma\\"}),
             list(u"@\\Empty", true, {}),
             list(u"@\\file.txt", false),
             list(u"@\\Missing", false),
         }},
        {"find prefix",
         {
             findPrefix(u"@\\Alpha", u"gam", true, u"Gamma"),
             findPrefix(u"@\\Alpha", u"GAMMA", true, u"Gamma"),
             findPrefix(u"@\\Alpha", u"beta", true),
             findPrefix(u"@\\Alpha", u"BETA.TXT2", true, u"beta.txt2"),
             findPrefix(u"@\\Alpha\\", u"Delta", false),
             findPrefix(u"@\\Alpha\\Gamma", u"Delta.dll", true, u"Delta.dll"),
             findPrefix(u"@\\Alpha\\Gamma", u"Delta.dll,-3", false),
             findPrefix(u"@\\Alpha", u"zeta", false),
             findPrefix(u"@\\Empty", u"a", false),
             findPrefix(u"@\\Missing", u"a", false),
             findPrefix(u"@\\file.txt", u"a", false),
             findPrefix(u"@\\PROGRAM FILES\\APP", u"APP.EXE", true, u"App.exe"),
         }},
        {"make path",
         {
             makePath(u"@\\New\\Sub\\Deep", true),
             isDir(u"@\\new\\SUB\\deep", true),
             makePath(u"@\\NEW\\sub\\Deep\\", true),
             list(u"@\\New", true, {u"Sub\\"}),
             makePath(u"@\\alpha\\GAMMA", true),
             list(u"@\\Alpha", true, {u"Beta.TXT", u"beta.txt2", u"Gamma\\"}),
             makePath(u"@\\file.txt\\Sub", false),
             makePath(u"@\\Alpha\\Beta.TXT", false),
             exists(u"@\\Alpha\\Beta.TXT", true),
             isDir(u"@\\Alpha\\Beta.TXT", false),
         }},
        {"rename",
         {
             exists(u"@\\Alpha\\Renamed.txt", false),
             rename(u"@\\Alpha\\Beta.TXT", u"@\\Alpha\\Renamed.txt", true),
             exists(u"@\\Alpha\\Beta.TXT", false),
             exists(u"@\\Alpha\\RENAMED.TXT", true),
             findPrefix(u"@\\Alpha", u"rena", true, u"Renamed.txt"),
             rename(u"@\\Alpha\\Missing.txt", u"@\\Alpha\\Other.txt", false),
             rename(u"@\\Alpha\\Renamed.txt", u"@\\Missing\\Other.txt", false),
             rename(u"@\\Alpha\\Renamed.txt", u"@\\Alpha\\beta.txt2", false),
             exists(u"@\\Alpha\\Renamed.txt", true),
             rename(u"@\\Empty", u"@\\Alpha\\Moved", true),
             isDir(u"@\\Alpha\\moved", true),
             exists(u"@\\Empty", false),
         }},
        {"replace",
         {
             replace(u"@\\Alpha\\Beta.TXT", u"@\\ALPHA\\BETA.TXT2", true),
             exists(u"@\\Alpha\\Beta.TXT", false),
             exists(u"@\\Alpha\\beta.txt2", true),
             list(u"@\\Alpha", true, {u"beta.txt2", u"Gamma\\"}),
             replace(u"@\\Alpha\\beta.txt2", u"@\\Alpha\\Gamma", false),
             exists(u"@\\Alpha\\beta.txt2", true),
             replace(u"@\\Alpha\\Gamma", u"@\\file.txt", false),
             isDir(u"@\\Alpha\\Gamma", true),
             replace(u"@\\Alpha\\beta.txt2", u"@\\Alpha\\New.txt", true),
             exists(u"@\\Alpha\\new.TXT", true),
         }},
        {"case rename",
         {
             rename(u"@\\Alpha\\Beta.TXT", u"@\\Alpha\\BETA.txt", true),
             list(u"@\\Alpha", true, {u"BETA.txt", u"beta.txt2", u"Gamma\\"}),
             rename(u"@\\Alpha\\Gamma", u"@\\Alpha\\gamma", true),
             list(u"@\\Alpha", true, {u"BETA.txt", u"beta.txt2", u"gamma\\"}),
             exists(u"@\\Alpha\\GAMMA\\delta.dll", true),
         }},
        {"move between folders",
         {
             rename(u"@\\file.txt", u"@\\Alpha\\Gamma\\file.txt", true),
             exists(u"@\\file.txt", false),
             exists(u"@\\alpha\\gamma\\FILE.TXT", true),
             rename(u"@\\Alpha\\Gamma", u"@\\Program Files\\Gamma", true),
             exists(u"@\\Alpha\\Gamma\\Delta.dll", false),
             exists(u"@\\Program Files\\Gamma\\Delta.dll", true),
             exists(u"@\\Program Files\\Gamma\\file.txt", true),
             list(u"@\\Alpha", true, {u"Beta.TXT", u"beta.txt2"}),
         }},
        {"remove",
         {
             remove(u"@\\Alpha\\Beta.TXT", true),
             exists(u"@\\Alpha\\Beta.TXT", false),
             remove(u"@\\Alpha\\Beta.TXT", false),
             remove(u"@\\Alpha", false),
             remove(u"@\\EMPTY", true),
             exists(u"@\\Empty", false),
             findPrefix(u"@", u"Emp", false),
             makePath(u"@\\Empty", true),
             exists(u"@\\Empty\\", true),
         }},
        {"paths",
         {
             roundTrip(u"@\\Alpha\\Gamma\\Delta.dll"),
             roundTrip(u"@\\Program Files\\App"),
             hostPath(u"@\\Alpha\\Not There\\x.txt", true),
             hostPath(u"@\\Bad|Name", false),
         }},
    };
}

// Converts to UTF-8 so that paths and names can go into the narrow output stream.
std::string show(std::u16string_view text) { return toUtf8(text); }

// Only a leading "@" is rewritten. For example, with caseRoot "D:\\t\\c3", "@\\Alpha" becomes
// "D:\\t\\c3\\Alpha". Empty strings and drive paths come back unchanged.
std::u16string at(const std::u16string &caseRoot, const std::u16string &path)
{
    if (!path.empty() && path[0] == u'@')
        return caseRoot + path.substr(1);
    return path;
}

std::string describe(const Step &step)
{
    // One name per Op value, in enum order. "rename(replace)" marks rename called with replacement
    // allowed.
    static const char *const names[] = {"exists", "isDirectory", "findPrefix", "list", "makePath",
                                        "rename", "rename(replace)", "remove", "round trip", "hostPath"};
    // Prints the step's arguments as written in the table, with "@" still in place, so a failure
    // line reads the same for every root.
    std::string text = std::string(names[static_cast<int>(step.op)]) + "(" + show(step.a);
    if (!step.b.empty())
        text += ", " + show(step.b);
    return text + ")";
}

// Returns an empty string when the step behaves as expected, and otherwise a short reason that the
// runner appends to the failure line.
std::string runStep(FileSystem &fs, const std::u16string &caseRoot, const Step &step)
{
    const std::u16string a = at(caseRoot, step.a);
    // b is mapped even when it holds a prefix. The table's prefixes do not start with "@", so they
    // pass through unchanged.
    const std::u16string b = at(caseRoot, step.b);
    // Used by every op whose result is a plain boolean. The message gives only the actual value,
    // because the expected one follows from it.
    auto verdict = [&](bool got) -> std::string {
        if (got == step.expect)
            return {};
        return std::string("gave ") + (got ? "true" : "false");
    };
    switch (step.op) {
    case Op::Exists:
        return verdict(fs.exists(a));
    case Op::IsDirectory:
        return verdict(fs.isDirectory(a));
    case Op::FindPrefix: {
        std::u16string name;
        // A false result that was expected passes without looking at name.
        const bool got = fs.findPrefix(a, step.b, &name);
        if (got != step.expect)
            return verdict(got);
        // This comparison is exact, so the backend must return the name as it is stored. Searching
        // for "GAMMA" must give "Gamma", not the spelling of the prefix.
        if (got && !step.name.empty() && name != step.name)
            return "found " + show(name) + ", expected " + show(step.name);
        // substr stops at the end of a shorter name. A name shorter than the prefix therefore
        // compares unequal and fails.
        if (got && compareNoCase(name.substr(0, step.b.size()), step.b) != 0)
            return "found " + show(name) + ", which does not begin with the prefix";
        return {};
    }
    case Op::List: {
        std::vector<DirEntry> entries;
        const bool got = fs.list(a, entries);
        if (got != step.expect)
            return verdict(got);
        if (!got)
            return {};
        // Multisets ignore the order in which the backend lists entries but still count
        // duplicates. A folder gets a trailing backslash so it matches the table's "Gamma\\" form.
        std::multiset<std::u16string> seen, wanted(step.names.begin(), step.names.end());
        for (const DirEntry &e : entries)
            seen.insert(e.isDirectory ? e.name + u"\\" : e.name);
        if (seen == wanted)
            return {};
        // Prints what was seen in the multiset's sorted order, not in the backend's order.
        std::string text = "listed";
        for (const auto &name : seen)
            text += " \"" + show(name) + "\"";
        return text;
    }
    case Op::MakePath:
        return verdict(fs.makePath(a));
    case Op::Rename:
        return verdict(fs.rename(a, b, false));
    case Op::Replace:
        return verdict(fs.rename(a, b, true));
    case Op::Remove:
        return verdict(fs.remove(a));
    case Op::RoundTrip: {
        // An empty host path already fails. Otherwise the path must map back to the same Windows
        // path, case-insensitively.
        const std::string host = fs.hostPath(a);
        if (host.empty())
            return "no host path";
        const std::u16string back = fs.windowsPath(host);
        if (!equalsNoCase(back, a))
            return "host path " + host + " maps back to " + show(back);
        return {};
    }
    case Op::HostPath:
        // Only whether some host path is given is checked, not what it is.
        return verdict(!fs.hostPath(a).empty());
    }
    // Reached only for a value outside the enum, because every listed Op returns inside the
    // switch.
    return "unknown step";
}

// ---------------------------------------------------------------------------
// Environment

struct EnvCase {
    // Matched against the filter and printed before the index of each failing expansion.
    const char *name;
    // text to expand -> expected result; "{NAME}" in the expectation stands
    // for the value of variable NAME.
    std::vector<std::pair<std::u16string, std::u16string>> expansions;
};

// The expectations require names to match case-insensitively and undefined names to stay as
// written. A lone or unmatched percent sign and an unclosed "%windir" must come back unchanged.
std::vector<EnvCase> environmentCases()
{
    return {
        {"expansion",
         {
             {u"", u""},
             {u"plain text", u"plain text"},
             {u"%SystemRoot%", u"{SystemRoot}"},
             {u"%systemroot%\\System32", u"{SystemRoot}\\System32"},
             {u"%SYSTEMROOT%%windir%", u"{SystemRoot}{windir}"},
             {u"\"%ProgramFiles%\\App\\app.exe\" /S", u"\"{ProgramFiles}\\App\\app.exe\" /S"},
             {u"%PP_CONFORMANCE_UNDEFINED%\\x.dll", u"%PP_CONFORMANCE_UNDEFINED%\\x.dll"},
             {u"100%", u"100%"},
             {u"%", u"%"},
             {u"%%", u"%%"},
             {u"a%b", u"a%b"},
             {u"%windir", u"%windir"},
             {u"%CLRVERSION%", u"%CLRVERSION%"},
         }},
    };
}

// Builds the expected text by copying the pattern and replacing each "{NAME}" with
// env.variable(NAME). For example, with SystemRoot "C:\\Windows", "{SystemRoot}\\System32" gives
// "C:\\Windows\\System32". Every "{" in a pattern must have a closing "}".
bool fill(Environment &env, const std::u16string &pattern, std::u16string &out, std::string &why)
{
    out.clear();
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != u'{') {
            out += pattern[i];
            continue;
        }
        const size_t close = pattern.find(u'}', i);
        const std::u16string name = pattern.substr(i + 1, close - i - 1);
        std::u16string value;
        // An undefined variable makes the expectation itself impossible. The caller counts this as
        // a failure with the reason put in why.
        if (!env.variable(name, value)) {
            why = show(name) + " is not defined";
            return false;
        }
        out += value;
        // The loop's increment then moves past the "}".
        i = close;
    }
    return true;
}

// Accepts a drive letter in either case followed by ":\\", so "c:\\x" passes while "C:", "C:x" and
// "\\\\host\\share" fail.
bool absoluteWindowsPath(const std::u16string &path)
{
    return path.size() >= 3 && upcase(path[0]) >= u'A' && upcase(path[0]) <= u'Z' && path[1] == u':'
        && path[2] == u'\\';
}

} // namespace

// Each case gets a fresh fixture, so one case's changes cannot affect another. The drive check
// runs after all cases.
int runFileSystemConformance(FileSystem &fs, const std::u16string &root, const FileMaker &makeFile,
                             std::ostream &out, const std::string &filter)
{
    int passed = 0;
    int failed = 0;
    const auto table = fileSystemCases();
    for (size_t c = 0; c < table.size(); ++c) {
        const Case &testCase = table[c];
        if (!filter.empty() && std::string(testCase.name).find(filter) == std::string::npos)
            continue;
        // For example, with root "D:\\t", the case at index 3 works in "D:\\t\\c3".
        const std::u16string caseRoot = root + u"\\c" + fromUtf8(std::to_string(c));
        // The && chain stops calling makePath and makeFile after the first failure. ready then
        // stays false.
        bool ready = fs.makePath(caseRoot);
        for (const auto &folder : fixtureFolders())
            ready = ready && fs.makePath(at(caseRoot, folder));
        for (const auto &file : fixtureFiles())
            ready = ready && makeFile(fs, at(caseRoot, file));
        // Called once the fixture is written and before any step queries fs. It runs even when the
        // fixture is incomplete.
        fs.invalidate();
        // A fixture that cannot be built counts as one failure, and none of the case's steps run.
        if (!ready) {
            out << testCase.name << ": cannot build the fixture below " << show(caseRoot) << "\n";
            ++failed;
            continue;
        }
        for (size_t i = 0; i < testCase.steps.size(); ++i) {
            const std::string why = runStep(fs, caseRoot, testCase.steps[i]);
            if (why.empty()) {
                ++passed;
            } else {
                ++failed;
                out << testCase.name << ", step " << (i + 1) << ", " << describe(testCase.steps[i]) << ": "
                    << why << "\n";
            }
        }
    }

    // Drives: the root's drive is present; a letter that is absent has no
    // host path.
    if (filter.empty() || std::string("drives").find(filter) != std::string::npos) {
        const std::uint32_t mask = fs.logicalDrives();
        // Bit n of the mask stands for drive 'A' + n. For example, root "d:\\t" gives 3 and tests
        // bit 8. An empty root uses '?', whose index is negative and so fails.
        const int drive = upcase(root.empty() ? u'?' : root[0]) - u'A';
        if (drive >= 0 && drive < 26 && (mask & (1u << drive))) {
            ++passed;
        } else {
            ++failed;
            out << "drives: the root's drive is not in the mask " << mask << "\n";
        }
        // Probes only the first absent letter from B upward, then stops. A is never probed, and if
        // B to Z are all present, no probe runs.
        for (int letter = 1; letter < 26; ++letter) {
            if (mask & (1u << letter))
                continue;
            const std::u16string path = std::u16string(1, char16_t(u'A' + letter)) + u":\\x";
            if (fs.exists(path) || !fs.hostPath(path).empty()) {
                ++failed;
                out << "drives: " << show(path) << " resolves although its drive is absent\n";
            } else {
                ++passed;
            }
            break;
        }
    }
    out << passed << " passed, " << failed << " failed\n";
    return failed;
}

int runEnvironmentConformance(Environment &env, std::ostream &out, const std::string &filter)
{
    int passed = 0;
    int failed = 0;
    // Adds to the counters and prints the message only when the check fails.
    auto check = [&](bool ok, const std::string &what) {
        if (ok) {
            ++passed;
        } else {
            ++failed;
            out << what << "\n";
        }
    };
    // An empty filter selects everything. Otherwise the name must contain the filter.
    auto selected = [&](const char *name) {
        return filter.empty() || std::string(name).find(filter) != std::string::npos;
    };

    for (const EnvCase &testCase : environmentCases()) {
        if (!selected(testCase.name))
            continue;
        for (size_t i = 0; i < testCase.expansions.size(); ++i) {
            const auto &[text, pattern] = testCase.expansions[i];
            const std::string label = std::string(testCase.name) + ", " + std::to_string(i + 1) + ", expand(\""
                + show(text) + "\")";
            std::u16string result;
            // The expected text is built from the same env after expanding. An undefined variable
            // in the pattern fails the item without comparing.
            const bool ok = env.expand(text, result);
            std::u16string expected;
            std::string why;
            if (!fill(env, pattern, expected, why)) {
                check(false, label + ": " + why);
                continue;
            }
            // Requires both success and the exact text. A failed expand is reported as "failure"
            // rather than as a string.
            check(ok && result == expected,
                  label + ": gave " + (ok ? "\"" + show(result) + "\"" : std::string("failure")) + ", expected \""
                      + show(expected) + "\"");
        }
    }

    if (selected("expansion limits")) {
        // A long text comes back whole; one far beyond the system's string
        // limit fails rather than coming back cut.
        const std::u16string plain(1000, u'y');
        std::u16string result;
        check(env.expand(plain, result) && result == plain,
              "expansion limits: a text of 1000 units does not come back unchanged");
        check(!env.expand(std::u16string(40000, u'x'), result),
              "expansion limits: a text of 40000 units does not fail");
        // The input is 4000 times 8 = 32000 units, under the limit by itself. With windir
        // "C:\\Windows" (10 units), the expansion grows to 40000 units and must fail.
        std::u16string many;
        for (int i = 0; i < 4000; ++i)
            many += u"%windir%";
        check(!env.expand(many, result), "expansion limits: a result of over 32767 units does not fail");
    }

    if (selected("variables")) {
        for (const char16_t *name : {u"SystemRoot", u"windir", u"SystemDrive", u"ProgramFiles",
                                     u"CommonProgramFiles", u"ProgramData", u"ALLUSERSPROFILE",
                                     u"USERPROFILE", u"APPDATA", u"LOCALAPPDATA", u"TEMP", u"TMP",
                                     u"USERNAME", u"COMPUTERNAME", u"PATH", u"ComSpec"}) {
            std::u16string value, again;
            // Each name must be defined and non-empty. It must then also resolve in lower case to
            // the same value.
            const bool ok = env.variable(name, value);
            check(ok && !value.empty(), "variables: " + show(name) + " is not defined");
            std::u16string lower;
            for (char16_t c : std::u16string(name))
                lower += (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
            check(env.variable(lower, again) && again == value,
                  "variables: " + show(lower) + " does not name the same variable");
        }
        std::u16string value;
        check(!env.variable(u"PP_CONFORMANCE_UNDEFINED", value), "variables: an undefined name is defined");
        std::u16string root, drive;
        // Compares the first two units of SystemRoot with SystemDrive. For example, "C:\\Windows"
        // gives "C:". The check is skipped when either variable is missing.
        if (env.variable(u"SystemRoot", root) && env.variable(u"SystemDrive", drive))
            check(equalsNoCase(root.substr(0, 2), drive), "variables: SystemDrive is not the drive of SystemRoot");
    }

    if (selected("special folders")) {
        // Folder identifier -> the variable (and suffix) Windows derives it
        // from, or null where only the form is checked.
        const std::vector<std::pair<int, const char16_t *>> folders = {
            {csidl::Programs, nullptr},
            {csidl::Startup, nullptr},
            {csidl::Fonts, u"{windir}\\Fonts"},
            {csidl::CommonPrograms, nullptr},
            {csidl::CommonStartup, nullptr},
            {csidl::AppData, u"{APPDATA}"},
            {csidl::CommonAppData, u"{ProgramData}"},
            {csidl::Windows, u"{SystemRoot}"},
            {csidl::System, u"{SystemRoot}\\system32"},
            {csidl::ProgramFiles, u"{ProgramFiles}"},
            {csidl::SystemX86, nullptr},
            {csidl::ProgramFilesX86, nullptr},
            {csidl::ProgramFilesCommon, u"{CommonProgramFiles}"},
            {csidl::ProgramFilesCommonX86, nullptr},
        };
        // Every identifier must give an absolute drive path without a trailing backslash. Only
        // those with a pattern are also compared with it, case-insensitively.
        for (const auto &[id, pattern] : folders) {
            const std::string label = "special folders: " + std::to_string(id);
            std::u16string path;
            // A folder that is not found counts as one failure, and its form and value checks are
            // skipped.
            if (!env.specialFolder(id, path)) {
                check(false, label + ": not found");
                continue;
            }
            check(absoluteWindowsPath(path) && path.back() != u'\\',
                  label + ": \"" + show(path) + "\" is no absolute path without a trailing backslash");
            if (!pattern)
                continue;
            std::u16string expected;
            std::string why;
            if (!fill(env, pattern, expected, why))
                check(false, label + ": " + why);
            else
                check(equalsNoCase(path, expected), label + ": \"" + show(path) + "\", expected \"" + show(expected) + "\"");
        }
        std::u16string path;
        // 0x7fff must be rejected.
        check(!env.specialFolder(0x7fff, path), "special folders: an unknown identifier is found");
        std::u16string x86, native;
        // Runs only when both the folder and the ProgramFiles(x86) variable exist, so systems
        // without them are not failed here.
        if (env.specialFolder(csidl::ProgramFilesX86, x86) && env.variable(u"ProgramFiles(x86)", native))
            check(equalsNoCase(x86, native), "special folders: 42 is not %ProgramFiles(x86)%");
    }

    if (selected("user")) {
        std::u16string name;
        // A logon name is required. A display name is optional, but if one is reported it must not
        // be empty.
        check(env.userLogonName(name) && !name.empty(), "user: no logon name");
        std::u16string display;
        if (env.userDisplayName(display))
            check(!display.empty(), "user: the display name is empty although reported");
    }

    // The same summary line as the file system runner prints, so callers can read both alike.
    out << passed << " passed, " << failed << " failed\n";
    return failed;
}

} // namespace platform::conformance
