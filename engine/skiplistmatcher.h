// Finds any of a fixed list of upper-case ASCII entries in the upper-cased
// form of a text, in one pass over the text (an automaton over all entries)
// instead of one search per entry. Gives the same answers as testing
// text.toUpper().contains(entry) for each entry.
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace Tidy {

class SkipListMatcher
{
public:
    // entries: upper case. Entries holding characters outside ASCII are
    // not supported (none of the built-in lists has any).
    explicit SkipListMatcher(const QStringList &entries);

    // The matcher of the built-in path skip list, built once.
    static const SkipListMatcher &pathSkipList();

    bool matches(const QString &text) const;

private:
    bool run(const QChar *text, qsizetype size, bool asciiUpper) const;

    // Symbol of each ASCII character (0: occurs in no entry).
    std::array<std::uint8_t, 128> m_symbol{};
    int m_symbols = 1;
    // Transitions, m_symbols per state; state 0 is the start.
    std::vector<std::uint16_t> m_next;
    std::vector<bool> m_final;
    bool m_matchesAll = false;
};

} // namespace Tidy
