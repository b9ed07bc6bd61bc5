/*
 * Converts between the bytes of a settings file and a flat map whose names join section and key
 * with a slash. The reader goes through the lines once, remembering the current section and
 * whether the current group has a key yet, and gives up at the first departure from the form. The
 * writer sorts the flat names back into sections before it puts out any text.
 */
#include "settings_text.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <map>

namespace varnatel::reliability {

namespace {

bool IsHeader(const QByteArray &line)
{
    // At least one character must stand between the brackets, since an empty name means no
    // section.
    return line.size() >= 3 && line.startsWith('[') && line.endsWith(']');
}

} // namespace

bool IsWholeNumber(const QByteArray &value)
{
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+$"));
    return number.match(QString::fromLatin1(value)).hasMatch();
}

std::optional<SettingsValues> ReadWrittenSettings(const QByteArray &text)
{
    if (text.isEmpty()) {
        return SettingsValues();
    }
    if (!text.endsWith('\n') || text.contains('\r')) {
        return std::nullopt;
    }
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast(); // the empty piece after the last line end
    SettingsValues values;
    QSet<QByteArray> sections;
    // Keys without a section come first; "" stands for none.
    QByteArray section;
    bool hasKey = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        if (line.isEmpty()) {
            // Only between a group of keys and the next header.
            if (!hasKey || i + 1 >= lines.size() || !IsHeader(lines[i + 1])) {
                // This also refuses an empty line at the start, at the end or after another empty
                // line.
                return std::nullopt;
            }
            continue;
        }
        if (IsHeader(line)) {
            const bool separated = i == 0 || lines[i - 1].isEmpty();
            section = line.mid(1, line.size() - 2);
            // In "A=1\n[B]\nC=2\n" the header directly follows a key, so the text is refused.
            if (!separated || (i > 0 && !hasKey) || sections.contains(section)) {
                return std::nullopt;
            }
            sections.insert(section);
            hasKey = false;
            continue;
        }
        // The first equals sign ends the key, so "K=a?x=1" gives the value "a?x=1"; at position 0
        // the key would be empty.
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0) {
            return std::nullopt;
        }
        const QByteArray name =
            section.isEmpty() ? line.left(equals) : section + '/' + line.left(equals);
        const QString key = QString::fromUtf8(name);
        if (values.contains(key)) {
            return std::nullopt;
        }
        values.insert(key, line.mid(equals + 1));
        hasKey = true;
    }
    // Catches a last header without keys, as in "[A]\n".
    if (!hasKey) {
        return std::nullopt;
    }
    return values;
}

QByteArray WriteSettingsText(const SettingsValues &values)
{
    std::map<QByteArray, std::map<QByteArray, QByteArray>> sections;
    for (auto entry = values.cbegin(); entry != values.cend(); ++entry) {
        const QByteArray path = entry.key().toUtf8();
        const qsizetype slash = path.indexOf('/');
        // Without a slash the position is -1, so mid(0) takes the whole name as the key. The empty
        // section sorts first, which puts its keys ahead of every header.
        sections[slash < 0 ? QByteArray() : path.left(slash)][path.mid(slash + 1)] = entry.value();
    }
    QByteArray text;
    for (const auto &[section, keys] : sections) {
        if (!section.isEmpty()) {
            text += (text.isEmpty() ? "[" : "\n[") + section + "]\n";
        }
        for (const auto &[key, value] : keys) {
            text += key + '=' + value + '\n';
        }
    }
    return text;
}

} // namespace varnatel::reliability
