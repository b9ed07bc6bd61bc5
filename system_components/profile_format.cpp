#include "profile_format.h"

#include <cstring>
#include <utility>

namespace varnatel {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view SkipByteOrderMark(std::string_view text)
{
    return text.substr(0, kByteOrderMark.size()) == kByteOrderMark
               ? text.substr(kByteOrderMark.size())
               : text;
}

/// The position of the first CR or LF in text, or std::string_view::npos. Values can be
/// megabytes long: memchr scans them far faster than a loop over the characters.
std::size_t FindLineBreak(std::string_view text)
{
    const auto *cr = static_cast<const char *>(std::memchr(text.data(), '\r', text.size()));
    const std::size_t before = cr ? std::size_t(cr - text.data()) : text.size();
    const auto *lf = static_cast<const char *>(std::memchr(text.data(), '\n', before));
    if (lf) {
        return std::size_t(lf - text.data());
    }
    return cr ? before : std::string_view::npos;
}

/// Appends text to out without its CR and LF characters.
void AppendWithoutLineBreaks(std::string &out, std::string_view text)
{
    for (std::size_t end = FindLineBreak(text); end != std::string_view::npos;
         end = FindLineBreak(text)) {
        out.append(text.substr(0, end));
        text.remove_prefix(end + 1);
    }
    out.append(text);
}

/// One line of a profile text, by its place in the text.
struct LinePlace
{
    /// Where its content begins and ends, the line end excluded.
    std::size_t begin = 0;
    std::size_t end = 0;
    /// Where the next line begins: end plus the length of the line end (0, 1 or 2).
    std::size_t next = 0;

    bool HasLineEnd() const { return next > end; }
};

/// The line that begins at begin: it ends at the first CR or LF, and a CR LF pair is one line
/// end.
LinePlace LineAt(std::string_view text, std::size_t begin)
{
    const std::size_t found = FindLineBreak(text.substr(begin));
    LinePlace line;
    line.begin = begin;
    line.end = found == std::string_view::npos ? text.size() : begin + found;
    line.next = line.end;
    if (line.next < text.size()) {
        const bool crlf =
            text[line.next] == '\r' && line.next + 1 < text.size() && text[line.next + 1] == '\n';
        line.next += crlf ? 2 : 1;
    }
    return line;
}

/// What a line means to the reader.
struct LineMeaning
{
    enum Kind
    {
        /// Blank, a comment, no "=" or an empty key: skipped.
        Skipped,
        /// "[name]": the keys under it belong to the section name.
        Header,
        /// Starts with "[" but does not end with "]": the keys under it are skipped.
        BrokenHeader,
        /// "key=value".
        Entry,
    };
    Kind kind = Skipped;
    /// A header's section name, or an entry's key.
    std::string_view name;
    /// Where an entry's value begins in the line.
    std::size_t valueBegin = 0;
    /// For an entry written "KEY = value" (a blank before "="): where its key ends in the line.
    /// The blanks after "=" then belong to the separator, not to the value.
    std::optional<std::size_t> spacedKeyEnd;
    /// Whether the line is blank or a comment.
    bool isBlankOrComment = false;
};

/// Reads one line (without its line end) as ParseProfile does.
LineMeaning ReadLine(std::string_view line)
{
    LineMeaning meaning;
    const std::string_view content = TrimBlanks(line);
    if (content.empty() || content.front() == ';' || content.front() == '#') {
        meaning.isBlankOrComment = true;
        return meaning;
    }
    if (content.front() == '[') {
        if (content.size() >= 2 && content.back() == ']') {
            meaning.kind = LineMeaning::Header;
            meaning.name = content.substr(1, content.size() - 2);
        } else {
            meaning.kind = LineMeaning::BrokenHeader;
        }
        return meaning;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
        return meaning;
    }
    meaning.name = TrimBlanks(line.substr(0, equals));
    if (!meaning.name.empty()) {
        meaning.kind = LineMeaning::Entry;
        meaning.valueBegin = equals + 1;
        // "KEY = value", as other editors write it: the value starts after the blanks.
        if (IsBlank(line[equals - 1])) {
            meaning.spacedKeyEnd =
                std::size_t(meaning.name.data() - line.data()) + meaning.name.size();
            while (meaning.valueBegin < line.size() && IsBlank(line[meaning.valueBegin])) {
                ++meaning.valueBegin;
            }
        }
    }
    return meaning;
}

/// Where a key's value goes in a profile text, found in one pass over its lines.
struct KeyPlace
{
    /// The value on the key's last line in the section, as [first, second) in the text.
    std::optional<std::pair<std::size_t, std::size_t>> value;
    /// Where the key ends on that line when it is written "KEY = value".
    std::optional<std::size_t> spacedKeyEnd;
    /// The last line of the section's last block that is no blank line or comment: a new key
    /// goes after it.
    std::optional<LinePlace> sectionEnd;
    /// The text's last line.
    std::optional<LinePlace> lastLine;
    /// The text's first line end; empty when it has none.
    std::string_view firstLineEnd;
};

KeyPlace FindKey(std::string_view text, std::size_t begin, std::string_view section,
                 std::string_view key)
{
    KeyPlace place;
    bool inSection = false;
    for (std::size_t at = begin; at < text.size();) {
        const LinePlace line = LineAt(text, at);
        const LineMeaning meaning = ReadLine(text.substr(line.begin, line.end - line.begin));
        if (meaning.kind == LineMeaning::Header || meaning.kind == LineMeaning::BrokenHeader) {
            inSection = meaning.kind == LineMeaning::Header && meaning.name == section;
        }
        if (inSection && !meaning.isBlankOrComment) {
            place.sectionEnd = line;
        }
        if (inSection && meaning.kind == LineMeaning::Entry && meaning.name == key) {
            place.value = {line.begin + meaning.valueBegin, line.end};
            place.spacedKeyEnd.reset();
            if (meaning.spacedKeyEnd) {
                place.spacedKeyEnd = line.begin + *meaning.spacedKeyEnd;
            }
        }
        if (place.firstLineEnd.empty()) {
            place.firstLineEnd = text.substr(line.end, line.next - line.end);
        }
        place.lastLine = line;
        at = line.next;
    }
    return place;
}

} // namespace

ProfileData ParseProfile(std::string_view text)
{
    text = SkipByteOrderMark(text);
    ProfileData data;
    // The section that keys go to; empty after a broken header, whose keys are skipped.
    std::optional<std::string> section = std::string();
    for (std::size_t at = 0; at < text.size();) {
        const LinePlace place = LineAt(text, at);
        at = place.next;
        const std::string_view line = text.substr(place.begin, place.end - place.begin);
        const LineMeaning meaning = ReadLine(line);
        switch (meaning.kind) {
        case LineMeaning::Header:
            section = std::string(meaning.name);
            break;
        case LineMeaning::BrokenHeader:
            section.reset();
            break;
        case LineMeaning::Entry:
            if (section) {
                data[*section].insert_or_assign(std::string(meaning.name),
                                                std::string(line.substr(meaning.valueBegin)));
            }
            break;
        case LineMeaning::Skipped:
            break;
        }
    }
    return data;
}

std::optional<std::string> SetProfileValue(std::string_view text, std::string_view section,
                                           std::string_view key, std::string_view value)
{
    if (section.empty() || !IsWritableProfileSection(section) || !IsWritableProfileKey(key)) {
        return std::nullopt;
    }
    const std::size_t begin = text.size() - SkipByteOrderMark(text).size();
    const KeyPlace place = FindKey(text, begin, section, key);
    std::string out;
    out.reserve(text.size() + section.size() + key.size() + value.size() + 16);
    if (place.value) {
        // A value that starts with a blank cannot follow "KEY = ", whose blanks the reader
        // skips: the line becomes "KEY=value" so that it reads back as written. The value is
        // judged as it is written, without its line breaks ("\n\t" starts with a blank).
        const std::string written = RemoveLineBreaks(value);
        const bool joinKey = place.spacedKeyEnd && !written.empty() && IsBlank(written.front());
        out.append(text.substr(0, joinKey ? *place.spacedKeyEnd : place.value->first));
        if (joinKey) {
            out.append(1, '=');
        }
        out.append(written);
        out.append(text.substr(place.value->second));
        return out;
    }

    // A line added after a line ends as that line does; after a last line without a line end,
    // as the text's first line does.
    const std::string_view textLineEnd = place.firstLineEnd.empty() ? "\n" : place.firstLineEnd;
    const auto lineEndAfter = [&](const LinePlace &line) {
        return line.HasLineEnd() ? text.substr(line.end, line.next - line.end) : textLineEnd;
    };
    const auto appendEntry = [&](std::string_view lineEnd) {
        out.append(key).append(1, '=');
        AppendWithoutLineBreaks(out, value);
        out.append(lineEnd);
    };
    if (place.sectionEnd) {
        const LinePlace &anchor = *place.sectionEnd;
        const std::string_view lineEnd = lineEndAfter(anchor);
        out.append(text.substr(0, anchor.next));
        if (!anchor.HasLineEnd()) {
            out.append(lineEnd);
        }
        appendEntry(lineEnd);
        out.append(text.substr(anchor.next));
        return out;
    }

    out.append(text);
    std::string_view lineEnd = textLineEnd;
    if (place.lastLine) {
        const LinePlace &last = *place.lastLine;
        lineEnd = lineEndAfter(last);
        if (!last.HasLineEnd()) {
            out.append(lineEnd);
        }
        // One blank line in front of the new section, unless there is one already.
        if (last.end > last.begin) {
            out.append(lineEnd);
        }
    }
    out.append(1, '[').append(section).append(1, ']').append(lineEnd);
    appendEntry(lineEnd);
    return out;
}

bool IsWritableProfileKey(std::string_view key)
{
    if (key.empty() || IsBlank(key.front()) || IsBlank(key.back())) {
        return false;
    }
    if (key.front() == '[' || key.front() == ';' || key.front() == '#') {
        return false;
    }
    return key.find_first_of("=\r\n") == std::string_view::npos;
}

bool IsWritableProfileSection(std::string_view section)
{
    return section.find_first_of("\r\n") == std::string_view::npos;
}

std::string RemoveLineBreaks(std::string_view text)
{
    std::string result;
    result.reserve(text.size());
    AppendWithoutLineBreaks(result, text);
    return result;
}

} // namespace varnatel
