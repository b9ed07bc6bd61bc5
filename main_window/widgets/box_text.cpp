#include "box_text.h"

#include <QLineEdit>
#include <algorithm>

namespace varnatel {

TextDifference DifferenceOf(const QString &before, const QString &after)
{
    const qsizetype shorter = std::min(before.size(), after.size());
    TextDifference difference;
    while (difference.front < shorter &&
           before.at(difference.front) == after.at(difference.front)) {
        ++difference.front;
    }
    while (difference.back < shorter - difference.front &&
           before.at(before.size() - 1 - difference.back) ==
               after.at(after.size() - 1 - difference.back)) {
        ++difference.back;
    }
    return difference;
}

void ReplaceBoxText(QLineEdit &box, const QString &text, qsizetype caret)
{
    const QString old = box.text();
    auto [front, back] = DifferenceOf(old, text);
    // At least one old character is replaced: only a replaced selection starts an undo step of
    // its own, where a bare insertion would join the typing before it.
    if (front + back == old.size() && !old.isEmpty()) {
        if (front > 0) {
            --front;
        } else {
            --back;
        }
    }
    if (old != text) {
        // A selection replaced by insert() is one step of the box's undo history.
        box.setSelection(int(front), int(old.size() - back - front));
        box.insert(text.mid(front, text.size() - back - front));
    }
    PutCaretInSight(box, caret);
}

void PutCaretInSight(QLineEdit &box, qsizetype caret)
{
    // The box scrolls only as far as the caret needs when it paints, so a caret moved left from
    // the end of a long text would stand at the left edge with what comes before it hidden.
    // Painted once from the start, the box then scrolls right up to the caret: what stands in
    // front of the caret (a new number) is in sight up to the box's width.
    if (box.isVisible()) {
        box.setCursorPosition(0);
        box.repaint();
    }
    box.setCursorPosition(int(std::clamp<qsizetype>(caret, 0, box.text().size())));
}

QString OneLineOf(const QString &text)
{
    if (!text.contains(u'\n') && !text.contains(u'\r')) {
        return text;
    }
    for (const QStringView line : QStringView(text).tokenize(u'\n')) {
        for (const QStringView piece : line.tokenize(u'\r')) {
            if (const QStringView trimmed = piece.trimmed(); !trimmed.isEmpty()) {
                return trimmed.toString();
            }
        }
    }
    return QString();
}

} // namespace varnatel
