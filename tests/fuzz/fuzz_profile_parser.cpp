// Feeds the profile file reader arbitrary bytes and checks what it promises: whatever a file
// holds, what ParseProfile reads can be written again (names the writer takes, values without
// line breaks), and writing each value read back over itself changes no byte of the file.
//
// Input: the whole input is read as a profile file.

#include "profile_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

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
    // Writing back each value read leaves the text as it was: the line the reader took the
    // value from is the line the writer writes it to.
    for (const auto &[section, keys] : data) {
        for (const auto &[key, value] : keys) {
            if (!section.empty()) {
                Require(SetProfileValue(text, section, key, value) == std::string(text),
                        "a value written over itself changes nothing");
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    CheckReadFile(text);
    return 0;
}
