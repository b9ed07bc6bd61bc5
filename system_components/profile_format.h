#pragma once

#include <map>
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
/// - lines that start with ";" or "#" are comments; blank lines, lines without "=" and lines
///   with an empty key are skipped;
/// - a section or key given twice: the later value wins, the sections are merged.
/// Any bytes are accepted; the text is never judged, so garbage gives what little it holds.
///
/// Example:
///     ProfileData data = ParseProfile("[SYSTEM]\r\nWEB-ADDRESS= http://x/a,b.jpg ;\r\n");
///     // data["SYSTEM"]["WEB-ADDRESS"] == " http://x/a,b.jpg ;"
ProfileData ParseProfile(std::string_view text);

/// Writes data as profile text that ParseProfile reads back as the same data: keys without a
/// section first, then each section under its header, one blank line between sections, LF
/// line ends. A value cannot hold a line break, so CR and LF characters are removed from
/// values; sections and keys that the dialect cannot hold (see IsWritableProfileKey and
/// IsWritableProfileSection) are left out, so that nothing written can break the file.
///
/// Example:
///     WriteProfile({{"SYSTEM", {{"TEXT-WIDTH", "5500"}}}}); // "[SYSTEM]\nTEXT-WIDTH=5500\n"
std::string WriteProfile(const ProfileData &data);

/// Whether a key can be written: not empty, no edge blanks, no "=", no line break, and not
/// starting with "[", ";" or "#".
bool IsWritableProfileKey(std::string_view key);

/// Whether a section name can be written as a header: it holds no line break.
bool IsWritableProfileSection(std::string_view section);

/// The text without its CR and LF characters. Example: "a\r\nb" gives "ab".
std::string RemoveLineBreaks(std::string_view text);

} // namespace varnatel
