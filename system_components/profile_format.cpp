#include "profile_format.h"

#include <cstring>
#include <optional>

namespace varnatel {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool IsLineBreak(char c)
{
    return c == '\r' || c == '\n';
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

/// Splits off the first line of text and returns it without its line end.
std::string_view TakeLine(std::string_view &text)
{
    std::size_t end = 0;
    while (end < text.size() && !IsLineBreak(text[end])) {
        ++end;
    }
    const std::string_view line = text.substr(0, end);
    std::size_t next = end;
    if (next < text.size()) {
        next += (text[next] == '\r' && next + 1 < text.size() && text[next + 1] == '\n') ? 2 : 1;
    }
    text.remove_prefix(next);
    return line;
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

void AppendKeys(std::string &out, const ProfileSection &keys)
{
    for (const auto &[key, value] : keys) {
        if (IsWritableProfileKey(key)) {
            out.append(key).append(1, '=');
            AppendWithoutLineBreaks(out, value);
            out.append(1, '\n');
        }
    }
}

/// An upper bound of the size of the text WriteProfile makes of data, so that a text of many
/// megabytes is allocated once rather than grown step by step.
std::size_t WrittenSizeAtMost(const ProfileData &data)
{
    // A byte order mark, then per section a blank line, "[", "]" and a line end; per key "="
    // and a line end.
    std::size_t size = kByteOrderMark.size();
    for (const auto &[name, keys] : data) {
        size += name.size() + 4;
        for (const auto &[key, value] : keys) {
            size += key.size() + value.size() + 2;
        }
    }
    return size;
}

bool HasWritableKey(const ProfileSection &keys)
{
    for (const auto &entry : keys) {
        if (IsWritableProfileKey(entry.first)) {
            return true;
        }
    }
    return false;
}

} // namespace

ProfileData ParseProfile(std::string_view text)
{
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        text.remove_prefix(kByteOrderMark.size());
    }
    ProfileData data;
    // The section that keys go to; empty after a broken header, whose keys are skipped.
    std::optional<std::string> section = std::string();
    while (!text.empty()) {
        const std::string_view line = TakeLine(text);
        const std::string_view content = TrimBlanks(line);
        if (content.empty() || content.front() == ';' || content.front() == '#') {
            continue;
        }
        if (content.front() == '[') {
            if (content.size() >= 2 && content.back() == ']') {
                section = std::string(content.substr(1, content.size() - 2));
            } else {
                section.reset();
            }
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!section || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = TrimBlanks(line.substr(0, equals));
        if (key.empty()) {
            continue;
        }
        data[*section].insert_or_assign(std::string(key), std::string(line.substr(equals + 1)));
    }
    return data;
}

std::string WriteProfile(const ProfileData &data)
{
    std::string out;
    out.reserve(WrittenSizeAtMost(data));
    const auto unsectioned = data.find(std::string());
    if (unsectioned != data.end()) {
        AppendKeys(out, unsectioned->second);
    }
    // The reader skips one byte order mark at the start; a first key that begins with those
    // bytes keeps them behind a mark of its own.
    if (out.compare(0, kByteOrderMark.size(), kByteOrderMark) == 0) {
        out.insert(0, kByteOrderMark);
    }
    for (const auto &[name, keys] : data) {
        if (name.empty() || !IsWritableProfileSection(name) || !HasWritableKey(keys)) {
            continue;
        }
        if (!out.empty()) {
            out.append(1, '\n');
        }
        out.append(1, '[').append(name).append("]\n");
        AppendKeys(out, keys);
    }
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
