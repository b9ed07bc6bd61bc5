#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varnatel {

/// Steps the number in front of the extension of an address's file name: the routine behind
/// BACK (step -1) and NEXT (step +1).
///
/// The file name is what follows the last "/" (the whole address when there is none); its
/// extension starts at its last "."; the run is the longest sequence of ASCII digits 0 to 9
/// directly in front of that ".", less the digits that finish a percent escape: behind "%" the
/// first two digits belong to the escape, behind "%" and one hexadecimal letter the first one
/// (so photo%2099.jpg steps 99, and photo%20.jpg has no run). The run's value plus `lngStep`
/// replaces the run, written with at least as many digits as the run had, zero-filled on the left,
/// and with a "-" in front when the sum is negative (the sign does not count towards the width; a
/// zero sum never gets one). Everything else of the address comes back character for character. A
/// character is one UTF-16 code unit; only the ASCII "/", "." and 0 to 9 have a meaning, so
/// full-width forms, the backslash and digits of other scripts are ordinary characters.
///
/// The arithmetic is done on the decimal digits themselves, so runs of any length step
/// exactly, and every 32-bit step, INT32_MIN included, works.
///
/// Returns true when the address was stepped and replaced. Returns false, leaving
/// `strAddress` exactly as it was, when the file name holds no "." or no digit of a run stands
/// directly in front of its last "." (and also if memory runs out). Never throws.
///
/// Example:
///     std::u16string strAddress = u"https://example.com/pics/img009.jpg";
///     StepAddressNumber(strAddress, +1); // true: .../pics/img010.jpg
///     StepAddressNumber(strAddress, -11); // true: .../pics/img-001.jpg (10 - 11)
///     std::u16string strFolder = u"https://example.com/pics/";
///     StepAddressNumber(strFolder, +1); // false: strFolder is unchanged
bool StepAddressNumber(std::u16string &strAddress, std::int32_t lngStep) noexcept;

/// A run of digits in an address: the ASCII digits 0 to 9 at [begin, end), a longest sequence
/// of them less the digits that finish a percent escape in front of it (as StepAddressNumber
/// reads a run). A run is never empty.
struct DigitRun
{
    std::size_t begin = 0;
    std::size_t end = 0;

    friend bool operator==(const DigitRun &, const DigitRun &) = default;
};

/// The runs of digits of an address that have a digit in [from, to), from left to right. A
/// run is found whole even where it reaches out of [from, to); digits of a percent escape
/// belong to no run, so "%20" holds none and "%2099" holds 99. Looks only at the runs it
/// returns and the stretch between them, so a narrow range of a long address costs little.
///
/// Example: FindDigitRuns(u"a/2024/05/img007.jpg") gives {2, 6}, {7, 9} and {13, 16};
///          FindDigitRuns(u"a/2024/05/img007.jpg", 8, 14) gives {7, 9} and {13, 16}.
std::vector<DigitRun> FindDigitRuns(const std::u16string &address, std::size_t from = 0,
                                    std::size_t to = std::u16string::npos);

/// The run that StepAddressNumber steps: the one that ends at the last "." of the file name.
/// Nothing when StepAddressNumber would return false for want of a run.
///
/// Example: FindClassicRun(u"a/2024/05/img007.jpg") gives {13, 16}.
std::optional<DigitRun> FindClassicRun(const std::u16string &address);

/// Steps the run of digits that holds the character at lngPosition, whatever its place in the
/// address (host, path, query, fragment), with the arithmetic of StepAddressNumber: the same
/// width rule and the same sign rule, so that for the run FindClassicRun gives, both give the
/// same address. Returns where the stepped number's digits now lie (behind a "-" when the sum
/// is negative, which then belongs to what stands in front of the run), and replaces
/// strAddress. Returns nothing, leaving strAddress exactly as it was, when lngPosition holds no
/// digit of a run (a letter, a digit of a percent escape, a place beyond the end) or memory
/// runs out. Never throws.
///
/// Example:
///     std::u16string strAddress = u"https://example.com/2024/05/img007.jpg";
///     StepDigitRun(strAddress, 25, +1); // {25, 27}: .../2024/06/img007.jpg
///     StepDigitRun(strAddress, 20, -2025); // {21, 25}: .../-0001/06/img007.jpg
std::optional<DigitRun> StepDigitRun(std::u16string &strAddress, std::size_t lngPosition,
                                     std::int32_t lngStep) noexcept;

} // namespace varnatel
