// A small check runner for the platform layer's plain C++ tests: each check
// prints a line when it fails; finish() prints "N passed, N failed" and
// gives the exit code.
#pragma once

#include "platform/strings.h"

#include <iostream>
#include <string>
#include <type_traits>

namespace platform::test {

class Checker {
public:
    // Prefix for failure lines (the group being checked).
    void group(std::string name) { m_group = std::move(name); }

    bool check(bool ok, const std::string &what, const char *file, int line)
    {
        if (ok) {
            ++m_passed;
        } else {
            ++m_failed;
            std::cout << file << ":" << line << ": " << (m_group.empty() ? "" : m_group + ": ") << what << "\n";
        }
        return ok;
    }

    template <typename A, typename B>
    bool equal(const A &got, const B &want, const std::string &what, const char *file, int line)
    {
        const bool ok = got == want;
        return check(ok, ok ? what : what + ": got " + show(got) + ", expected " + show(want), file, line);
    }

    int finish()
    {
        std::cout << m_passed << " passed, " << m_failed << " failed\n";
        return m_failed ? 1 : 0;
    }

private:
    static std::string show(const std::u16string &s) { return "\"" + toUtf8(s) + "\""; }
    static std::string show(std::u16string_view s) { return "\"" + toUtf8(s) + "\""; }
    static std::string show(const char16_t *s) { return "\"" + toUtf8(s) + "\""; }
    static std::string show(const std::string &s) { return "\"" + s + "\""; }
    static std::string show(const char *s) { return std::string("\"") + s + "\""; }
    static std::string show(bool v) { return v ? "true" : "false"; }
    template <typename T>
    static std::string show(const T &v)
    {
        if constexpr (std::is_arithmetic_v<T>)
            return std::to_string(v);
        else
            return "(value)";
    }

    std::string m_group;
    int m_passed = 0;
    int m_failed = 0;
};

} // namespace platform::test

#define PP_CHECK(checker, cond) (checker).check(bool(cond), #cond, __FILE__, __LINE__)
#define PP_EQUAL(checker, got, want) (checker).equal((got), (want), #got " == " #want, __FILE__, __LINE__)
