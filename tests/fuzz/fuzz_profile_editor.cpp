// Feeds the profile file editor arbitrary files and writes, and checks what it promises: the
// file after the writes is the file before with exactly the lines of the written keys changed
// or added, and reads back as the file before with the written values; a write is refused
// exactly when its names cannot be written.
//
// Input: fields separated by the byte 0x1F. The first field is the file; the others are taken
// three at a time as section, key and value of one write.

#include "profile_edit_check.h"
#include "profile_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace varnatel;
using namespace varnatel::testing;

namespace {

void Require(bool condition, const std::string &promise)
{
    if (!condition) {
        std::fprintf(stderr, "The profile editor broke its promise: %s\n", promise.c_str());
        std::abort();
    }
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::vector<std::string> fields =
        SplitFields(std::string_view(reinterpret_cast<const char *>(data), size));
    const std::string &before = fields.front();
    std::string after = before;
    std::vector<ProfileWrite> writes;
    for (std::size_t i = 1; i + 2 < fields.size(); i += 3) {
        const ProfileWrite write{fields[i], fields[i + 1], fields[i + 2]};
        const std::optional<std::string> edited =
            SetProfileValue(after, write.section, write.key, write.value);
        const bool writable = !write.section.empty() && IsWritableProfileSection(write.section) &&
                              IsWritableProfileKey(write.key);
        Require(edited.has_value() == writable, "a write is refused only for unwritable names");
        if (edited) {
            after = *edited;
            writes.push_back(write);
        }
    }
    const std::string mismatch = ProfileEditMismatch(before, writes, after);
    Require(mismatch.empty(), mismatch);
    return 0;
}
