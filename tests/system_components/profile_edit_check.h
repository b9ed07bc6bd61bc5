#pragma once

// A check of edited profile text, for the property test and the fuzz target of
// SetProfileValue: the text after the writes must be the text before with exactly the lines of
// the written keys changed or added, and read back as the text before with the written values.

#include "profile_format.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace varnatel::testing {

/// One value written into a profile text.
struct ProfileWrite
{
    std::string section;
    std::string key;
    std::string value;
};

namespace detail {

/// A line as the check sees it: its content and its line end ("", "\n", "\r\n" or "\r").
struct CheckedLine
{
    std::string_view content;
    std::string_view end;
};

inline std::vector<CheckedLine> SplitLines(std::string_view text)
{
    std::vector<CheckedLine> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = at;
        while (end < text.size() && text[end] != '\r' && text[end] != '\n') {
            ++end;
        }
        std::size_t next = end;
        if (next < text.size()) {
            next += text.compare(next, 2, "\r\n") == 0 ? 2 : 1;
        }
        lines.push_back({text.substr(at, end - at), text.substr(end, next - end)});
        at = next;
    }
    return lines;
}

inline std::string_view Trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// Lines after the writes may differ from those before only as a write makes them.
class Alignment
{
public:
    Alignment(std::string_view before, std::string_view after,
              const std::vector<ProfileWrite> &writes)
        : m_before(SplitLines(before)), m_after(SplitLines(after)), m_writes(writes),
          m_memo((m_before.size() + 1) * (m_after.size() + 1), Unknown)
    {
    }

    /// Whether the lines after are the lines before, each kept or with its value replaced by
    /// a written one (a last line may gain a line end), with written key lines added anywhere
    /// and new section headers and blank lines added at the end.
    bool Holds() { return Aligns(0, 0); }

private:
    enum State : char
    {
        Unknown,
        Yes,
        No,
    };

    bool Aligns(std::size_t i, std::size_t j)
    {
        char &state = m_memo[i * (m_after.size() + 1) + j];
        if (state == Unknown) {
            state = Compute(i, j) ? Yes : No;
        }
        return state == Yes;
    }

    bool Compute(std::size_t i, std::size_t j)
    {
        if (j == m_after.size()) {
            return i == m_before.size();
        }
        const CheckedLine &line = m_after[j];
        const bool endFits =
            i < m_before.size() &&
            (line.end == m_before[i].end || (m_before[i].end.empty() && i + 1 == m_before.size()));
        if (endFits && (line.content == m_before[i].content || IsReplaced(i, line.content)) &&
            Aligns(i + 1, j + 1)) {
            return true;
        }
        if (IsWrittenEntry(line.content) && Aligns(i, j + 1)) {
            return true;
        }
        return i == m_before.size() && (line.content.empty() || IsWrittenHeader(line.content)) &&
               Aligns(i, j + 1);
    }

    /// Whether content is line i before with its value replaced by the written value of its
    /// key.
    bool IsReplaced(std::size_t i, std::string_view content) const
    {
        const std::string_view before = m_before[i].content;
        const std::size_t equals = before.find('=');
        if (equals == std::string_view::npos) {
            return false;
        }
        const std::string_view key = Trimmed(before.substr(0, equals));
        for (const ProfileWrite &write : m_writes) {
            if (write.key == key && content == std::string(before.substr(0, equals + 1)) +
                                                   RemoveLineBreaks(write.value)) {
                return true;
            }
        }
        return false;
    }

    bool IsWrittenEntry(std::string_view content) const
    {
        for (const ProfileWrite &write : m_writes) {
            if (content == write.key + '=' + RemoveLineBreaks(write.value)) {
                return true;
            }
        }
        return false;
    }

    bool IsWrittenHeader(std::string_view content) const
    {
        for (const ProfileWrite &write : m_writes) {
            if (content == '[' + write.section + ']') {
                return true;
            }
        }
        return false;
    }

    std::vector<CheckedLine> m_before;
    std::vector<CheckedLine> m_after;
    const std::vector<ProfileWrite> &m_writes;
    std::vector<char> m_memo;
};

} // namespace detail

/// What is wrong with the text after writing the writes into the text before, one after the
/// other; empty when nothing is. Writes that SetProfileValue refuses are left out of writes.
///
/// Example:
///     ProfileEditMismatch("[S]\nA=1\n", {{"S", "A", "2"}}, "[S]\nA=2\n"); // ""
inline std::string ProfileEditMismatch(std::string_view before,
                                       const std::vector<ProfileWrite> &writes,
                                       std::string_view after)
{
    ProfileData expected = ParseProfile(before);
    for (const ProfileWrite &write : writes) {
        expected[write.section].insert_or_assign(write.key, RemoveLineBreaks(write.value));
    }
    if (ParseProfile(after) != expected) {
        return "the text does not read back as the text before with the written values";
    }
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if ((before.substr(0, 3) == kByteOrderMark) != (after.substr(0, 3) == kByteOrderMark)) {
        return "the byte order mark was lost or added";
    }
    if (before.substr(0, 3) == kByteOrderMark) {
        before.remove_prefix(3);
        after.remove_prefix(3);
    }
    if (!detail::Alignment(before, after, writes).Holds()) {
        return "lines other than those of the written keys changed, moved or were added";
    }
    return {};
}

} // namespace varnatel::testing
