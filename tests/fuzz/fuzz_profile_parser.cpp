// Feeds the profile file dialect arbitrary bytes and checks what it promises:
// - whatever a file holds, what ParseProfile reads can be written, and WriteProfile writes it
//   so that it reads back exactly;
// - whatever the program hands to WriteProfile, the file it writes reads back as those
//   entries that the dialect can hold, with line breaks removed from the values: no entry is
//   lost, none appears, none changes.
//
// Input: the whole input is read as a profile file. It is also read as a list of entries for
// the writer: fields separated by the byte 0x1F, taken three at a time as section, key, value.

#include "profile_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace varnatel;

namespace {

void Require(bool condition, const char *promise)
{
    if (!condition) {
        std::fprintf(stderr, "The profile dialect broke its promise: %s\n", promise);
        std::abort();
    }
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

void CheckReadFile(std::string_view text)
{
    const ProfileData data = ParseProfile(text);
    for (const auto &[section, keys] : data) {
        Require(!keys.empty(), "a section read from a file holds keys");
        Require(IsWritableProfileSection(section), "a section read from a file can be written");
        for (const auto &[key, value] : keys) {
            Require(IsWritableProfileKey(key), "a key read from a file can be written");
            Require(!HasLineBreak(value), "a value read from a file holds no line break");
        }
    }
    const std::string written = WriteProfile(data);
    Require(ParseProfile(written) == data, "what was read is written so that it reads back");
    Require(WriteProfile(ParseProfile(written)) == written,
            "a written file is written again as is");
}

std::vector<std::string> SplitFields(std::string_view text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\x1F', start);
        fields.emplace_back(text.substr(start, end - start));
        if (end == std::string_view::npos) {
            return fields;
        }
        start = end + 1;
    }
}

void CheckWrittenEntries(std::string_view text)
{
    const std::vector<std::string> fields = SplitFields(text);
    ProfileData given;
    ProfileData expected;
    for (std::size_t i = 0; i + 2 < fields.size(); i += 3) {
        const std::string &section = fields[i];
        const std::string &key = fields[i + 1];
        const std::string &value = fields[i + 2];
        given[section][key] = value;
        if (IsWritableProfileSection(section) && IsWritableProfileKey(key)) {
            expected[section][key] = RemoveLineBreaks(value);
        }
    }
    Require(ParseProfile(WriteProfile(given)) == expected,
            "written entries read back exactly, with line breaks removed from values");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    CheckReadFile(text);
    CheckWrittenEntries(text);
    return 0;
}
