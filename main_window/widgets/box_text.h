#pragma once

#include <QString>

class QLineEdit;

namespace varnatel {

/// Where two texts differ: the lengths of their common beginning and of their common end,
/// which never overlap (front + back is at most the shorter text's length).
///
/// Example: DifferenceOf("img009.jpg", "img010.jpg") gives {4, 4}: "img0" and ".jpg".
struct TextDifference
{
    qsizetype front = 0;
    qsizetype back = 0;
};
TextDifference DifferenceOf(const QString &before, const QString &after);

/// Replaces the text of box by text as one edit that Ctrl+Z takes back whole, and leaves the
/// caret at caret (a position in the new text), in sight with as much as fits of what stands
/// in front of it (the new number of a step and the file name).
///
/// Only the characters between the common beginning and the common end of the old and the
/// new text are replaced, so the box's undo history grows by what changed, not by the whole
/// text: stepping a long address a thousand times costs no more memory than a short one.
///
/// Example (NEXT on ".../img009.jpg", the caret behind the new number):
///     ReplaceBoxText(box, QStringLiteral(".../img010.jpg"), 10);
void ReplaceBoxText(QLineEdit &box, const QString &text, qsizetype caret);

/// Moves the caret of box to caret, in sight with as much as fits of what stands in front of
/// it. Example: PutCaretInSight(box, 25); // the caret behind a chosen number
void PutCaretInSight(QLineEdit &box, qsizetype caret);

/// The one line that a text brought into the box by a paste or a drop gives: a text with line
/// breaks gives its first line that is not blank, trimmed of white space; a text of one line
/// gives itself. The box never holds a line break, and the lines are never glued together.
///
/// Example: OneLineOf("\n http://a/1.jpg \r\nhttp://b/2.jpg\n") gives "http://a/1.jpg".
QString OneLineOf(const QString &text);

} // namespace varnatel
