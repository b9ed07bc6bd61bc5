#pragma once

#include <QString>
#include <QStringList>
#include <QTranslator>

namespace varnatel {

/// The language the program speaks to a user who prefers the given languages, in order (as
/// QLocale::uiLanguages() gives them: "ja", "ja-JP", "en-US", "C"): the first of them that is
/// English, the program's own language, or that one of the available translations covers.
/// Returns the translation's name ("ja", or "ja_JP" where such a file exists), or an empty
/// text for English. English ahead of Japanese keeps the program English.
///
/// Example:
///     ChooseLanguage({"ja-JP", "en-US"}, {"ja"}); // "ja"
///     ChooseLanguage({"en-GB", "ja"}, {"ja"});    // "" (English)
///     ChooseLanguage({"de-DE", "ja"}, {"ja"});    // "ja"
QString ChooseLanguage(const QStringList &userLanguages, const QStringList &available);

/// Where a program of Varnatel's lies: bin/ (the program) or lib/varnatel/ (its helpers, the
/// browser link's host).
enum class ProgramFolder
{
    Programs,
    Helpers,
};

/// The folder of the program's translations (varnatel_ja.qm): share/varnatel/translations
/// beside bin/ and lib/, found from the folder of the program that runs, in the build tree as
/// after installation.
/// Example: DefaultTranslationFolder(ProgramFolder::Helpers) // "/usr/share/varnatel/translations"
QString DefaultTranslationFolder(ProgramFolder folder = ProgramFolder::Programs);

/// Loads into translator, without installing it, the program's translation for a user who
/// prefers the given languages (chosen as ChooseLanguage does). Returns false when the choice
/// is English or the file cannot be read: then the program's own English is the text.
///
/// Example:
///     QTranslator japanese;
///     if (LoadProgramTranslation(japanese, {"ja-JP"}))
///         japanese.translate("varnatel::frmMain", "The address box is empty.");
bool LoadProgramTranslation(QTranslator &translator, const QStringList &userLanguages,
                            const QString &folder = DefaultTranslationFolder());

/// The program's translation and Qt's own (qtbase, for the edit menu and the standard buttons)
/// for the user's languages, installed into the running application for as long as this object
/// lives. Texts without a translation stay English. Create it right after the application.
///
/// Example:
///     QApplication app(argc, argv);
///     ProgramTranslations translations;
///     // tr() now gives Japanese under LANGUAGE=ja or LANG=ja_JP.UTF-8
class ProgramTranslations
{
public:
    explicit ProgramTranslations(const QStringList &userLanguages = SystemLanguages(),
                                 const QString &folder = DefaultTranslationFolder());
    ~ProgramTranslations();
    ProgramTranslations(const ProgramTranslations &) = delete;
    ProgramTranslations &operator=(const ProgramTranslations &) = delete;

    /// The chosen translation's name ("ja"), or an empty text for English.
    QString Language() const { return m_language; }

    /// The user's languages as the environment gives them, in order: LANGUAGE, then LC_ALL,
    /// LC_MESSAGES and LANG.
    static QStringList SystemLanguages();

private:
    QString m_language;
    QTranslator m_program;
    QTranslator m_qt;
};

} // namespace varnatel
