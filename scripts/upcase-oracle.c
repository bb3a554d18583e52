/* Prints Windows' per-unit upper-case map as ntdll's RtlUpcaseUnicodeChar
 * gives it, for building scripts/upcase-pairs.txt.
 *
 * Build:  x86_64-w64-mingw32-gcc-posix -O2 -static -o upcase-oracle.exe \
 *             scripts/upcase-oracle.c -lntdll -luser32
 * Run:    WINEDEBUG=-all WINEPREFIX=<scratch prefix> wine upcase-oracle.exe PAIRS [REPORT]
 *
 * PAIRS gets one line "XXXX YYYY" (hex) for every BMP unit that changes.
 * REPORT, when given, gets cross-checks: CharUpperW and
 * LCMapStringW(LCMAP_UPPERCASE) against RtlUpcaseUnicodeChar, and whether
 * registry key names collide exactly when their units upper-case alike
 * (one volatile subkey per unit under HKCU\Software\UpcaseOracle).
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>

/* Declared here and resolved from ntdll through -lntdll. */
WCHAR NTAPI RtlUpcaseUnicodeChar(WCHAR c);

/* up[c] holds RtlUpcaseUnicodeChar(c) for every 16-bit unit; main fills it before either check
   reads it. */
static WCHAR up[0x10000];

static void crossCheck(FILE *out, const char *name, int which)
{
    unsigned c, diffs = 0;
    for (c = 0; c < 0x10000; ++c) {
        WCHAR r;
        if (which == 0) {
            /* A pointer argument whose high word is zero makes CharUpperW convert that single
               character and return the result in the low word. */
            r = (WCHAR)(ULONG_PTR)CharUpperW((LPWSTR)(ULONG_PTR)c);
        } else {
            WCHAR in = (WCHAR)c, buf[4] = {0};
            int n = LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, &in, 1, buf, 4);
            r = n == 1 ? buf[0] : (WCHAR)0xFFFF;
            /* Any result length other than one unit is reported as its own difference and skips
               the value comparison. */
            if (n != 1) {
                fprintf(out, "%s U+%04X: length %d\n", name, c, n);
                ++diffs;
                continue;
            }
        }
        if (r != up[c]) {
            fprintf(out, "%s U+%04X -> U+%04X, Rtl -> U+%04X\n", name, c, r, up[c]);
            ++diffs;
        }
    }
    fprintf(out, "%s: %u units differ from RtlUpcaseUnicodeChar\n", name, diffs);
}

static void registryCheck(FILE *out)
{
    /* firstOf[u] is the lowest unit c whose upper case is u, filled in increasing c order; seen
       marks the values of u that already have one. */
    static WCHAR firstOf[0x10000];
    static unsigned char seen[0x10000];
    HKEY parent;
    DWORD disp;
    unsigned c, mismatches = 0, failures = 0, keys = 0;
    LONG rc = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\UpcaseOracle", 0, NULL, REG_OPTION_VOLATILE,
                              KEY_ALL_ACCESS, NULL, &parent, &disp);
    if (rc != ERROR_SUCCESS) {
        fprintf(out, "registry: cannot create the parent key: %ld\n", rc);
        return;
    }
    /* Unit 0 would give an empty key name, and a backslash separates key paths, so neither becomes
       a subkey. */
    for (c = 1; c < 0x10000; ++c) {
        WCHAR name[2] = {(WCHAR)c, 0};
        HKEY k;
        DWORD rep = 0, size = sizeof rep, type = 0;
        if (c == '\\')
            continue;
        if (!seen[up[c]]) {
            seen[up[c]] = 1;
            firstOf[up[c]] = (WCHAR)c;
        }
        /* When a name compares equal to an existing key, the call opens that key and disp reports
           an existing key rather than a new one. */
        rc = RegCreateKeyExW(parent, name, 0, NULL, REG_OPTION_VOLATILE, KEY_ALL_ACCESS, NULL, &k, &disp);
        if (rc != ERROR_SUCCESS) {
            fprintf(out, "registry U+%04X: create failed: %ld\n", c, rc);
            ++failures;
            continue;
        }
        /* A new key stores its own unit as the default DWORD value, and an opened key reads that
           value back. rep therefore names the unit whose key was reached. For example, 'a' (0x61)
           opens the key made for 'A' (0x41), giving rep 0x41, which equals firstOf[0x41]. */
        if (disp == REG_CREATED_NEW_KEY) {
            rep = c;
            ++keys;
            RegSetValueExW(k, NULL, 0, REG_DWORD, (const BYTE *)&rep, sizeof rep);
        } else if (RegQueryValueExW(k, NULL, NULL, &type, (BYTE *)&rep, &size) != ERROR_SUCCESS) {
            fprintf(out, "registry U+%04X: opened a key without a value\n", c);
            ++failures;
        }
        RegCloseKey(k);
        if (rep != firstOf[up[c]]) {
            fprintf(out, "registry U+%04X: key of U+%04X, Rtl expects U+%04X\n", c, (unsigned)rep,
                    (unsigned)firstOf[up[c]]);
            ++mismatches;
        }
    }
    /* The subkeys are deleted first, then the parent handle is closed, and then the parent key
       itself is removed. */
    RegDeleteTreeW(parent, NULL);
    RegCloseKey(parent);
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\UpcaseOracle");
    fprintf(out, "registry: %u distinct keys, %u mismatches, %u failures\n", keys, mismatches, failures);
}

int main(int argc, char **argv)
{
    unsigned c, changed = 0;
    FILE *pairs;
    if (argc < 2) {
        fprintf(stderr, "usage: %s PAIRS [REPORT]\n", argv[0]);
        return 2;
    }
    /* The table is filled before anything else, because the pairs file and every cross-check read
       it. */
    for (c = 0; c < 0x10000; ++c)
        up[c] = RtlUpcaseUnicodeChar((WCHAR)c);
    pairs = fopen(argv[1], "wb");
    if (!pairs) {
        perror(argv[1]);
        return 1;
    }
    /* Only units that change are written, as uppercase four-digit hex pairs. */
    for (c = 0; c < 0x10000; ++c)
        if (up[c] != c) {
            fprintf(pairs, "%04X %04X\n", c, (unsigned)up[c]);
            ++changed;
        }
    /* Buffered write errors can surface only at fclose, so its result is checked. */
    if (fclose(pairs) != 0) {
        perror(argv[1]);
        return 1;
    }
    printf("%u units change\n", changed);
    if (argc > 2) {
        FILE *report = fopen(argv[2], "wb");
        if (!report) {
            perror(argv[2]);
            return 1;
        }
        crossCheck(report, "CharUpperW", 0);
        crossCheck(report, "LCMapStringW", 1);
        registryCheck(report);
        fclose(report);
    }
    return 0;
}
