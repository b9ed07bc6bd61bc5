#pragma once

#include <QColor>
#include <QObject>
#include <QString>

class QLineEdit;
class QMimeData;

namespace varnatel {

/// Lets a link or a text dropped on the address box, or anywhere else on its window, replace
/// the whole address: the first address of a dropped link list, or the dropped text's first line
/// that is not blank (OneLineOf), trimmed. The new address is selected and nothing is
/// opened; Ctrl+Z takes the drop back in one step. Text dragged inside the box itself moves as
/// in any text box, and typing and pasting are left alone. While a drag that would be taken is
/// over the window, the box shows it: its ground turns pale blue (and its "dropHighlighted"
/// property is true). It belongs to the box.
///
/// Example:
///     new AddressDrop(*txtAddress);
class AddressDrop : public QObject
{
public:
    explicit AddressDrop(QLineEdit &box);

    /// The address a drop of data brings, or an empty text when it brings none.
    /// Example: a drop of "text/uri-list" "https://a.example/1.jpg\r\nhttps://b.example/\r\n"
    /// brings "https://a.example/1.jpg".
    static QString DroppedAddress(const QMimeData &data);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Highlight(bool shown);

    QLineEdit &m_box;
    bool m_highlighted = false;
    QColor m_plainGround;
};

} // namespace varnatel
