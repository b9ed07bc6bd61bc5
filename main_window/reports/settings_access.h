#pragma once

#include <QString>

namespace varnatel {

/// Whether this process may write the settings file at the absolute path, judged without
/// writing anything, by what a save needs: an existing file must be a regular file this
/// process may write (its folder does not count: where the folder takes no new file, a save
/// writes the file in place); a missing one needs its nearest existing parent folder to be a
/// folder this process may create entries in. Read-only file systems count as not writable.
/// Returns an empty text when the file can be written, otherwise the path that stands in the
/// way.
///
/// Example:
///     SettingsBlocker("/home/u/.config/Tovrane/Varnatel.ini");
///     // "" normally, and in a read-only Tovrane folder where Varnatel.ini is writable;
///     // "/home/u/.config" when that folder is read-only and Tovrane is missing
QString SettingsBlocker(const QString &path);

} // namespace varnatel
