#pragma once

#include <QClipboard>
#include <QObject>

class QLineEdit;

namespace varnatel {

/// Lets a paste into the address box bring one line: a pasted text of several lines (two
/// links, or a line copied with its line end) gives its first line that is not blank, trimmed
/// (OneLineOf), instead of the lines glued together. Every way to paste takes this road: the
/// paste keys (Ctrl+V, Shift+Insert), the middle button (the X11 selection) and the box's edit
/// menu. The paste is one edit that Ctrl+Z takes back in one step, to the address before it.
/// The edit menu's Undo and Redo of an AddressBox are the box's own (AddressBox::Undo), the
/// road Ctrl+Z takes. It belongs to the box.
///
/// Example:
///     new AddressPaste(*txtAddress);
///     // pasting "http://a/1.jpg\nhttp://b/2.jpg" inserts "http://a/1.jpg"
class AddressPaste : public QObject
{
public:
    explicit AddressPaste(QLineEdit &box);

    /// Pastes the clipboard's text (or the selection's) as the box's own paste does, over the
    /// selected text or at the caret, one line of it.
    void Paste(QClipboard::Mode mode);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowEditMenu(const QPoint &globalPosition);

    QLineEdit &m_box;
};

} // namespace varnatel
