/*
 * Picks one language from the user's ordered list and loads its .qm files, which
 * ProgramTranslations keeps installed for its own lifetime. The folder is probed first for the
 * names the list could select; ChooseLanguage then decides from those names without touching the
 * disk. LoadProgramTranslation and the constructor share this path, but only the constructor
 * installs what it loads and adds Qt's own texts. An empty language name stands for English
 * throughout, and a failed load ends the same way.
 */
#include "program_translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <cstdio>

namespace varnatel {

namespace {

const QString kProgramPrefix = QStringLiteral("varnatel_");
const QString kQtPrefix = QStringLiteral("qtbase_");
const QString kSuffix = QStringLiteral(".qm");

/// The names of the program's translations in the folder that ChooseLanguage may pick for the
/// user's languages: "ja" for varnatel_ja.qm. Only the files named by the languages before the
/// first English one are looked for, so that an English session reads no folder at all.
QStringList AvailableTranslations(const QStringList &userLanguages, const QString &folder)
{
    QStringList names;
    const QDir translations(folder);
    for (const QString &entry : userLanguages) {
        const QLocale locale(entry);
        if (entry == u"C" || entry == u"POSIX" || locale.language() == QLocale::English) {
            break;
        }
        // QLocale also answers C for a name it cannot interpret. The literal "C" and "POSIX" have
        // already ended the loop, so what remains here is an unknown language, which is passed
        // over.
        if (locale.language() == QLocale::C) {
            continue;
        }
        const QString name = locale.name();
        for (const QString &candidate : {name, name.section(u'_', 0, 0)}) {
            // "ja-JP" yields the candidates "ja_JP" and "ja". A later "ja" in the list can yield
            // them again, and this test keeps each name single.
            if (!names.contains(candidate) &&
                QFileInfo(translations.filePath(kProgramPrefix + candidate + kSuffix))
                    .isReadable()) {
                names << candidate;
            }
        }
    }
    return names;
}

} // namespace

QString ChooseLanguage(const QStringList &userLanguages, const QStringList &available)
{
    for (const QString &entry : userLanguages) {
        if (entry == u"C" || entry == u"POSIX") {
            return {};
        }
        const QLocale locale(entry);
        if (locale.language() == QLocale::English) {
            return {};
        }
        if (locale.language() == QLocale::C) {
            continue; // a language Qt does not know
        }
        const QString name = locale.name();
        // The full name is tried before the bare language: with both "ja_JP" and "ja" available,
        // "ja-JP" gives "ja_JP".
        if (available.contains(name)) {
            return name;
        }
        const QString language = name.section(u'_', 0, 0);
        if (available.contains(language)) {
            return language;
        }
    }
    return {};
}

QString DefaultTranslationFolder(ProgramFolder folder)
{
    // applicationDirPath() needs a living QCoreApplication, so the default arguments that call
    // this function do too.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' +
                           (folder == ProgramFolder::Programs
                                ? QStringLiteral(VARNATEL_TRANSLATION_RELATIVE_DIR)
                                : QStringLiteral(VARNATEL_HELPER_TRANSLATION_RELATIVE_DIR)));
}

bool LoadProgramTranslation(QTranslator &translator, const QStringList &userLanguages,
                            const QString &folder)
{
    const QString language =
        ChooseLanguage(userLanguages, AvailableTranslations(userLanguages, folder));
    // An empty choice stops before load(), leaving the translator untouched. QTranslator adds
    // ".qm" to the name itself.
    return !language.isEmpty() && translator.load(kProgramPrefix + language, folder);
}

ProgramTranslations::ProgramTranslations(const QStringList &userLanguages, const QString &folder)
    : m_language(ChooseLanguage(userLanguages, AvailableTranslations(userLanguages, folder)))
{
    if (m_language.isEmpty() || !m_program.load(kProgramPrefix + m_language, folder)) {
        // A file that was found may still fail to load; clearing the name keeps Language() from
        // reporting a language that is not in use.
        m_language.clear();
        return;
    }
    // Installed before Qt's file is tried, so the warning below can itself appear in the user's
    // language.
    QCoreApplication::installTranslator(&m_program);
    // Qt's own texts in the same language, so that the box's edit menu matches the rest.
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // For "ja_JP", load() also tries shorter names cut at the underscore, so qtbase_ja.qm is
    // enough.
    if (m_qt.load(kQtPrefix + m_language, qtFolder)) {
        QCoreApplication::installTranslator(&m_qt);
    } else {
        std::fprintf(stderr, "varnatel: %s\n",
                     qPrintable(QCoreApplication::translate(
                                    "varnatel::ProgramTranslations",
                                    "Qt's own translation %1 is missing from %2, so the edit "
                                    "menu stays English.")
                                    .arg(kQtPrefix + m_language + kSuffix, qtFolder)));
    }
}

ProgramTranslations::~ProgramTranslations()
{
    // The application holds only pointers to these members. Removing a translator that was never
    // installed does nothing, so no record of what was loaded is needed.
    QCoreApplication::removeTranslator(&m_qt);
    QCoreApplication::removeTranslator(&m_program);
}

QStringList ProgramTranslations::SystemLanguages()
{
    return QLocale::system().uiLanguages();
}

} // namespace varnatel
