#pragma once

#include <QObject>

class QLineEdit;
class QPainter;
class QRect;

namespace varnatel {

/// Keeps a line edit responsive when it holds an extremely long text (more than
/// kLongTextLength characters). A Qt line edit measures its whole line at every repaint, which
/// takes seconds for a text of megabytes; while the text is that long this view paints the
/// box itself, from the text's beginning or, when the caret stands beyond what that shows, the
/// stretch that ends at the caret, and keeps the caret from blinking, so nothing the user did
/// not ask for measures the whole line again. The text itself stays whole in the box. The run
/// an AddressBox marks is marked here too. It owns itself through the box.
///
/// Example:
///     new LongAddressView(*txtAddress);
class LongAddressView : public QObject
{
public:
    /// The length from which a text counts as extremely long: the box's limit in the original
    /// design.
    static constexpr qsizetype kLongTextLength = 32768;

    explicit LongAddressView(QLineEdit &box);

    /// Whether the box's text is long enough to be painted by this view.
    /// Example: IsLong() is true once the box holds a 40,000-character address.
    bool IsLong() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PaintBeginning();
    void PaintMark(QPainter &painter, const QString &shown, qsizetype first, int x,
                   const QRect &line) const;
    void KeepCaretSteadyWhileLong(const QString &text);

    QLineEdit &m_box;
    /// The platform's caret flash time, given back when the text gets short again.
    int m_caretFlashTime = 0;
};

} // namespace varnatel
