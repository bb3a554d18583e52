/* Asks Wine the questions the environment and file-system tests compare
 * against. Reads one query per line from a UTF-8 file (argument 1) and
 * writes one answer line per query to standard output, UTF-8:
 *   folder:<csidl>        SHGetFolderPathW (current folder type)
 *   env:<name>            GetEnvironmentVariableW
 *   expand:<text>         ExpandEnvironmentStringsW (large buffer)
 *   expandsize:<n>:<text> ExpandEnvironmentStringsW with an n-unit buffer
 *   attr:<path>           GetFileAttributesW
 *   find:<pattern>        FindFirstFileW, name of the first entry
 *   short:<path>          GetShortPathNameW
 *   drives                GetLogicalDrives
 *   user                  GetUserNameW
 *   display               GetUserNameExW(NameDisplay)
 * Answers: "OK\t<value>" or "ERR\t<code>". */
#define SECURITY_WIN32
#include <windows.h>
#include <shlobj.h>
#include <security.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

/* The standard output handle, set in main before any query runs. put writes raw bytes to it with
   WriteFile, bypassing stdio buffering and newline translation. */
static HANDLE out;

static void put(const char *s) { DWORD n; WriteFile(out, s, (DWORD)strlen(s), &n, NULL); }

static void putWide(const WCHAR *s, int len)
{
    /* The first call, with a null buffer, returns the byte count needed. len is passed explicitly,
       so no terminator is converted and b[n] has to be set by hand. */
    int n = WideCharToMultiByte(CP_UTF8, 0, s, len, NULL, 0, NULL, NULL);
    char *b = malloc(n + 1);
    WideCharToMultiByte(CP_UTF8, 0, s, len, b, n, NULL, NULL);
    b[n] = 0;
    put(b);
    free(b);
}

static void ok(const WCHAR *s) { put("OK\t"); putWide(s, (int)wcslen(s)); put("\n"); }

static void fail(unsigned long code)
{
    char b[32];
    /* Win32 error codes and the HRESULT from folder queries both print as unsigned decimal after
       "ERR\t". */
    sprintf(b, "ERR\t%lu\n", code);
    put(b);
}

/* The compare is bounded by the length of p, so only the query's keyword is tested and the
   argument after it is ignored here. */
static int startsWith(const WCHAR *s, const WCHAR *p) { return wcsncmp(s, p, wcslen(p)) == 0; }

/* A shared result buffer for every query that returns text. The env, expand and short queries pass
   its full 70000-unit length as the size. */
static WCHAR big[70000];

static void query(WCHAR *q)
{
    if (startsWith(q, L"folder:")) {
        WCHAR path[MAX_PATH];
        /* The offset 7 is the length of "folder:". _wtoi gives 0 for text that is not a number. */
        HRESULT hr = SHGetFolderPathW(NULL, _wtoi(q + 7), NULL, SHGFP_TYPE_CURRENT, path);
        if (hr == S_OK) ok(path); else fail((unsigned long)hr);
    } else if (startsWith(q, L"env:")) {
        DWORD n = GetEnvironmentVariableW(q + 4, big, 70000);
        if (n) ok(big); else fail(GetLastError());
    } else if (startsWith(q, L"expand:")) {
        DWORD n = ExpandEnvironmentStringsW(q + 7, big, 70000);
        /* The expand answer has the form "OK<n>\t<text>", where n is the count the API returned.
           This lets tests compare that count as well as the text. */
        if (n) { char b[32]; sprintf(b, "OK%lu\t", n); put(b); putWide(big, (int)wcslen(big)); put("\n"); }
        else fail(GetLastError());
    } else if (startsWith(q, L"expandsize:")) {
        /* The query has the form "expandsize:<n>:<text>": n is read from offset 11, and the text
           starts after the next colon. */
        WCHAR *text = wcschr(q + 11, L':');
        DWORD size = (DWORD)_wtoi(q + 11), n;
        /* The buffer is refilled with '#' before each call, so text left over from an earlier
           query cannot appear as output of this one. */
        wmemset(big, L'#', 70000);
        n = ExpandEnvironmentStringsW(text + 1, big, size);
        { char b[64]; sprintf(b, "N%lu\t", n); put(b); }
        /* Text is printed only when n fits within the given size. When the buffer is too small,
           the line carries just "N<n>" with the count the API reported. */
        if (n && n <= size) putWide(big, (int)wcslen(big));
        put("\n");
    } else if (startsWith(q, L"attr:")) {
        DWORD a = GetFileAttributesW(q + 5);
        if (a == INVALID_FILE_ATTRIBUTES) fail(GetLastError());
        else ok((a & FILE_ATTRIBUTE_DIRECTORY) ? L"dir" : L"file");
    } else if (startsWith(q, L"find:")) {
        WIN32_FIND_DATAW d;
        HANDLE h = FindFirstFileW(q + 5, &d);
        /* Only the first match is reported, and its find handle is closed straight away. */
        if (h == INVALID_HANDLE_VALUE) fail(GetLastError());
        else { ok(d.cFileName); FindClose(h); }
    } else if (startsWith(q, L"short:")) {
        DWORD n = GetShortPathNameW(q + 6, big, 70000);
        if (n) ok(big); else fail(GetLastError());
    } else if (wcscmp(q, L"drives") == 0) {
        WCHAR b[32];
        /* The drive bitmask is printed as decimal, so tests must decode the bits themselves. */
        swprintf(b, 32, L"%lu", (unsigned long)GetLogicalDrives());
        ok(b);
    } else if (wcscmp(q, L"user") == 0) {
        /* The API is told the buffer holds 256 units, fewer than big actually has, so longer names
           fail with the API's own error. */
        DWORD n = 256;
        if (GetUserNameW(big, &n)) ok(big); else fail(GetLastError());
    } else if (wcscmp(q, L"display") == 0) {
        ULONG n = 256;
        if (GetUserNameExW(NameDisplay, big, &n)) ok(big); else fail(GetLastError());
    } else {
        /* An unknown query still produces exactly one line, so answer lines stay aligned with
           query lines. */
        put("ERR\tquery\n");
    }
}

int main(int argc, char **argv)
{
    FILE *f;
    static char line[140000];
    static WCHAR wline[70000];
    out = GetStdHandle(STD_OUTPUT_HANDLE);
    /* Exit code 2 for a missing argument or an unreadable file, before any output is written. */
    if (argc < 2 || !(f = fopen(argv[1], "rb")))
        return 2;
    /* The file is opened in binary mode, so CR LF endings arrive intact. The loop strips every
       trailing CR and LF before conversion. */
    while (fgets(line, sizeof line, f)) {
        size_t len = strlen(line);
        while (len && (line[len - 1] == '\n' || line[len - 1] == '\r'))
            line[--len] = 0;
        /* A length of -1 converts up to and including the NUL, so wline comes out terminated for
           the wcs calls in query. */
        MultiByteToWideChar(CP_UTF8, 0, line, -1, wline, 70000);
        query(wline);
    }
    fclose(f);
    return 0;
}
