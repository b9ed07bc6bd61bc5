#pragma once

// A check of edited profile text, for the property test and the fuzz target of
// SetProfileValue: the text after the writes must be the text before with exactly the lines of
// the written keys changed or added, and read back as the text before with the written values.

#include "profile_format.h"

#include <algorithm>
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

/// Whether the lines after are the lines before, each kept or with its value replaced by a
/// written one (a last line may gain a line end), with written key lines added anywhere and new
/// section headers and blank lines added at the end. Worked out for every pair of places, from
/// the ends backwards, so that no alignment that exists is missed.
inline bool Aligns(std::string_view beforeText, std::string_view afterText,
                   const std::vector<ProfileWrite> &writes)
{
    const std::vector<CheckedLine> before = SplitLines(beforeText);
    const std::vector<CheckedLine> after = SplitLines(afterText);
    // The contents that each line before may become: its key's written values where its value
    // begins.
    std::vector<std::vector<std::string>> replacements(before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::size_t equals = before[i].content.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view content = before[i].content;
        const std::string_view key = Trimmed(content.substr(0, equals));
        // "KEY = value" keeps the blanks after "=" as well, or, for a value that starts with a
        // blank, loses the blanks around "=".
        const bool spaced =
            equals > 0 && (content[equals - 1] == ' ' || content[equals - 1] == '\t');
        std::size_t valueBegin = equals + 1;
        while (spaced && valueBegin < content.size() &&
               (content[valueBegin] == ' ' || content[valueBegin] == '\t')) {
            ++valueBegin;
        }
        const std::size_t keyEnd = std::size_t(key.data() - content.data()) + key.size();
        for (const ProfileWrite &write : writes) {
            if (write.key == key) {
                const std::string value = RemoveLineBreaks(write.value);
                replacements[i].push_back(std::string(content.substr(0, valueBegin)) + value);
                replacements[i].push_back(std::string(content.substr(0, keyEnd)) + '=' + value);
            }
        }
    }
    // Which lines after could have been added: a written key line anywhere, a header of a
    // written section or a blank line at the end.
    std::vector<bool> addedEntry(after.size());
    std::vector<bool> addedAtEnd(after.size());
    for (std::size_t j = 0; j < after.size(); ++j) {
        for (const ProfileWrite &write : writes) {
            addedEntry[j] = addedEntry[j] ||
                            after[j].content == write.key + '=' + RemoveLineBreaks(write.value);
            addedAtEnd[j] = addedAtEnd[j] || after[j].content == '[' + write.section + ']';
        }
        addedAtEnd[j] = addedAtEnd[j] || addedEntry[j] || after[j].content.empty();
    }
    const std::size_t width = after.size() + 1;
    // aligns[i * width + j]: whether before[i...] aligns with after[j...].
    std::vector<char> aligns((before.size() + 1) * width, 0);
    for (std::size_t i = before.size() + 1; i-- > 0;) {
        for (std::size_t j = after.size() + 1; j-- > 0;) {
            bool result = false;
            if (j == after.size()) {
                result = i == before.size();
            } else if (i == before.size()) {
                result = addedAtEnd[j] && aligns[i * width + j + 1];
            } else {
                const bool endFits = after[j].end == before[i].end ||
                                     (before[i].end.empty() && i + 1 == before.size());
                const bool kept = after[j].content == before[i].content ||
                                  std::find(replacements[i].begin(), replacements[i].end(),
                                            after[j].content) != replacements[i].end();
                result = (endFits && kept && aligns[(i + 1) * width + j + 1]) ||
                         (addedEntry[j] && aligns[i * width + j + 1]);
            }
            aligns[i * width + j] = result;
        }
    }
    return aligns[0];
}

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
    if (!detail::Aligns(before, after, writes)) {
        return "lines other than those of the written keys changed, moved or were added";
    }
    return {};
}

} // namespace varnatel::testing
