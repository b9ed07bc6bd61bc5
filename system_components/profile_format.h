#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace varnatel {

/// The keys of one section and their values, as UTF-8 text.
using ProfileSection = std::map<std::string, std::string>;

/// The sections of a profile file by name. The section named "" holds the keys written before
/// the first section header.
using ProfileData = std::map<std::string, ProfileSection>;

/// Reads the text of a profile file. The dialect is plain and forgiving:
/// - lines end with LF, CR LF or a lone CR; one UTF-8 byte order mark at the start is skipped;
/// - "[name]" (blanks around it allowed) starts the section "name", taken exactly as written;
///   a line that starts with "[" but does not end with "]" is a broken header, and the keys
///   under it are skipped up to the next good header;
/// - "key=value": the key is the text before the first "=" without its edge blanks (spaces and
///   tabs); the value is the rest of the line after that "=", character for character;
/// - "key = value", with a blank right before the "=", as other editors write it: the blanks
///   after the "=" belong to the separator, and the value starts after them;
/// - lines that start with ";" or "#" are comments; blank lines, lines without "=" and lines
///   with an empty key are skipped;
/// - a section or key given twice: the later value wins, the sections are merged.
/// Any bytes are accepted; the text is never judged, so garbage gives what little it holds.
///
/// Example:
///     ProfileData data = ParseProfile("[SYSTEM]\r\nWEB-ADDRESS= http://x/a,b.jpg ;\r\n");
///     // data["SYSTEM"]["WEB-ADDRESS"] == " http://x/a,b.jpg ;"
ProfileData ParseProfile(std::string_view text);

/// The text of a profile file with one value set, every other byte left as it was: comments,
/// blank lines, other sections and keys, their order, bytes in other encodings, the byte order
/// mark and the line ends.
/// - A key that is stored already (the line whose value ParseProfile reads, the last one of the
///   key in the section) keeps its line up to where the value begins (for "KEY = value" the
///   blanks after the "=" too), and its line end; only the value is replaced. A value that
///   starts with a blank, written over "KEY = old", makes the line "KEY= value" (the blanks
///   around "=" dropped), so that it reads back as written.
/// - A new key goes on a line of its own at the end of its section: after the last line of the
///   section's last block that is neither blank nor a comment, so that comments and blank
///   lines in front of the next header stay in front of it.
/// - A new section goes at the end of the file, after one blank line.
/// - New lines end as the line before them does (CR LF in a CR LF file); a last line without
///   a line end gets one when a line is added after it.
/// The value's CR and LF characters are removed, since a value cannot hold a line break.
/// Nothing when the section is empty or either name cannot be written (IsWritableProfileKey,
/// IsWritableProfileSection).
///
/// Example:
///     SetProfileValue("; mine\r\n[SYSTEM]\r\nTEXT-WIDTH=6000\r\n", "SYSTEM", "WEB-ADDRESS", "x");
///     // "; mine\r\n[SYSTEM]\r\nTEXT-WIDTH=6000\r\nWEB-ADDRESS=x\r\n"
std::optional<std::string> SetProfileValue(std::string_view text, std::string_view section,
                                           std::string_view key, std::string_view value);

/// Whether a key can be written: not empty, no edge blanks, no "=", no line break, and not
/// starting with "[", ";" or "#".
bool IsWritableProfileKey(std::string_view key);

/// Whether a section name can be written as a header: it holds no line break.
bool IsWritableProfileSection(std::string_view section);

/// The text without its CR and LF characters. Example: "a\r\nb" gives "ab".
std::string RemoveLineBreaks(std::string_view text);

} // namespace varnatel
