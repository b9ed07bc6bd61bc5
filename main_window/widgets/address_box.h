#pragma once

#include <QLineEdit>

class QPainter;

namespace varnatel {

/// The address box: a line edit that tells the selections the user makes apart from those the
/// program makes, and marks a stretch of its text (the run of digits that BACK and NEXT step)
/// with an underline on a light highlight, whether or not it has the focus.
///
/// A selection is the user's when a key, a mouse press, a drag or a double-click in the box
/// made it (Shift with the arrow keys, Ctrl+A, a drag, a double-click on a word); one made by a
/// call such as setSelection or selectAll, by the focus coming to the box, or by an undo, is not.
///
/// Its undo and redo (Ctrl+Z and Ctrl+Shift+Z in the box, the edit menu's Undo and Redo, and
/// whoever else calls Undo and Redo) take one road and tell that they brought a text back.
///
/// Example:
///     auto *box = new AddressBox(QStringLiteral("https://e.example/2024/05/a.jpg"), window);
///     QObject::connect(box, &AddressBox::selectedByUser, window, [](int start, int length) {});
///     box->MarkRange(23, 2); // "05"
class AddressBox : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    /// Marks length characters from start; a length of 0 takes the mark away. The mark stays
    /// where it is when the text changes: whoever sets it moves or ends it then.
    void MarkRange(qsizetype start, qsizetype length);

    /// The stretch marked now: its start and length (0 when nothing is marked).
    qsizetype MarkStart() const { return m_markStart; }
    qsizetype MarkLength() const { return m_markLength; }

    /// Takes back the last edit of the text, or puts it back again, as QLineEdit's undo and redo
    /// do, and tells restoredByUndo when the text changed.
    void Undo();
    void Redo();

Q_SIGNALS:
    /// The user has made a selection of at least one character: it starts at start and holds
    /// length characters.
    void selectedByUser(int start, int length);
    /// An undo or a redo has brought back an earlier text of the box.
    void restoredByUndo();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    template <typename Handle> void TellSelectionAfter(Handle handle);
    template <typename Restore> void TellRestored(Restore restore);
    void PaintMark();

    qsizetype m_markStart = 0;
    qsizetype m_markLength = 0;
};

/// Paints the mark of a chosen run over the stretch from left to right of a line of text whose
/// top and height line gives: a light tint of the highlight colour with an underline in it.
/// Example: PaintRunMark(painter, box.palette(), 40, 56, QRect(2, 3, 300, 18));
void PaintRunMark(QPainter &painter, const QPalette &palette, qreal left, qreal right,
                  const QRect &line);

} // namespace varnatel
