#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QAbstractButton;
class QLineEdit;

namespace varnatel {

/// Tells on a BACK or NEXT button where it would go now: its tooltip shows, under the button's
/// own tooltip, the address that a step from the box's text would open, with the digits that
/// change in bold, and its accessible description is that address; both say "no number" when
/// the box's address has none. It follows every change of the box's text. A long address is
/// shortened around the digits that change. It belongs to the button.
///
/// Example:
///     new StepPreview(*txtAddress, *cmdButton[kNext], +1);
///     // txtAddress holds ".../img009.jpg": NEXT's tooltip reads
///     // "Next (Alt+Right)" and ".../img0<b>10</b>.jpg"
class StepPreview : public QObject
{
    Q_OBJECT

public:
    StepPreview(QLineEdit &box, QAbstractButton &button, std::int32_t step);

    /// The address a step would open, in three parts: before the digits that change, the
    /// digits that change, and after them; each outer part shortened with an ellipsis when it
    /// is long. Nothing (three empty parts and false) when the address has no number.
    /// Example: Split(u"a/img009.jpg", +1) gives true and {"a/img0", "10", ".jpg"}.
    struct Parts
    {
        QString before;
        QString changed;
        QString after;
    };
    static bool Split(const QString &address, std::int32_t step, Parts &parts);

private:
    void Update(const QString &address);

    QAbstractButton &m_button;
    std::int32_t m_step;
    QString m_ownToolTip;
};

} // namespace varnatel
