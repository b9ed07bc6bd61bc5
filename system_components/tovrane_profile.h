#pragma once

#include "sys_profile.h"

namespace varnatel {

/// The settings store of the Tovrane system components: values in a profile file, in the
/// dialect of ParseProfile. Every call reads the file as it is on disk; every write edits the
/// value's line in the file's text and replaces the whole file at once (see UpdateProfile), so
/// a reader never sees half of it, and whatever else the file holds stays byte for byte.
///
/// The file argument must be an absolute path (relative paths would depend on the current
/// folder); sections and keys must be profile names (IsProfileSectionName, IsProfileKeyName).
/// Otherwise a read gives the default and a write stores nothing, with success false.
/// A value cannot hold a line break: PutValue stores it with its CR and LF removed.
///
/// Example:
///     TovraneProfile profile;
///     bool ok = false;
///     profile.PutValue(path, "SYSTEM", "WEB-ADDRESS", "http://example.com/a,b.jpg", ok);
class TovraneProfile : public SysProfile
{
public:
    /// Reads the value; an absent key, an unreadable or missing file give defaultValue.
    /// success is false when the file exists but cannot be read, or the names are unusable.
    void GetValue(QString file, QString section, QString key, QString &value, QString &defaultValue,
                  bool &success) override;

    /// Stores the value; success is false when the file cannot be written.
    void PutValue(QString file, QString section, QString key, QString value,
                  bool &success) override;
};

} // namespace varnatel
