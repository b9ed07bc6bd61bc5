#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace varnatel {

/// One thing passed over on the way to a folder or lock, kept as an untranslated format with
/// its arguments (paths, the system's reasons), so that it can be said in the user's language
/// once the translations are loaded, after the choice that must come first.
/// Example: RuntimeNote{QT_TRANSLATE_NOOP("varnatel::RuntimeFolder", "%1 is a link"),
///                      {"/tmp/varnatel-1000"}}.Text() // "/tmp/varnatel-1000 is a link"
struct RuntimeNote
{
    /// A text marked with QT_TRANSLATE_NOOP in the context "varnatel::RuntimeFolder".
    const char *format = nullptr;
    /// One or two arguments for %1 and %2.
    QStringList arguments;

    /// The note in the language of the translations installed now.
    QString Text() const;
    /// The notes joined by "; ", each in the language of the translations installed now.
    static QString Join(const QList<RuntimeNote> &notes);
};

/// The folder where what lives only while the program runs is kept: the single-instance lock
/// and the socket a second start speaks through. Both ask this one helper, so a start and the
/// instance it looks for always meet in the same folder.
///
/// $XDG_RUNTIME_DIR is taken only when it is an absolute path to a real folder (no link) that
/// belongs to this user and is closed to everyone else. A missing one is made (mode 0700) where
/// its parent allows, as Qt makes it in the running program anyway: a start before and a start
/// after that must choose the same folder. Otherwise the private folder
/// "varnatel-<uid>" of the temporary folder is taken (see Private). A folder that another user
/// owns or may write to is never used: nothing of theirs can pass for a running instance or
/// stop a start.
///
/// Example:
///     const RuntimeFolder folder = RuntimeFolder::ForThisUser();
///     if (!folder.path.isEmpty())
///         lockPath = folder.path + "/varnatel.lock";
///     for (const RuntimeNote &note : folder.notes) // after the translations are loaded
///         std::fprintf(stderr, "varnatel: %s\n", qPrintable(note.Text()));
struct RuntimeFolder
{
    /// The folder's path; empty when no folder can be used.
    QString path;
    /// Why $XDG_RUNTIME_DIR or the private folder was passed over; empty when nothing was.
    QList<RuntimeNote> notes;

    /// The folder for this process, from $XDG_RUNTIME_DIR and the temporary folder as they
    /// are now.
    static RuntimeFolder ForThisUser();

    /// The private folder "varnatel-<uid>" in the temporary folder (QDir::tempPath()), made with
    /// mode 0700 when it is missing. One that is a link, no folder, or another user's is
    /// refused (empty path, with the reason in notes); one of this user's that others may enter
    /// is closed to them (mode 0700) and used: its owner alone made it so, and each file in it
    /// is checked again before use.
    /// Example: RuntimeFolder::Private().path // "/tmp/varnatel-1000"
    static RuntimeFolder Private();
};

} // namespace varnatel
