/*
 * Decodes strerror's text from the locale's encoding into a QString.
 */
#include "error_text.h"

#include <cstring>

namespace varnatel {

QString ErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace varnatel
