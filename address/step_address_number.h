#pragma once

#include <cstdint>
#include <string>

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

} // namespace varnatel
