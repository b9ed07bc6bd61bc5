#pragma once

#include <QString>

namespace varnatel {

/// Whether this process may write the settings file at the absolute path, judged without
/// writing anything: an existing file must be writable; a missing one needs its nearest
/// existing parent folder to be a folder this process may create entries in. Read-only file
/// systems count as not writable. Returns an empty text when the file can be written,
/// otherwise the path that stands in the way.
///
/// Example:
///     SettingsBlocker("/home/u/.config/Tovrane/Varnatel.ini");
///     // "" normally; "/home/u/.config" when that folder is read-only and Tovrane is missing
QString SettingsBlocker(const QString &path);

} // namespace varnatel
