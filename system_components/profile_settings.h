#pragma once

#include <QSettings>
#include <QString>

namespace varnatel {

/// The QSettings format of the profile files: QSettings does the file work (locking, reading
/// again after another writer, saving through a temporary file and a rename) and this format
/// reads and writes the plain profile dialect of ParseProfile and WriteProfile. QSettings
/// keys are "SECTION/KEY", compared exactly (case-sensitive); keys before the first section
/// header are top-level keys. Registered once, on first use.
///
/// Example:
///     QSettings settings(path, ProfileSettingsFormat());
///     QString address = settings.value("SYSTEM/WEB-ADDRESS").toString();
QSettings::Format ProfileSettingsFormat();

/// Whether a section name can address values through QSettings in this format: not empty, no
/// "/" or "\" (QSettings' group separators) and no line break.
/// Example: IsProfileSectionName("SYSTEM") is true, IsProfileSectionName("A/B") is false.
bool IsProfileSectionName(const QString &name);

/// Whether a key name can address a value through QSettings in this format: no "/" or "\",
/// and writable in the dialect (see IsWritableProfileKey).
/// Example: IsProfileKeyName("WEB-ADDRESS") is true, IsProfileKeyName("A=B") is false.
bool IsProfileKeyName(const QString &name);

/// The text as a profile value can hold it: the same text without CR and LF characters.
QString ProfileValueText(const QString &text);

/// Clears the way for a write of the settings file: QSettings guards writes with the lock
/// file "<file>.lock", and one that names no owner (its process was killed while taking it)
/// would hold every write up for half a minute. See RemoveOwnerlessLock.
void RemoveOwnerlessSettingsLock(const QString &file);

/// Makes a finished save of the settings file last through a power cut: QSettings writes a
/// temporary file, syncs it and renames it over the old one, but leaves the rename itself in
/// the folder's unsynced state. Syncs the file's folder, and the one above it, which the first
/// save may have created. Returns false when a folder could not be synced.
bool SyncProfileFolder(const QString &file);

} // namespace varnatel
