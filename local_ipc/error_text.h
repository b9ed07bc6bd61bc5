#pragma once

#include <QString>

namespace varnatel {

/// The system's words for an error number, in the language of the system's locale.
/// Example: ErrorText(EACCES) // "Permission denied"
QString ErrorText(int error);

} // namespace varnatel
