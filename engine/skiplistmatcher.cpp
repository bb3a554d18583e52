/*
 * Builds an Aho-Corasick automaton over the skip list entries and answers whether any entry occurs
 * as a substring of a text. The constructor maps each ASCII character used in the entries to a
 * small symbol number and builds a trie. It then folds failure links into a full transition table,
 * so run takes one table step per character. matches upper-cases the text before running: inline
 * for pure ASCII, otherwise through toUpper. An empty entry makes every text match.
 */
#include "engine/skiplistmatcher.h"

#include "engine/rscanner.h"

#include <deque>

namespace Tidy {

SkipListMatcher::SkipListMatcher(const QStringList &entries)
{
    // Alphabet: the characters the entries use.
    for (const QString &entry : entries) {
        // An empty entry occurs in every text, so matches answers true without running.
        if (entry.isEmpty())
            m_matchesAll = true;
        for (const QChar c : entry) {
            const ushort u = c.unicode();
            // Only ASCII characters get symbols. A zero entry means not yet assigned, so each
            // character gets its number the first time it appears; symbol 0 stays the "other
            // character" class.
            if (u < 128 && !m_symbol[u])
                m_symbol[u] = std::uint8_t(m_symbols++);
        }
    }

    // Trie of the entries.
    const auto symbols = std::size_t(m_symbols);
    m_next.assign(symbols, 0);
    m_final.assign(1, false);
    // The row at state*symbols holds that state's edges. State 0 is the root, which no edge points
    // to, so 0 can stand for no edge.
    std::vector<std::uint16_t> trieNext(symbols, 0); // 0 = no edge (root is never a child)
    for (const QString &entry : entries) {
        std::size_t state = 0;
        bool ascii = true;
        for (const QChar c : entry)
            ascii = ascii && c.unicode() < 128;
        // Entries with a non-ASCII character get no path in the trie. Empty entries are left out
        // too, since m_matchesAll covers them.
        if (!ascii || entry.isEmpty())
            continue;
        for (const QChar c : entry) {
            const std::size_t a = m_symbol[c.unicode()];
            std::uint16_t &edge = trieNext[state * symbols + a];
            // A new node is numbered by the count of states so far and gets a fresh zeroed row.
            if (!edge) {
                edge = std::uint16_t(m_final.size());
                m_final.push_back(false);
                trieNext.resize(trieNext.size() + symbols, 0);
            }
            state = trieNext[state * symbols + a];
        }
        // The node ending an entry is final: reaching it means the entry was seen.
        m_final[state] = true;
    }

    // Failure links, breadth first, folded into a full transition table.
    const std::size_t states = m_final.size();
    m_next.assign(states * symbols, 0);
    std::vector<std::uint16_t> fail(states, 0);
    std::deque<std::size_t> queue;
    // Depth-one nodes fail to the root, which fail's zero start already records. Missing root
    // edges stay 0 and lead back to the root.
    for (std::size_t a = 1; a < symbols; ++a) {
        if (const std::uint16_t child = trieNext[a]) {
            m_next[a] = child;
            queue.push_back(child);
        }
    }
    while (!queue.empty()) {
        const std::size_t state = queue.front();
        queue.pop_front();
        // A state whose failure target is final is final too, so an entry ending inside a longer
        // partial match is still seen. Breadth-first order settles fail[state] before state is
        // taken.
        if (m_final[fail[state]])
            m_final[state] = true;
        for (std::size_t a = 1; a < symbols; ++a) {
            const std::uint16_t child = trieNext[state * symbols + a];
            if (child) {
                // The child's failure is where the parent's failure goes on the same symbol. That
                // row is already complete, since shallower states were handled first.
                fail[child] = m_next[fail[state] * symbols + a];
                m_next[state * symbols + a] = child;
                queue.push_back(child);
            } else {
                // A missing edge borrows the failure state's move, which makes m_next total.
                // Example, with entries "AB" and "BC": fail("AB") is "B", so from "AB" the symbol
                // C leads to "BC".
                m_next[state * symbols + a] = m_next[fail[state] * symbols + a];
            }
        }
    }
}

const SkipListMatcher &SkipListMatcher::pathSkipList()
{
    // This is built once, on the first call, from the scanner's path skip list. C++ makes the
    // initialisation of a function-local static thread-safe.
    static const SkipListMatcher matcher(RScanner::pathSkipList());
    return matcher;
}

bool SkipListMatcher::run(const QChar *text, qsizetype size, bool asciiUpper) const
{
    const auto symbols = std::size_t(m_symbols);
    std::size_t state = 0;
    for (qsizetype i = 0; i < size; ++i) {
        ushort u = text[i].unicode();
        // In the fast path only a to z are upper-cased; every other character keeps its value.
        if (asciiUpper && u >= 'a' && u <= 'z')
            u = ushort(u - ('a' - 'A'));
        const std::size_t a = u < 128 ? m_symbol[u] : 0;
        // A character outside the alphabet occurs in no entry, so no match can span it and the
        // state returns to the root.
        state = a ? m_next[state * symbols + a] : 0;
        // The scan stops at the first final state, because the only question is whether some entry
        // occurs.
        if (m_final[state])
            return true;
    }
    return false;
}

bool SkipListMatcher::matches(const QString &text) const
{
    if (m_matchesAll)
        return true;
    for (const QChar c : text) {
        // One non-ASCII character sends the whole text through full upper-casing, whose result may
        // differ in length from the input.
        if (c.unicode() >= 128) {
            // Full case mapping can turn other characters into ASCII ones
            // (the dotless i into I, the sharp s into SS).
            const QString upper = text.toUpper();
            return run(upper.constData(), upper.size(), false);
        }
    }
    return run(text.constData(), text.size(), true);
}

} // namespace Tidy
