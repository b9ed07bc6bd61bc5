#pragma once

#include "profile_format.h"

#include <QList>
#include <QString>
#include <chrono>
#include <optional>

namespace varnatel {

/// One value to store in a profile file: the text under a section and a key.
struct ProfileChange
{
    QString section;
    QString key;
    QString value;
};

/// How long UpdateProfile waits for another writer's lock before it writes without it.
inline constexpr std::chrono::milliseconds kProfileLockWait{2000};

/// Whether a section name can address values in a profile file: not empty, no "/" or "\"
/// (names are kept free of path separators) and no line break.
/// Example: IsProfileSectionName("SYSTEM") is true, IsProfileSectionName("A/B") is false.
bool IsProfileSectionName(const QString &name);

/// Whether a key name can address a value in a profile file: no "/" or "\", and writable in
/// the dialect (see IsWritableProfileKey).
/// Example: IsProfileKeyName("WEB-ADDRESS") is true, IsProfileKeyName("A=B") is false.
bool IsProfileKeyName(const QString &name);

/// The text as a profile value can hold it: the same text without CR and LF characters.
QString ProfileValueText(const QString &text);

/// The companion lock file of a profile file: "<file>.lock". It is created on the first write
/// and never removed; only an flock on it means anything, never its existence or its contents.
/// Example: ProfileLockPath("/home/u/.config/Tovrane/Varnatel.ini") ends in "Varnatel.ini.lock".
QString ProfileLockPath(const QString &file);

/// Reads the whole profile file in the dialect of ParseProfile, values as their bytes. A file
/// that does not exist (nor its folder) holds nothing; one that exists but is no regular file
/// or cannot be read gives nothing. Takes no lock: writers replace the file by a rename, so a
/// read sees one whole version of it (in a read-only folder, where the file is written in
/// place, a read during a write may see part of it).
///
/// Example:
///     const std::optional<ProfileData> data = ReadProfileFile(path);
///     if (data) address = ProfileValue(*data, "SYSTEM", "WEB-ADDRESS");
std::optional<ProfileData> ReadProfileFile(const QString &file);

/// The value stored under section and key, as text (bytes that are no UTF-8 read as
/// replacement characters); nothing when no such value is stored.
/// Example: ProfileValue(ParseProfile("[S]\nK=v\n"), "S", "K") gives "v".
std::optional<QString> ProfileValue(const ProfileData &data, const QString &section,
                                    const QString &key);

/// Stores the changes in the profile file: reads the whole file, sets each value in its text
/// with SetProfileValue (only the lines of these keys change or are added; every other byte
/// stays as it was; a value that the file gives already, as ProfileValue reads it, is left
/// alone, so that bytes in another encoding that read as that text keep their bytes, and a
/// file that nothing changes is not written) and writes the text back through a temporary file that
/// is synced and renamed over the old one, then syncs the folder. In a folder that takes no new
/// file, a file that can be written is written over in place instead (QSaveFile's direct-write
/// fallback). Creates the file's folder when it is missing.
///
/// Writers take turns through an flock on ProfileLockPath(file), tried every few milliseconds
/// for up to lockWait; when another process holds it longer, or something other than a regular
/// file stands in its place, the write goes ahead without it (and says so in one line on
/// standard error): the rename keeps the file whole either way, and no caller waits longer.
/// Once a wait has run out, later writes of this process try that lock once and do not wait
/// again until it has been had: the several writes of one close wait once in all.
///
/// A file that exists but is no regular file, or cannot be read or written, is left exactly
/// as it is, and nothing is created beside it. Returns whether the file was written and its
/// folder synced.
///
/// Example:
///     UpdateProfile(path, {{"PLACEMENT", "LEFT", "100"}, {"PLACEMENT", "TOP", "80"}});
bool UpdateProfile(const QString &file, const QList<ProfileChange> &changes,
                   std::chrono::milliseconds lockWait = kProfileLockWait);

/// Makes a finished save of the profile file last through a power cut: the rename that
/// replaces the file lives in the folder, which is synced, and so is the one above it, which
/// the first save may have created. Returns false when a folder could not be synced.
bool SyncProfileFolder(const QString &file);

} // namespace varnatel
